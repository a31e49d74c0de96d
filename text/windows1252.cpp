#include "text/windows1252.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text/latin1_blocks.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

// Bytes 0x80 to 0x9F. The unassigned ones keep their C1 value.
constexpr std::array<char16_t, 32> HighBytes = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The pages of 256 characters the characters of HighBytes lie in, and for
// each page their bytes by the low eight bits of the character (0 where the
// page has none: no byte of HighBytes is 0), for the way back.
constexpr std::array<char32_t, 5> HighPages = {0x00, 0x01, 0x02, 0x20, 0x21};

constexpr int PageOf(char32_t ch) {
  for (std::size_t p = 0; p < HighPages.size(); ++p) {
    if (ch >> 8 == HighPages[p]) return static_cast<int>(p);
  }
  return -1;
}

constexpr std::array<std::array<unsigned char, 256>, HighPages.size()> HighBytesByUnicode = [] {
  std::array<std::array<unsigned char, 256>, HighPages.size()> pages{};
  for (std::size_t i = 0; i < HighBytes.size(); ++i) {
    const int page = PageOf(HighBytes[i]);
    pages[static_cast<std::size_t>(page)][HighBytes[i] & 0xFF] = static_cast<unsigned char>(0x80 + i);
  }
  return pages;
}();

struct Utf8Bytes {
  std::array<char, 4> bytes;  // padded, so that four can always be copied
  std::size_t length;
};

const std::array<Utf8Bytes, 256>& Utf8Table() {
  static const std::array<Utf8Bytes, 256> table = [] {
    std::array<Utf8Bytes, 256> t{};
    for (unsigned b = 0; b < 256; ++b) {
      std::string utf8;
      AppendUtf8(utf8, ByteToUnicode(static_cast<unsigned char>(b)));
      t[b].length = utf8.size();
      std::memcpy(t[b].bytes.data(), utf8.data(), utf8.size());
    }
    return t;
  }();
  return table;
}

}  // namespace

char32_t ByteToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return HighBytes[byte - 0x80u];
  return byte;
}

std::optional<unsigned char> UnicodeToByte(char32_t ch) {
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<unsigned char>(ch);
  const int page = PageOf(ch);
  if (page < 0) return std::nullopt;
  const unsigned char byte = HighBytesByUnicode[static_cast<std::size_t>(page)][ch & 0xFF];
  if (byte == 0) return std::nullopt;
  return byte;
}

std::u16string TextToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<char16_t>(ByteToUnicode(static_cast<unsigned char>(text[i])));
  }
  return out;
}

std::string TextToUtf8(std::string_view text) {
  const auto& table = Utf8Table();
  std::size_t length = 0;
  for (char c : text) length += table[CharCode(c)].length;
  // Three bytes of room behind the end, so that every character can be
  // copied as four bytes.
  std::string out(length + 3, '\0');
  char* w = out.data();
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    if (CharCode(*p) < 0x80 && end - p >= 8) {
      // Runs of ASCII, eight bytes at a time.
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080u) == 0) {
        std::memcpy(w, p, 8);
        p += 8;
        w += 8;
        continue;
      }
    }
    const Utf8Bytes& e = table[CharCode(*p++)];
    std::memcpy(w, e.bytes.data(), 4);
    w += e.length;
  }
  out.resize(length);
  return out;
}

}  // namespace vlmax

namespace vlmax {

char* TextToUtf8(std::string_view text, char* w) {
  const auto& table = Utf8Table();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const unsigned char* nextBlock = p;  // where the vector blocks are tried next
  while (p != end) {
    if (p >= nextBlock) {
      const std::size_t done = detail::Latin1ToUtf8(p, static_cast<std::size_t>(end - p), w);
      p += done;
      // The vectors stop before a byte they cannot take: it goes on its
      // own, and the vectors go on after it.
      nextBlock = p + 1;
      if (p == end) break;
    }
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080u) == 0) {
        std::memcpy(w, p, 8);
        p += 8;
        w += 8;
        continue;
      }
    }
    const unsigned b = *p++;
    if (b < 0x80) {
      *w++ = static_cast<char>(b);
    } else if (b >= 0xA0) {  // Latin-1: the code point is the byte
      w[0] = static_cast<char>(0xC0 | (b >> 6));
      w[1] = static_cast<char>(0x80 | (b & 0x3F));
      w += 2;
    } else {
      const Utf8Bytes& e = table[b];
      std::memcpy(w, e.bytes.data(), e.length);
      w += e.length;
    }
  }
  return w;
}

}  // namespace vlmax
