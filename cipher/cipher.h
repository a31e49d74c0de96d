// The cipher: the code table, the encoder and the decoder.
//
// Every plain character, combined with the next key character, becomes one
// two-character code from a fixed table of 552 codes. A code text is the tag
// "VLMax " followed by the codes in groups of five characters, each group
// followed by one blank. The decoder drops every character at or below
// CodeThreshold, so blanks, line breaks and any 7-bit text around or inside a
// code text do no harm.
//
// The codes are a constant of the format; the encoder and the decoder compute
// them from the alphabets. CodeTable is that constant written out, built once
// by the main window while it loads, and the reference the computation is
// checked against.
//
// The alphabets and the threshold are part of the code text format: every copy
// of the program must use the same values, so they never change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cipher/blocks.h"
#include "cipher/result.h"
#include "cipher/text.h"

namespace vlmax {

// 23 letters that stand first in a code: À to Ö (0xC0 to 0xD6).
inline constexpr std::array<unsigned char, 23> LeadAlphabet = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB,
    0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
};

// 24 letters that stand second in a code: ß and à to ö (0xDF to 0xF6).
inline constexpr std::array<unsigned char, 24> TrailAlphabet = {
    0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA,
    0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6,
};

// The decoder drops every character whose code is at or below this one.
inline constexpr unsigned char CodeThreshold = 0xBF;  // 191, '¿'

inline constexpr std::size_t CodeCount = LeadAlphabet.size() * TrailAlphabet.size();  // 552
inline constexpr std::int16_t NoCode = static_cast<std::int16_t>(CodeCount);  // FindCode's "not found"

inline constexpr std::string_view CodeTag = "VLMax ";

// The 552 two-character codes; entry n is LeadAlphabet[n / 24] followed by
// TrailAlphabet[n % 24].
class CodeTable {
 public:
  using Code = std::array<char, 2>;
  const Code& operator[](std::size_t index) const { return entries_[index]; }
  std::size_t size() const { return entries_.size(); }

 private:
  friend void BuildCodeTable(CodeTable& table);
  std::array<Code, CodeCount> entries_{};
};

// Fills every entry, in index order.
void BuildCodeTable(CodeTable& table);

// The index (0 to 551) of the code equal to pair, a text of one or two
// characters; NoCode (552) when no code is equal to it. A one-character pair
// never matches.
std::int16_t FindCode(std::string_view pair);

// The same by comparing pair with every entry in index order; kept as the
// reference that FindCode is checked against.
std::int16_t FindCodeByScan(const CodeTable& table, std::string_view pair);

// The length of the code text for a plain text of the given length.
std::size_t CodeTextLength(std::size_t plainLength);

// Why a code text does not decode. It carries no text.
struct DecodeFailure {
  // false: a code whose value leaves 0 to 255, a pair that is no code, or
  // one code character left over. true: the text holds no code character
  // and not the tag either, so it is no code text at all (the tag alone is
  // the code text of the empty message).
  bool noCodeText = false;
  friend bool operator==(DecodeFailure, DecodeFailure) = default;
};

// Writes the code text of a plain text that comes in pieces of any length.
// The key position and the grouping carry on from one piece to the next, so
// the pieces together give exactly the code text of the whole text.
class MessageEncoder {
 public:
  // key must not be empty and must outlive the encoder.
  explicit MessageEncoder(std::string_view key);
  MessageEncoder(const MessageEncoder&) = delete;
  MessageEncoder& operator=(const MessageEncoder&) = delete;

  // Appends to out the code text of the next piece of plain text: the tag
  // first, then the codes, and the blank behind each group as it fills.
  void Encode(std::string_view plain, Text& out);
  // The same into memory of at least MostEncoded(plain.size()) characters
  // at out, which is written and not read; returns the end of what was
  // written.
  char* EncodeTo(std::string_view plain, char* out);
  static std::size_t MostEncoded(std::size_t plainLength) {
    return CodeTag.size() + 2 * plainLength + (2 * plainLength + 4) / 5;
  }
  // The same in UTF-8, as the Unicode characters of those Windows-1252
  // bytes (every code letter two bytes, the tag and the blanks one), into
  // memory of at least MostEncodedUtf8(plain.size()) bytes at out.
  char* EncodeToUtf8(std::string_view plain, char* out);
  static std::size_t MostEncodedUtf8(std::size_t plainLength) {
    return CodeTag.size() + 4 * plainLength + (2 * plainLength + 4) / 5 + 16;
  }
  // Appends what ends the code text: the tag when nothing was encoded, the
  // blank behind a last group that is not full. The encoder is done then.
  void Finish(Text& out);

 private:
  template <bool Utf8>
  char* EncodeAs(std::string_view plain, char* out);

  std::string_view key_;
  std::size_t keyPosition_ = 0;             // KeyPosition - 1
  std::size_t grouped_ = 0;                 // raw code characters in the group being filled, 0 to 4
  bool started_ = false;                    // the tag is written
  std::optional<detail::KeyRuns> keyRuns_;  // for the vector paths, made when first needed
};

// Reads a code text that comes in pieces of any length: a code may be split
// between two pieces, and the key position carries on.
class MessageDecoder {
 public:
  // key must not be empty and must outlive the decoder.
  explicit MessageDecoder(std::string_view key);
  MessageDecoder(const MessageDecoder&) = delete;
  MessageDecoder& operator=(const MessageDecoder&) = delete;

  // Appends to plain the characters of the next piece of code text. Fails at
  // the first pair that does not decode, with plain as it was before the
  // call; the decoder is done then.
  Result<Done, DecodeFailure> Decode(std::string_view codeText, Text& plain);
  // The same into memory of at least MostDecoded(codeText.size())
  // characters at out, which is written and not read; gives the end of
  // the plain text (what lies behind it, inside that memory, may have been
  // written over as well).
  Result<char*, DecodeFailure> DecodeTo(std::string_view codeText, char* out);
  static std::size_t MostDecoded(std::size_t codeLength) { return (codeLength + 1) / 2; }
  // The end of the code text: fails when one code character is left over,
  // and when no code character and no tag ("VLMax", the blank after it
  // aside) was met at all.
  Result<Done, DecodeFailure> Finish() const;

 private:
  void NoteCode(std::string_view codeText);

  std::string_view key_;
  std::size_t keyPosition_ = 0;             // KeyPosition - 1
  int pending_ = -1;                        // the first character of a pair whose second is still to come
  bool afterDropped_ = true;                // the last character read was dropped (or none was read)
  bool sawCode_ = false;                    // a code character or the tag has been met
  std::size_t tagMatched_ = 0;              // until then: characters of the tag matched so far
  std::optional<detail::KeyRuns> keyRuns_;  // for the vector paths, made when first needed
};

// The code text of plain under key, in one piece. key must not be empty.
Text EncodeMessage(std::string_view plain, std::string_view key);

// The plain text of codeText under key, or DecodeFailure, which gives back no
// part of the text; a text with neither a code character nor the tag fails
// (noCodeText). key must not be empty.
Result<Text, DecodeFailure> DecodeMessage(std::string_view codeText, std::string_view key);

}  // namespace vlmax
