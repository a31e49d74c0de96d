// Input that is not a regular file (a pipe, a terminal, a device), read
// once: held until the whole of it has been checked, within what the
// system can spare, then written; 8-bit text to encode is encoded as it
// comes. What a regular file's first pass keeps is held the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/messages.h"
#include "cli/streams.h"

namespace vlmax::cli {

// Text held until the whole input has been checked, in blocks that grow
// from 64 KiB to 16 MiB as it comes (a text that grows by copying would need
// half as much again while it moves), each let go once it is written.
class Kept {
 public:
  void Append(std::string_view text) {
    while (!text.empty()) {
      if (blocks_.empty() || used_ == blocks_.back().size()) {
        blocks_.emplace_back(blocks_.empty() ? FirstBlock : std::min(2 * blocks_.back().size(), LastBlock));
        used_ = 0;
      }
      const std::size_t n = std::min(text.size(), blocks_.back().size() - used_);
      std::memcpy(blocks_.back().data() + used_, text.data(), n);
      used_ += n;
      size_ += n;
      text.remove_prefix(n);
    }
  }

  bool empty() const { return blocks_.empty(); }
  std::size_t size() const { return size_; }

  // Hands the text to put, a block at a time and in order (last: whether
  // it is the last), letting each go once put has taken it; stops at the
  // first status that is not ExitSuccess, and gives it.
  template <class Put>
  int TakeOut(Put&& put) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const bool last = i + 1 == blocks_.size();
      const std::size_t length = last ? used_ : blocks_[i].size();
      if (const int status = put(std::string_view(blocks_[i].data(), length), last); status != ExitSuccess)
        return status;
      [[maybe_unused]] const LargeMemory done = std::move(blocks_[i]);  // its memory goes back
    }
    return ExitSuccess;
  }

 private:
  static constexpr std::size_t FirstBlock = std::size_t{64} << 10;
  static constexpr std::size_t LastBlock = std::size_t{16} << 20;
  std::vector<LargeMemory> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::size_t size_ = 0;  // in all
};

// Writes what a first pass kept once the whole input has been checked: the
// code text of the message, or the plain text (decoded already) as it is.
// Plain text goes into UTF-8 a part at a time, so that what is written
// stays in the CPU's cache until it is written out.
int WriteKept(Kept& kept, std::string_view key, bool encode, bool bytes, Output& output);

// The most that input from a stream may keep in memory: half of what the
// system can spare once a first 16 MiB is kept (a short input does not ask),
// so that an endless input stops the program with a message, long before
// the system would have to end it, and the rest is left to other programs.
class HoldingLimit {
 public:
  static constexpr std::size_t AskFrom = std::size_t{16} << 20;

  bool Allows(std::size_t held);

  // The most, once asked.
  std::size_t most() const { return most_.value_or(SIZE_MAX); }

 private:
  std::optional<std::size_t> most_;
};

// Input that is not a regular file, read once: the 8-bit text is kept as it
// comes (the message, or the plain text of a code text, which is about a
// fifth of it) and written once the whole input has been checked.
int FromAStream(std::string_view key, bool encode, bool bytes, Output& output);

// Encodes 8-bit input from a pipe as it comes, holding none of it: there is
// nothing in it to check, and a pipe only ever ends, so no failure of the
// input can come after a part of the code text is written.
int EncodeAsItComes(std::string_view key, Output& output);

}  // namespace vlmax::cli
