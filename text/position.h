// Lines and columns, as every message of the program names a place in a text.
//
// Lines: a line ends after LF, after CR not followed by LF, and after CR LF,
// which is one line break. Columns count characters (code points, not code
// units), from 1. The text counted is the one the program works on: for
// Unicode input that is the text in normalization form C (text/convert.h),
// so a letter typed as "e" plus a combining accent is one column, as it is on
// the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "cipher/vectors.h"

#if VLMAX_VECTORS
#include <emmintrin.h>
#endif

namespace vlmax {

class TextPosition {
 public:
  // The place of the character that comes next; 1 and 1 at the start.
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }

  // Steps over text, Windows-1252 characters one byte each, as over each
  // of its characters in turn.
  void AdvanceOver(std::string_view text) {
    if (text.empty()) return;
    // Every CR and every LF ends a line, but an LF right after a CR ends
    // none: counted eight characters at a time.
    const char* c = text.data();
    const std::size_t n = text.size();
    std::size_t breaks = 0, pairs = afterCr_ && c[0] == '\n' ? 1 : 0;
    std::size_t i = 0;
#if VLMAX_VECTORS
    // Sixteen at a time where the CPU has vectors: each byte of the sums
    // counts one place of sixteen, up to 255 blocks before they are added up.
    const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    while (i + 17 <= n) {
      __m128i breakSums = _mm_setzero_si128(), pairSums = _mm_setzero_si128();
      for (int k = 0; k < 255 && i + 17 <= n; ++k, i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i + 1));
        const __m128i cr = _mm_cmpeq_epi8(x, crs);
        breakSums = _mm_sub_epi8(breakSums, _mm_or_si128(cr, _mm_cmpeq_epi8(x, lfs)));
        pairSums = _mm_sub_epi8(pairSums, _mm_and_si128(cr, _mm_cmpeq_epi8(after, lfs)));
      }
      breaks += AddUp(breakSums);
      pairs += AddUp(pairSums);
    }
#endif
    for (; i + 9 <= n; i += 8) {
      const std::uint64_t word = Load(c + i), after = Load(c + i + 1);
      const std::uint64_t cr = Equal(word, '\r');
      breaks += Count(cr | Equal(word, '\n'));
      pairs += Count(cr & Equal(after, '\n'));
    }
    for (; i < n; ++i) {
      breaks += static_cast<std::size_t>(c[i] == '\r' || c[i] == '\n');
      pairs += static_cast<std::size_t>(c[i] == '\r' && i + 1 < n && c[i + 1] == '\n');
    }
    if (breaks == 0) {
      column_ += n;
      afterCr_ = false;
      return;
    }
    std::size_t last = n;  // after the last line break
    while (c[last - 1] != '\n' && c[last - 1] != '\r') --last;
    line_ += breaks - pairs;
    column_ = 1 + (n - last);
    afterCr_ = last == n && c[n - 1] == '\r';
  }

  // Steps over ch, the character at the current place.
  void Advance(char32_t ch) {
    if (ch == U'\n') {
      if (!afterCr_) ++line_;
      column_ = 1;
      afterCr_ = false;
    } else if (ch == U'\r') {
      ++line_;
      column_ = 1;
      afterCr_ = true;
    } else {
      ++column_;
      afterCr_ = false;
    }
  }

 private:
#if VLMAX_VECTORS
  static std::size_t AddUp(__m128i sums) {
    const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
  }
#endif
  static std::uint64_t Load(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
  }
  // 0x80 in each byte of word that equals c, 0 in the others.
  static std::uint64_t Equal(std::uint64_t word, char c) {
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t x = word ^ (0x0101010101010101u * static_cast<unsigned char>(c));
    return ~(((x & Low7) + Low7) | x | Low7);
  }

  // How many bytes of a mask from Equal are set (a multiply adds them up,
  // with no popcount instruction needed).
  static std::size_t Count(std::uint64_t mask) {
    return static_cast<std::size_t>(((mask >> 7) * 0x0101010101010101u) >> 56);
  }

  std::size_t line_ = 1;
  std::size_t column_ = 1;
  bool afterCr_ = false;  // an LF now ends the line the CR has ended already
};

}  // namespace vlmax
