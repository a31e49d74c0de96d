// The result written to standard output as it is made, a piece at a time.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "cipher/cipher.h"
#include "cli/pieces.h"
#include "cli/streams.h"

namespace vlmax::cli {

// Writes parts to output: ExitSuccess, or the status of the message that
// says why not.
int WriteOutput(Output& output, const std::vector<std::string_view>& parts);

// Writes the code text (or the plain text) of 8-bit pieces as they are
// handed over, in UTF-8 unless bytes.
class Writer {
  // Plain text encoded into UTF-8 at a time: 300 KB of code text at most.
  static constexpr std::size_t CodePart = std::size_t{64} << 10;

 public:
  Writer(std::string_view key, bool encode, bool bytes, Output& output)
      : encoder_(key), decoder_(key), encode_(encode), bytes_(bytes), output_(output) {}

  // The next piece: plain text to encode, or code text to decode (which
  // was checked to decode).
  int Put(std::string_view piece, bool last);

 private:
  MessageEncoder encoder_;
  MessageDecoder decoder_;
  bool encode_;
  bool bytes_;
  Output& output_;
  Scratch eight_;
  Scratch utf8_;
};

}  // namespace vlmax::cli
