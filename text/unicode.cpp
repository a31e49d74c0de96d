/*
 * Appends single characters as UTF-8 or UTF-16, converts whole texts, and searches them for
 * malformed sequences. The converters pair a header decoder with the opposite encoder and advance
 * by the decoded length, which is at least 1, so broken input cannot stall the loop.
 */
#include "text/unicode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vlmax {

// The thresholds pick the shortest form, the one DecodeUtf8 accepts: U+20AC is below 0x10000 and
// becomes E2 82 AC. ch is taken as given, so a surrogate has to be replaced beforehand, as
// Utf16ToUtf8 does.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))};
    out.append(bytes, 2);
  } else if (ch < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (ch & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (ch >> 18)), static_cast<char>(0x80 | ((ch >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (ch & 0x3F))};
    out.append(bytes, 4);
  }
}

void AppendUtf16(std::u16string& out, char32_t ch) {
  if (ch < 0x10000) {
    out.push_back(static_cast<char16_t>(ch));
  } else {
    // Leaves 20 bits, ten for each half: U+1F600 gives 0xF600, then 0xD83D and 0xDE00.
    ch -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (ch >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (ch & 0x3FF)));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = DecodeUtf8(utf8, i);
    // d.valid need not be looked at, since DecodeUtf8 already hands back U+FFFD.
    AppendUtf16(out, d.character);
    i += d.length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) {
    const Decoded d = DecodeUtf16(utf16, i);
    // DecodeUtf16 returns a lone surrogate as itself, so the replacement happens here.
    AppendUtf8(out, d.valid ? d.character : char32_t{0xFFFD});
    i += d.length;
  }
  return out;
}

std::size_t FindMalformed(std::string_view utf8) {
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, utf8.data() + i, 8);
      if (word & 0x8080808080808080u) break;
      i += 8;
    }
    // The ASCII run may reach the very end, where DecodeUtf8 must not be called.
    if (i == n) break;
    const Decoded d = DecodeUtf8(utf8, i);
    if (!d.valid) return i;
    i += d.length;
  }
  return std::string_view::npos;
}

std::size_t FindMalformed(std::u16string_view utf16) {
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    if (utf16[i] < 0xD800 || utf16[i] > 0xDFFF) continue;
    const Decoded d = DecodeUtf16(utf16, i);
    if (!d.valid) return i;
    ++i;  // the low half of the pair
  }
  return std::u16string_view::npos;
}

std::string CodePointName(char32_t ch) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(ch));
  return buffer;
}

}  // namespace vlmax
