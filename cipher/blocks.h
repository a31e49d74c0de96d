// Whole blocks of the encoder and the decoder at once, with the CPU's vector
// unit (AVX2 on x86-64). The character-by-character loops in cipher.cpp call
// these where a block may start and go on from where they stop; on a machine
// without the vector unit, or in a build without vector code
// (cipher/vectors.h), they do nothing and the loops do all the work.
#pragma once

#include <cstddef>
#include <string_view>

namespace vlmax::detail {

// Plain characters of one encoder block: 80 raw code characters, 16 whole
// groups, 96 characters of code text.
inline constexpr std::size_t EncodeUnit = 40;
// Code text characters of one decoder block, in the encoder's layout: 16
// groups of five code characters, each followed by a dropped character; 40
// pairs.
inline constexpr std::size_t DecodeUnit = 96;

// Consecutive key characters for a run of plain characters (or pairs) that
// starts at key position kp, as one contiguous block: the key itself when the
// run does not pass its end, else the key repeated (short keys) or the two
// pieces copied together (long keys).
class KeyRuns {
 public:
  static constexpr std::size_t MaxRun = 320;

  explicit KeyRuns(std::string_view key);
  // The count (at most MaxRun) key characters from kp on.
  const unsigned char* Run(std::size_t kp, std::size_t count);
  std::size_t Advance(std::size_t kp, std::size_t count) const { return (kp + count) % length_; }

 private:
  const unsigned char* key_;
  std::size_t length_;
  unsigned char repeated_[2 * MaxRun];
  unsigned char joined_[MaxRun];
};

// True when the block functions do any work on this machine.
bool HaveBlocks();

// Encodes plain characters from a group start in whole blocks of EncodeUnit,
// as many as n holds; keyPosition (0-based) moves on with them. Returns how
// many plain characters are done (12 code text characters at out for every
// five of them).
std::size_t EncodeBlocks(const unsigned char* plain, std::size_t n, KeyRuns& keys, std::size_t& keyPosition,
                         char* out);
// The same in UTF-8: 22 bytes at out for every five plain characters, and
// up to 16 bytes behind them written over (with AVX-512 where the CPU has
// it, never in a build that tries AVX2 alone: VLMAX_NO_WIDEST_VECTORS).
std::size_t EncodeBlocksUtf8(const unsigned char* plain, std::size_t n, KeyRuns& keys,
                             std::size_t& keyPosition, char* out);

// Decodes code text from a group start with no code character pending, in
// whole blocks of DecodeUnit, as long as they follow the encoder's layout, hold
// only code characters in their places and decode; keyPosition moves on with
// them. Returns how many code text characters are done (a multiple of
// DecodeUnit; 40 plain characters at out for each block, and up to 80
// behind them written over, inside MostDecoded of what n holds). What is
// left is for the character-by-character decoder, which finds out what it
// is.
std::size_t DecodeBlocks(const unsigned char* code, std::size_t n, KeyRuns& keys, std::size_t& keyPosition,
                         char* out);

}  // namespace vlmax::detail
