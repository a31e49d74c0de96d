#include "text/latin1_blocks.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VLMAX_NO_VECTORS)
#include <immintrin.h>
#define VLMAX_SSSE3 1
#endif

namespace vlmax::detail {

#if VLMAX_SSSE3
namespace {

bool HaveVectors() {
  static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return has;
}

// For each set of kept bytes among 8 (bit j: byte j is kept), the shuffle
// that packs them to the front.
constexpr std::array<std::array<unsigned char, 8>, 256> Packs = [] {
  std::array<std::array<unsigned char, 8>, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned j = 0; j < 8; ++j) {
      if (m & (1u << j)) t[m][k++] = static_cast<unsigned char>(j);
    }
    for (; k < 8; ++k) t[m][k] = 0x80;
  }
  return t;
}();

// For each set of two-byte characters among 8 (bit j: byte j becomes two
// bytes), the shuffle that takes from the pairs (lead, trail) of each byte
// what UTF-8 writes: the lead alone for ASCII, both for the others.
constexpr std::array<std::array<unsigned char, 16>, 256> Spreads = [] {
  std::array<std::array<unsigned char, 16>, 256> t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned k = 0;
    for (unsigned j = 0; j < 8; ++j) {
      t[m][k++] = static_cast<unsigned char>(2 * j);
      if (m & (1u << j)) t[m][k++] = static_cast<unsigned char>(2 * j + 1);
    }
    for (; k < 16; ++k) t[m][k] = 0x80;
  }
  return t;
}();

__attribute__((target("ssse3,popcnt"))) std::size_t FromUtf8(const unsigned char* in, std::size_t n, char*& out,
                                                              std::size_t& lastStart) {
  const __m128i highTwo = _mm_set1_epi8(static_cast<char>(0xC0));
  const __m128i contTag = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i leadMask = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i leadTag = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i low2 = _mm_set1_epi8(3);
  const __m128i low6 = _mm_set1_epi8(0x3F);
  char* w = out;
  std::size_t i = 0;
  // Reads 17 bytes: the 16 of the block and the one after it.
  while (n - i >= 17) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
    const unsigned nonAscii = static_cast<unsigned>(_mm_movemask_epi8(x));
    if (nonAscii == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), x);
      w += 16;
      lastStart = i + 15;
      i += 16;
      continue;
    }
    const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, highTwo), contTag)));
    const unsigned lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, leadMask), leadTag)));
    // A lead byte at the end takes its partner from the next block: the
    // block is one byte shorter then.
    const unsigned length = (lead & 0x8000u) != 0 ? 15 : 16;
    const unsigned all = (1u << length) - 1;
    // Bit 5 of the byte after each C2 must be set (U+00A0 and above).
    const unsigned afterC2 = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, c2))) & all;
    const unsigned bit5 = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(next, 2)));
    // The block is taken up to its first byte that is not of such a
    // character: a byte that is neither ASCII, nor a lead, nor a
    // continuation; a continuation not right after a lead; a lead not
    // followed by one (the last of the 16 included); C2 before a byte below
    // A0. What stands before it is whole characters.
    const unsigned bad = ((nonAscii & ~(lead | cont)) | (cont & ~(lead << 1)) | (lead & ~(cont >> 1)) |
                          (afterC2 & ~bit5)) &
                         all;
    const unsigned taken = bad != 0 ? static_cast<unsigned>(__builtin_ctz(bad)) : length;
    if (taken == 0) break;
    // The byte of a two-byte character: its lead's two low bits, then the
    // six of its continuation.
    const __m128i value = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, low2), 6), _mm_and_si128(next, low6));
    const __m128i isLead = _mm_cmpeq_epi8(_mm_and_si128(x, leadMask), leadTag);
    const __m128i bytes = _mm_or_si128(_mm_and_si128(isLead, value), _mm_andnot_si128(isLead, x));
    const unsigned keep = ~cont & ((1u << taken) - 1);
    const unsigned low = keep & 0xFF, high = keep >> 8;
    const __m128i packLow = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packs[low].data()));
    const __m128i packHigh = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packs[high].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(bytes, packLow));
    w += _mm_popcnt_u32(low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(_mm_srli_si128(bytes, 8), packHigh));
    w += _mm_popcnt_u32(high);
    lastStart = i + (31u - static_cast<unsigned>(__builtin_clz(keep)));
    i += taken;
    if (taken < length) break;
  }
  out = w;
  return i;
}

__attribute__((target("ssse3,popcnt"))) std::size_t ToUtf8(const unsigned char* in, std::size_t n, char*& out) {
  const __m128i c1 = _mm_set1_epi8(static_cast<char>(0xA0 - 0x80));
  const __m128i low6 = _mm_set1_epi8(0x3F);
  const __m128i trailTag = _mm_set1_epi8(static_cast<char>(0x80));
  char* w = out;
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    const unsigned nonAscii = static_cast<unsigned>(_mm_movemask_epi8(x)) & 0xFF;
    if (nonAscii == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(w), x);
      w += 8;
      continue;
    }
    // Bytes 80 to 9F (below A0 once 80 is taken away, as signed bytes)
    // have characters of three bytes, or two that are not computed: left
    // to the caller.
    const __m128i shifted = _mm_sub_epi8(x, trailTag);  // 00..7F for 80..FF, negative for ASCII
    const unsigned c1Bytes = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(
                                 _mm_cmplt_epi8(shifted, _mm_setzero_si128()), _mm_cmplt_epi8(shifted, c1)))) & 0xFF;
    // Those before the first such byte are written, the block ends there.
    const unsigned taken = c1Bytes != 0 ? static_cast<unsigned>(__builtin_ctz(c1Bytes)) : 8;
    if (taken == 0) break;
    const unsigned high = nonAscii & ((1u << taken) - 1);
    // Lead C2 or C3 (0xC0 | b >> 6), trail 0x80 | (b & 0x3F); ASCII in the lead's place.
    const __m128i isHigh = _mm_cmplt_epi8(x, _mm_setzero_si128());
    const __m128i leadByte = _mm_or_si128(_mm_set1_epi8(static_cast<char>(0xC2)),
                                          _mm_and_si128(_mm_srli_epi16(_mm_and_si128(x, _mm_set1_epi8(0x40)), 6), _mm_set1_epi8(1)));
    const __m128i lead = _mm_or_si128(_mm_and_si128(isHigh, leadByte), _mm_andnot_si128(isHigh, x));
    const __m128i trail = _mm_or_si128(_mm_and_si128(x, low6), trailTag);
    const __m128i pairs = _mm_unpacklo_epi8(lead, trail);
    const __m128i spread = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Spreads[high].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(pairs, spread));
    w += taken + static_cast<unsigned>(_mm_popcnt_u32(high));
    if (taken < 8) {
      i += taken;
      break;
    }
  }
  out = w;
  return i;
}

}  // namespace

std::size_t Latin1FromUtf8(const unsigned char* in, std::size_t n, char*& out, std::size_t& lastStart) {
  return HaveVectors() ? FromUtf8(in, n, out, lastStart) : 0;
}

std::size_t Latin1ToUtf8(const unsigned char* in, std::size_t n, char*& out) {
  return HaveVectors() ? ToUtf8(in, n, out) : 0;
}

#else  // no vector unit: the character-by-character loops do everything

std::size_t Latin1FromUtf8(const unsigned char*, std::size_t, char*&, std::size_t&) { return 0; }
std::size_t Latin1ToUtf8(const unsigned char*, std::size_t, char*&) { return 0; }

#endif

}  // namespace vlmax::detail
