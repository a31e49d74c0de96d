// The program's 8-bit character set, Windows-1252, and its Unicode.
//
// Windows-1252 leaves five bytes unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D);
// here they stand for the C1 control characters of the same number, so each
// of the 256 bytes has exactly one Unicode character and every Text survives
// a trip through Unicode and back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/text.h"

namespace vlmax {

// The Unicode character of a byte.
char32_t ByteToUnicode(unsigned char byte);
// The byte of a Unicode character; nothing when Windows-1252 has none for it.
std::optional<unsigned char> UnicodeToByte(char32_t ch);

// A Text in Unicode, one character for each byte; cannot fail.
std::u16string TextToUtf16(std::string_view text);
std::string TextToUtf8(std::string_view text);

// The most bytes of UTF-8 that a Text of the given length becomes.
constexpr std::size_t MostUtf8(std::size_t textLength) { return 3 * textLength; }
// text in UTF-8 into memory of at least MostUtf8(text.size()) + 16 bytes at out,
// which is written and not read; returns the end of what was written.
// ASCII and Latin-1 letters (every code letter) go eight characters at a
// time where the CPU allows (text/latin1_blocks.h), as two bytes computed
// from the byte elsewhere.
char* TextToUtf8(std::string_view text, char* out);

}  // namespace vlmax
