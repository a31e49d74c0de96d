/*
 * Rewrites text so that it fits on one line of a message, for UTF-8 and UTF-16 alike. Both
 * overloads walk the input one decoded character at a time, ask EscapeOf for a replacement and
 * copy the original units when that is empty. EscapeOf settles tab, LF and CR first, then relies
 * on ShownEscaped and its sorted table. Malformed UTF-8 bypasses it and is written byte by byte.
 */
#include "text/escape.h"

#include <cstdio>

#include "text/unicode.h"

namespace vlmax {
namespace {

struct Range {
  char32_t first, last;
};

// Control characters, separators and the format characters (general
// categories Cc, Zl, Zp and Cf of Unicode 15), and the fillers that are
// letters by category but show nothing.
constexpr Range EscapedRanges[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},
    {0x2066, 0x206F},   {0x3164, 0x3164},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

// The escape of ch, or nothing when it is shown as it is.
std::string EscapeOf(char32_t ch) {
  switch (ch) {
    case U'\t':
      return "\\t";
    case U'\n':
      return "\\n";
    case U'\r':
      return "\\r";
    default:
      break;
  }
  // No table range covers the surrogates, so they are tested apart; a lone one from UTF-16 is
  // named instead of being copied.
  if (!ShownEscaped(ch) && !(ch >= 0xD800 && ch <= 0xDFFF)) return {};
  if (ch < 0x20 || ch == 0x7F) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(ch));
    return buffer;
  }
  return CodePointName(ch);
}

}  // namespace

bool ShownEscaped(char32_t ch) {
  // For U+0041 the first range is passed and the second starts at 7F, so the search ends there.
  for (const Range& r : EscapedRanges) {
    if (ch < r.first) return false;  // the ranges are in order
    if (ch <= r.last) return true;
  }
  return false;
}

std::string EscapeForMessage(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = DecodeUtf8(utf8, i);
    if (!d.valid) {
      for (std::size_t k = 0; k < d.length; ++k) {
        char buffer[8];
        // The inner cast keeps a byte such as FF from being sign-extended to ffffffff where char
        // is signed.
        std::snprintf(buffer, sizeof buffer, "\\x%02x",
                      static_cast<unsigned>(static_cast<unsigned char>(utf8[i + k])));
        out += buffer;
      }
    } else if (const std::string escape = EscapeOf(d.character); !escape.empty()) {
      out += escape;
    } else {
      out.append(utf8.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

std::u16string EscapeForMessage(std::u16string_view utf16) {
  std::u16string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    const Decoded d = DecodeUtf16(utf16, i);
    if (const std::string escape = EscapeOf(d.character); !escape.empty()) {
      // The escapes are ASCII, so each char widens to one UTF-16 unit.
      for (char c : escape) out.push_back(static_cast<char16_t>(c));
    } else {
      out.append(utf16.substr(i, d.length));
    }
    i += d.length;
  }
  return out;
}

}  // namespace vlmax
