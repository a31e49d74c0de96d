// A box's or a stream's Unicode text turned into the program's 8-bit Text:
// the one way in, for the window (UTF-16 from its boxes) and for vlmax-cli
// (UTF-8 from its input), so that both take the same characters and name the
// same place for the same refused one.
//
// The text is put in normalization form C first, so that "e" followed by a
// combining acute accent is the one character "é" of Windows-1252, and then
// converted character by character (text/windows1252.h).
//
// Places are lines and columns of the normalized text, counted as
// text/position.h says: lines end after LF, after CR not followed by LF, and
// CR LF is one break; columns count characters of the composed text, what the
// user sees. "e" + U+0301 + "→" names "→" at column 2.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cipher/result.h"
#include "cipher/text.h"

namespace vlmax {

// Why a text cannot be converted, and where.
struct Unmappable {
  char32_t character = 0;        // the character; U+FFFD for a malformed sequence
  bool invalidEncoding = false;  // the input itself is malformed: broken UTF-8, a lone surrogate
  std::size_t line = 1;          // where, in the normalized text; a malformed
  std::size_t column = 1;        //   sequence counts as one character
  friend bool operator==(const Unmappable&, const Unmappable&) = default;
};

// What to do with a character that Windows-1252 has no byte for.
enum class OnUnmappable {
  Report,  // refuse the text: the first such character is the failure
  Drop,    // leave it out (for code texts, where it cannot be a code character)
};

// The text in NFC as Windows-1252. A malformed input is refused in either mode,
// at its first malformed sequence; with Report, so is a text with a character
// that has no byte, at the first one. Linear in the length of the input.
Result<Text, Unmappable> UnicodeToText(std::u16string_view utf16, OnUnmappable mode);
Result<Text, Unmappable> UnicodeToText(std::string_view utf8, OnUnmappable mode);

// The failure in words for a message, on one line: "'→' (U+2192) at line 2,
// column 5"; an invisible or control character by its code point alone
// ("U+2028 at line 1, column 3"); "an invalid byte sequence at ..." when the
// input is malformed.
std::string DescribeUnmappable(const Unmappable& where);

}  // namespace vlmax
