// Unicode characters in UTF-8 and UTF-16: the program's one decoder and one
// encoder of each. Every other place that reads or writes these encodings
// goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlmax {

// One character read from UTF-8 or UTF-16.
struct Decoded {
  char32_t character;  // for a malformed sequence: U+FFFD (UTF-8), the lone surrogate (UTF-16)
  std::size_t length;  // the code units it takes, at least 1
  bool valid;
};

// The character that starts at utf8[at], at < utf8.size(). A malformed
// sequence (a byte that starts no character, a sequence cut short, an overlong
// form, a surrogate, a value beyond U+10FFFF) takes its first byte and the
// continuation bytes read with it.
inline Decoded DecodeUtf8(std::string_view utf8, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(utf8[at]);
  if (b0 < 0x80) return {b0, 1, true};
  char32_t ch;
  std::size_t extra;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    ch = b0 & 0x1Fu, extra = 1, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    ch = b0 & 0x0Fu, extra = 2, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    ch = b0 & 0x07u, extra = 3, min = 0x10000;
  } else {
    return {0xFFFD, 1, false};
  }
  std::size_t length = 1;
  for (; length <= extra; ++length) {
    if (at + length >= utf8.size()) return {0xFFFD, length, false};
    const auto b = static_cast<unsigned char>(utf8[at + length]);
    if ((b & 0xC0u) != 0x80u) return {0xFFFD, length, false};
    ch = (ch << 6) | (b & 0x3Fu);
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return {0xFFFD, length, false};
  return {ch, length, true};
}

// The character that starts at utf16[at], at < utf16.size(). A surrogate that
// is not half of a pair is malformed and taken alone.
inline Decoded DecodeUtf16(std::u16string_view utf16, std::size_t at) {
  const char32_t unit = utf16[at];
  if (unit < 0xD800 || unit > 0xDFFF) return {unit, 1, true};
  if (unit <= 0xDBFF && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 && utf16[at + 1] <= 0xDFFF) {
    return {0x10000 + ((unit - 0xD800) << 10) + (utf16[at + 1] - 0xDC00u), 2, true};
  }
  return {unit, 1, false};
}

// Appends ch, a Unicode scalar value, in the encoding.
void AppendUtf8(std::string& out, char32_t ch);
void AppendUtf16(std::u16string& out, char32_t ch);

// A whole text from one encoding to the other, for messages and logs; every
// malformed sequence becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Where the first malformed sequence starts, in code units; npos when the
// whole text is well-formed.
std::size_t FindMalformed(std::string_view utf8);
std::size_t FindMalformed(std::u16string_view utf16);

// "U+20AC": the usual name of a code point, at least four hex digits.
std::string CodePointName(char32_t ch);

}  // namespace vlmax
