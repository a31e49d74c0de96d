// The program's 8-bit text and its conversion to and from Unicode.
//
// A Text is a sequence of 8-bit characters in Windows-1252. The five bytes
// that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for
// the C1 control characters of the same number, so every one of the 256 bytes
// has exactly one Unicode character and every Text survives a round trip.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vlmax {

// Bytes in Windows-1252; character codes 0 to 255 (read them as unsigned char).
using Text = std::string;

// The character code (0 to 255) of a Text character.
constexpr unsigned CharCode(char c) { return static_cast<unsigned char>(c); }

// The Unicode character of a character code, and the character code of a
// Unicode character (nothing when Windows-1252 has no byte for it).
char32_t ByteToUnicode(unsigned char byte);
std::optional<unsigned char> UnicodeToByte(char32_t ch);

// Where a conversion to Text stopped: the first character that has no byte,
// or (for UTF-8 input) the first byte sequence that is not valid UTF-8.
struct Unmappable {
  char32_t character = 0;      // the character; U+FFFD for invalid UTF-8 or UTF-16
  bool invalidEncoding = false;  // true when the input itself was malformed
  std::size_t line = 1;        // 1-based; a line ends after LF, after CR not followed by LF
  std::size_t column = 1;      // 1-based, counted in Unicode characters
  std::size_t offset = 0;      // position in the input, in its code units
};

// What to do with a character that has no byte.
enum class OnUnmappable {
  Report,  // stop and report it; the result holds no text
  Drop,    // leave it out and go on (the first one is still reported)
};

struct TextConversion {
  Text text;                             // empty when a Report conversion failed
  std::optional<Unmappable> unmappable;  // the first character that had no byte
  bool ok() const { return !unmappable.has_value(); }
};

std::u16string TextToUtf16(std::string_view text);
std::string TextToUtf8(std::string_view text);
TextConversion Utf16ToText(std::u16string_view unicode, OnUnmappable mode = OnUnmappable::Report);
TextConversion Utf8ToText(std::string_view utf8, OnUnmappable mode = OnUnmappable::Report);

// "U+20AC" style name of a character, and a readable description such as
// "'→' (U+2192) at line 2, column 5" for messages.
std::string CodePointName(char32_t ch);
std::string DescribeUnmappable(const Unmappable& where);

// UTF-8 of one character (for messages).
std::string Utf8Of(char32_t ch);

// Unicode from one encoding to the other, for messages and logs; whatever is
// not valid becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace vlmax
