// The program's 8-bit character set, Windows-1252, and its Unicode.
//
// Windows-1252 leaves five bytes unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D);
// here they stand for the C1 control characters of the same number, so each
// of the 256 bytes has exactly one Unicode character and every Text survives
// a trip through Unicode and back.
#pragma once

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

}  // namespace vlmax
