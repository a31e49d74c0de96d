// UnicodeToText on any UTF-8 or UTF-16 input, in both modes, gives what the
// plain way gives: the same text, or the same failure at the same line and
// column. The plain way reads the input character by character, stops at
// the first malformed sequence, normalizes what it read in one call, then
// converts and counts character by character.
//
// The first byte says how to read the rest: bit 0 Drop (else Report), bit 1
// UTF-16 (else UTF-8), bit 2 each byte picks one of the pieces below (else
// the bytes are the input: UTF-8 as they are, UTF-16 two bytes a unit).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "text/convert.h"
#include "text/testing/reference_conversion.h"
#include "text/unicode.h"
#include "text/windows1252.h"

namespace {

using namespace vlmax;

// What composition, line counting and the codec care about. "\xFF" stands
// for a malformed sequence: a byte that starts nothing in UTF-8, a lone
// surrogate in UTF-16.
constexpr std::string_view Pieces[] = {
    "a",
    "e",
    "o",
    "A",
    " ",
    "\r",
    "\n",
    "\r\n",
    "\xC3\xA9",
    "\xE2\x82\xAC",  // é €
    "\xCC\x81",
    "\xCC\x88",
    "\xCC\x84",
    "\xCC\xA7",
    "\xCC\xA3",
    "\xCC\x82",
    "\xCD\x84",  // marks, U+0344
    "\xE2\x86\x92",
    "\xE2\x84\xAB",
    "\xE1\xBF\xBD",
    "\xEF\xBB\xBF",
    "\xE2\x80\xA8",  // → Å ´ BOM U+2028
    "\xE1\x84\x80",
    "\xE1\x85\xA1",
    "\xE1\x86\xA8",
    "\xEA\xB0\x80",  // Hangul L V T, 가
    "\xE0\xBD\xB3",
    "\xE0\xA4\x95",
    "\xE0\xA4\xBC",
    "\xF0\x9F\x98\x80",
    "\xC2\x81",  // U+0F73 क ़ 😀 U+0081
    "\xC5\x92",
    "\xE2\x80\x9C",
    "\xE2\x84\xA2",
    "\xC2\x80",
    "\xE2\x82",  // Œ “ ™ U+0080, cut short
    "\xFF",
};

Decoded Decode(std::string_view in, std::size_t at) { return DecodeUtf8(in, at); }
Decoded Decode(std::u16string_view in, std::size_t at) { return DecodeUtf16(in, at); }

// The plain way: the input read character by character up to the first
// malformed sequence.
template <class Unit>
Result<Text, Unmappable> Reference(std::basic_string_view<Unit> input, OnUnmappable mode) {
  std::u16string valid;
  bool malformed = false;
  for (std::size_t i = 0; i < input.size();) {
    const Decoded d = Decode(input, i);
    if (!d.valid) {
      malformed = true;
      break;
    }
    AppendUtf16(valid, d.character);
    i += d.length;
  }
  return ReferenceConversion(valid, malformed, mode);
}

template <class Unit>
void Check(std::basic_string_view<Unit> input, OnUnmappable mode) {
  const Result<Text, Unmappable> got = UnicodeToText(input, mode);
  const Result<Text, Unmappable> want = Reference(input, mode);
  fuzz::Require(got.ok() == want.ok());
  if (got.ok()) {
    fuzz::Require(*got == *want);
    // What it gives is in NFC already and comes back as it is.
    const auto again = UnicodeToText(TextToUtf8(*got), OnUnmappable::Report);
    fuzz::Require(again.ok() && *again == *got);
  } else {
    fuzz::Require(got.error() == want.error());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned how = data[0];
  const OnUnmappable mode = how & 1 ? OnUnmappable::Drop : OnUnmappable::Report;
  const bool utf16 = how & 2;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string utf8;
  std::u16string units;
  if (how & 4) {
    for (char c : rest) {
      const std::string_view piece = Pieces[static_cast<unsigned char>(c) % std::size(Pieces)];
      if (!utf16) {
        utf8 += piece;
      } else if (piece == "\xFF") {
        units += static_cast<char16_t>(0xD800);
      } else {
        units += Utf8ToUtf16(piece);
      }
    }
  } else if (!utf16) {
    utf8 = rest;
  } else {
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
      units += static_cast<char16_t>(static_cast<unsigned char>(rest[i]) |
                                     static_cast<unsigned char>(rest[i + 1]) << 8);
    }
  }
  if (utf16) {
    Check(std::u16string_view(units), mode);
  } else {
    Check(std::string_view(utf8), mode);
  }
  return 0;
}
