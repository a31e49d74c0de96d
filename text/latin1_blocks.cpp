#include "text/latin1_blocks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>

#include "cipher/vectors.h"
#include "text/windows1252.h"

#if VLMAX_VECTORS
#include <immintrin.h>
#endif

namespace vlmax::detail {

#if VLMAX_VECTORS
namespace {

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

// The first count bits of a mask of up to 32 bytes.
constexpr std::uint32_t FirstBits(unsigned count) {
  return count >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
}

// What the blocks from UTF-8 of SSSE3 and AVX2 look at in a block (bit j:
// byte j): the bytes above ASCII, the continuations, the leads of Latin-1
// (C2, C3), the bytes C2, and bit 5 of the byte after each byte.
struct Latin1Bytes {
  std::uint32_t nonAscii;
  std::uint32_t cont;
  std::uint32_t lead;
  std::uint32_t c2;
  std::uint32_t bit5;
};

__attribute__((target("ssse3"), always_inline)) inline std::uint32_t MaskOf(__m128i bytes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
}

__attribute__((target("avx2"), always_inline)) inline std::uint32_t MaskOf(__m256i bytes) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
}

// The leads of Latin-1 (C2, C3): all ones in their bytes.
__attribute__((target("ssse3"), always_inline)) inline __m128i LeadsOf(__m128i x) {
  return _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xFE))),
                        _mm_set1_epi8(static_cast<char>(0xC2)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i LeadsOf(__m256i x) {
  return _mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xFE))),
                           _mm256_set1_epi8(static_cast<char>(0xC2)));
}

__attribute__((target("ssse3"), always_inline)) inline Latin1Bytes Latin1BytesOf(__m128i x, __m128i next) {
  const __m128i high = _mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xC0)));
  return {MaskOf(x), MaskOf(_mm_cmpeq_epi8(high, _mm_set1_epi8(static_cast<char>(0x80)))), MaskOf(LeadsOf(x)),
          MaskOf(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)))), MaskOf(_mm_slli_epi16(next, 2))};
}

__attribute__((target("avx2"), always_inline)) inline Latin1Bytes Latin1BytesOf(__m256i x, __m256i next) {
  const __m256i high = _mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xC0)));
  return {MaskOf(x), MaskOf(_mm256_cmpeq_epi8(high, _mm256_set1_epi8(static_cast<char>(0x80)))),
          MaskOf(LeadsOf(x)), MaskOf(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xC2)))),
          MaskOf(_mm256_slli_epi16(next, 2))};
}

// How much of a block of size bytes (16 or 32) holds whole characters of
// Latin-1. A lead at its end takes its partner from the next block: the
// block is one byte shorter then (length). It is taken up to its first
// byte that is not of such a character (taken): a byte that is neither
// ASCII, nor a lead, nor a continuation; a continuation not right after a
// lead; a lead not followed by one (the last of the block included); C2
// before a byte below A0 (bit 5 clear: U+0080 to U+009F).
struct Latin1Run {
  unsigned length;
  unsigned taken;
};
constexpr Latin1Run Latin1RunOf(unsigned size, const Latin1Bytes& b) {
  const unsigned length = (b.lead >> (size - 1) & 1) != 0 ? size - 1 : size;
  const std::uint32_t bad = ((b.nonAscii & ~(b.lead | b.cont)) | (b.cont & ~(b.lead << 1)) |
                             (b.lead & ~(b.cont >> 1)) | (b.c2 & ~b.bit5)) &
                            FirstBits(length);
  return {length, bad != 0 ? static_cast<unsigned>(__builtin_ctz(bad)) : length};
}

// The byte of each two-byte character: its lead's two low bits, then the
// six of its continuation (next: the bytes one place on).
__attribute__((target("ssse3"), always_inline)) inline __m128i Latin1ValuesOf(__m128i x, __m128i next) {
  return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(x, _mm_set1_epi8(3)), 6),
                      _mm_and_si128(next, _mm_set1_epi8(0x3F)));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Latin1ValuesOf(__m256i x, __m256i next) {
  return _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(x, _mm256_set1_epi8(3)), 6),
                         _mm256_and_si256(next, _mm256_set1_epi8(0x3F)));
}

// The bytes of 16 whose bits are set in keep, packed to w, which moves on
// past them; 16 bytes at w are written over.
__attribute__((target("ssse3,popcnt"), always_inline)) inline void PackSixteen(__m128i bytes,
                                                                               std::uint32_t keep, char*& w) {
  const unsigned low = keep & 0xFF, high = (keep >> 8) & 0xFF;
  const __m128i packLow = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packs[low].data()));
  const __m128i packHigh = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Packs[high].data()));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(bytes, packLow));
  w += _mm_popcnt_u32(low);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(_mm_srli_si128(bytes, 8), packHigh));
  w += _mm_popcnt_u32(high);
}

// Where the last character of the kept bytes (bit j: byte i + j) starts.
inline std::size_t LastStartOf(std::size_t i, std::uint32_t keep) {
  return i + (31u - static_cast<unsigned>(__builtin_clz(keep)));
}

__attribute__((target("ssse3,popcnt"))) std::size_t FromUtf8(const unsigned char* in, std::size_t n,
                                                             char*& out, std::size_t& lastStart) {
  char* w = out;
  std::size_t i = 0;
  // Reads 17 bytes: the 16 of the block and the one after it.
  while (n - i >= 17) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
    if (MaskOf(x) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), x);
      w += 16;
      lastStart = i + 15;
      i += 16;
      continue;
    }
    const Latin1Bytes found = Latin1BytesOf(x, next);
    const Latin1Run run = Latin1RunOf(16, found);
    if (run.taken == 0) break;
    const __m128i isLead = LeadsOf(x);
    const __m128i bytes =
        _mm_or_si128(_mm_and_si128(isLead, Latin1ValuesOf(x, next)), _mm_andnot_si128(isLead, x));
    const std::uint32_t keep = ~found.cont & FirstBits(run.taken);
    PackSixteen(bytes, keep, w);
    lastStart = LastStartOf(i, keep);
    i += run.taken;
    if (run.taken < run.length) break;
  }
  out = w;
  return i;
}

// The bytes of the characters of Windows-1252 that UTF-8 writes in two
// bytes (U+0080 to U+07FF) or in three from E2 80 to E2 87
// (U+2000 to U+21FF), where all of them lie; 0 for the others.
struct OtherBytes {
  unsigned char two[0x800];
  unsigned char three[0x200];
};
const OtherBytes& OtherBytesTable() {
  static const OtherBytes table = [] {
    OtherBytes t{};
    for (char32_t ch = 0x80; ch < 0x800; ++ch) t.two[ch] = UnicodeToByte(ch).value_or(0);
    for (char32_t ch = 0; ch < 0x200; ++ch) t.three[ch] = UnicodeToByte(0x2000 + ch).value_or(0);
    return t;
  }();
  return table;
}

// A character of Windows-1252 outside Latin-1 at in[0], whole and valid
// (two bytes from a lead C2 to DF, three from E2, where all of them lie):
// its byte goes to out and its length to length. False for anything else,
// which is left to the caller.
__attribute__((always_inline)) inline bool OtherCharacter(const unsigned char* in, std::size_t n, char*& out,
                                                          std::size_t& length, const OtherBytes& table) {
  unsigned char byte = 0;
  if (n >= 2 && in[0] >= 0xC2 && in[0] <= 0xDF && (in[1] & 0xC0) == 0x80) {
    byte = table.two[((in[0] & 0x1Fu) << 6) | (in[1] & 0x3Fu)];
    length = 2;
  } else if (n >= 3 && in[0] == 0xE2 && (in[1] & 0xF8) == 0x80 && (in[2] & 0xC0) == 0x80) {
    byte = table.three[((in[1] & 0x07u) << 6) | (in[2] & 0x3Fu)];
    length = 3;
  }
  if (byte == 0) return false;
  *out++ = static_cast<char>(byte);
  return true;
}

// FromUtf8 32 bytes at a time (AVX2): the same tests on twice the bytes,
// the packing in four parts of eight; the other characters of Windows-1252
// are taken on the way. Stops before a character it cannot take (stopped
// is set then), or with fewer than 33 bytes left. Without Write, only
// looks: nothing is written and lastStart is left alone.
template <bool Write>
__attribute__((target("avx2,popcnt"))) std::size_t FromUtf8Wide(const unsigned char* in, std::size_t n,
                                                                char*& out, std::size_t& lastStart,
                                                                bool& stopped) {
  const OtherBytes& others = OtherBytesTable();
  char* w = out;
  char sink[1];
  std::size_t i = 0;
  stopped = false;
  while (n - i >= 33) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 1));
    if (MaskOf(x) == 0) {
      if constexpr (Write) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), x);
        w += 32;
        lastStart = i + 31;
      }
      i += 32;
      continue;
    }
    const Latin1Bytes found = Latin1BytesOf(x, next);
    const Latin1Run run = Latin1RunOf(32, found);
    if (run.taken > 0) {
      if constexpr (Write) {
        const __m256i bytes = _mm256_blendv_epi8(x, Latin1ValuesOf(x, next), LeadsOf(x));
        const std::uint32_t keep = ~found.cont & FirstBits(run.taken);
        PackSixteen(_mm256_castsi256_si128(bytes), keep, w);
        PackSixteen(_mm256_extracti128_si256(bytes, 1), keep >> 16, w);
        lastStart = LastStartOf(i, keep);
      }
      i += run.taken;
      if (run.taken == run.length) continue;
    }
    // The other characters of Windows-1252 (euro sign, typographic
    // quotes, ...) one at a time, without leaving the loop.
    std::size_t other = 0;
    char* o = Write ? w : sink;
    if (!OtherCharacter(in + i, n - i, o, other, others)) {
      stopped = true;
      break;
    }
    if constexpr (Write) {
      w = o;
      lastStart = i;
    }
    i += other;
  }
  out = w;
  return i;
}

// The rows of OtherBytes that hold characters of Windows-1252 outside
// Latin-1: 64 code points each, from a lead of two bytes (indexed by its
// continuation), or from E2 and a second byte (indexed by the third). A
// character in any other row is left to the caller, which finds its byte
// all the same.
struct OtherRow {
  unsigned char lead;    // the lead byte
  unsigned char second;  // for E2: the second byte; 0 for two bytes
  std::size_t from;      // where the row starts in OtherBytes::two or ::three
};
constexpr OtherRow OtherRows[] = {
    {0xC2, 0, 0x080},    {0xC5, 0, 0x140},    {0xC6, 0, 0x180},    {0xCB, 0, 0x2C0},
    {0xE2, 0x80, 0x000}, {0xE2, 0x82, 0x080}, {0xE2, 0x84, 0x100},
};

// The same 64 bytes at a time (AVX-512), each block packed with one
// compression, every character of Windows-1252 taken inside the block: the
// tests find the characters of two and three bytes, and the bytes of those
// outside Latin-1 are looked up in the rows above, 64 at a time. A block
// holds whole characters but for one at its end that goes on in the next
// block: its byte is written with this block, and the next starts with its
// continuations (carried), which it leaves out. So a block that holds only
// such characters moves on by 64 whatever it holds, and the next block's
// loads need not wait for this one's tests. Stops before a character it
// cannot take (stopped is set then), or with fewer than 66 bytes left.
template <bool Write>
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) std::size_t FromUtf8Widest(
    const unsigned char* in, std::size_t n, char*& out, std::size_t& lastStart, bool& stopped) {
  const __m512i highTwo = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i highThree = _mm512_set1_epi8(static_cast<char>(0xE0));
  const __m512i contTag = _mm512_set1_epi8(static_cast<char>(0x80));
  const __m512i leadMask = _mm512_set1_epi8(static_cast<char>(0xFE));
  const __m512i c2 = _mm512_set1_epi8(static_cast<char>(0xC2));
  const __m512i e2 = _mm512_set1_epi8(static_cast<char>(0xE2));
  const __m512i low2 = _mm512_set1_epi8(3);
  const __m512i low6 = _mm512_set1_epi8(0x3F);
  const OtherBytes& others = OtherBytesTable();
  constexpr std::size_t RowCount = std::size(OtherRows);
  __m512i rows[RowCount];
  for (std::size_t r = 0; r < RowCount; ++r) {
    rows[r] = _mm512_loadu_si512((OtherRows[r].second == 0 ? others.two : others.three) + OtherRows[r].from);
  }
  char* w = out;
  std::size_t i = 0;
  std::uint64_t carried = 0;  // bit k: in[i + k] continues a character taken already
  stopped = false;
  while (n - i >= 66) {
    const __m512i x = _mm512_loadu_si512(in + i);
    const std::uint64_t nonAscii = _mm512_movepi8_mask(x);
    if (nonAscii == 0) {
      if constexpr (Write) {
        _mm512_storeu_si512(w, x);
        w += 64;
        lastStart = i + 63;
      }
      i += 64;
      continue;
    }
    const __m512i next = _mm512_loadu_si512(in + i + 1);
    const std::uint64_t cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, highTwo), contTag);
    const std::uint64_t latinLead = _mm512_cmpeq_epi8_mask(_mm512_and_si512(x, leadMask), c2);
    // C2 before a byte below A0 (bit 5 clear): U+0080 to U+009F.
    const std::uint64_t belowA0 =
        _mm512_cmpeq_epi8_mask(x, c2) &
        ~static_cast<std::uint64_t>(_mm512_movepi8_mask(_mm512_slli_epi16(next, 2)));
    const __m512i value =
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(x, low2), 6), _mm512_and_si512(next, low6));
    // Latin-1 alone (every code text): the continuations are where the
    // leads' are, no more and no fewer (a lead at the end has its own after
    // the block), and nothing else is above ASCII.
    if (((nonAscii & ~(latinLead | cont)) | (cont ^ ((latinLead << 1) | carried)) | belowA0) == 0 &&
        ((latinLead >> 63) == 0 || (in[i + 64] & 0xC0) == 0x80)) {
      if constexpr (Write) {
        _mm512_storeu_si512(w,
                            _mm512_maskz_compress_epi8(~cont, _mm512_mask_blend_epi8(latinLead, x, value)));
        w += _mm_popcnt_u64(~cont);
        lastStart = i + (63u - static_cast<unsigned>(__builtin_clzll(~cont)));
      }
      carried = latinLead >> 63;
      i += 64;
      continue;
    }
    const std::uint64_t cont1 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(next, highTwo), contTag);
    // Leads of two bytes (C2 to DF; C0 and C1 start nothing), of Latin-1
    // (C2, C3), and E2, the one lead of three bytes that Windows-1252 needs;
    // the bytes two places on only where there is such a lead.
    const std::uint64_t lead2 = _mm512_mask_cmplt_epu8_mask(_mm512_cmpge_epu8_mask(x, c2), x, highThree);
    const std::uint64_t lead3 = _mm512_cmpeq_epi8_mask(x, e2);
    const __m512i after = lead3 != 0 ? _mm512_loadu_si512(in + i + 2) : x;
    const std::uint64_t cont2 =
        lead3 != 0 ? _mm512_cmpeq_epi8_mask(_mm512_and_si512(after, highTwo), contTag) : 0;
    const std::uint64_t latin = latinLead & ~belowA0;
    // A byte that is neither ASCII, nor such a lead, nor a continuation; a
    // continuation not where a lead's are; a lead without its continuations.
    // What stands before the first is whole characters (a continuation
    // where a lead's are is never the first).
    std::uint64_t bad = (nonAscii & ~(lead2 | lead3 | cont)) |
                        (cont & ~((lead2 << 1) | (lead3 << 1) | (lead3 << 2) | carried)) | (lead2 & ~cont1) |
                        (lead3 & ~(cont1 & cont2));
    // The characters outside Latin-1, and their bytes: one without a byte
    // is where the block stops.
    const std::uint64_t outside = (lead2 & ~latin) | lead3;
    __m512i otherBytes = _mm512_setzero_si512();
    if (outside != 0) {
      // A byte is in one row at most: each row is looked up on its own,
      // and the lookups wait for none of the others.
      __m512i found[RowCount];
#pragma GCC unroll 8
      for (std::size_t r = 0; r < RowCount; ++r) {
        const OtherRow& row = OtherRows[r];
        std::uint64_t at = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(static_cast<char>(row.lead))) & outside;
        if (row.second != 0)
          at &= _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(static_cast<char>(row.second)));
        found[r] = _mm512_maskz_permutexvar_epi8(at, row.second != 0 ? after : next, rows[r]);
      }
#pragma GCC unroll 8
      for (std::size_t r = 0; r < RowCount; ++r) otherBytes = _mm512_or_si512(otherBytes, found[r]);
      bad |= outside & _mm512_cmpeq_epi8_mask(otherBytes, _mm512_setzero_si512());
    }
    const unsigned taken = bad != 0 ? static_cast<unsigned>(__builtin_ctzll(bad)) : 64;
    if constexpr (Write) {
      if (taken > 0) {
        const __m512i bytes =
            _mm512_mask_blend_epi8(outside, _mm512_mask_blend_epi8(latin, x, value), otherBytes);
        const std::uint64_t keep =
            ~cont & (taken == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << taken) - 1);
        _mm512_storeu_si512(w, _mm512_maskz_compress_epi8(keep, bytes));
        w += _mm_popcnt_u64(keep);
        if (keep != 0) lastStart = i + (63u - static_cast<unsigned>(__builtin_clzll(keep)));
      }
    }
    if (taken < 64) {
      i += taken;  // past anything carried
      carried = 0;
      stopped = true;
      break;
    }
    // The continuations that go on into the next block.
    carried = (lead2 >> 63) | (lead3 >> 63) * 3 | ((lead3 >> 62) & 1);
    i += 64;
  }
  out = w;
  // A character whose continuations were carried is taken whole.
  return i + (carried == 0 ? 0 : carried == 1 ? 1 : 2);
}

// A byte from 80 to 9F in UTF-8 (two or three bytes) at out.
inline void PutOther(unsigned char byte, char*& out) {
  const char32_t ch = ByteToUnicode(byte);
  if (ch < 0x800) {
    out[0] = static_cast<char>(0xC0 | (ch >> 6));
    out[1] = static_cast<char>(0x80 | (ch & 0x3F));
    out += 2;
  } else {
    out[0] = static_cast<char>(0xE0 | (ch >> 12));
    out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (ch & 0x3F));
    out += 3;
  }
}

// Eight bytes of Text in UTF-8 at w from their pairs (lead, trail): the
// lead alone for ASCII, both for the others (bit j of high: byte j is
// not ASCII), the first count of the eight (all from 8 on); w moves on
// past them, and 16 bytes at w are written over.
__attribute__((target("ssse3,popcnt"), always_inline)) inline void SpreadEight(__m128i pairs, unsigned high,
                                                                               unsigned count, char*& w) {
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(w),
      _mm_shuffle_epi8(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(Spreads[high].data()))));
  w += (count < 8 ? count : 8) + static_cast<unsigned>(_mm_popcnt_u32(high));
}

// Which of 16 bytes are 80 to 9F: below A0 once 80 is taken away, as
// signed bytes.
__attribute__((target("ssse3"), always_inline)) inline std::uint32_t C1BytesOf(__m128i x) {
  const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0x80)));  // 00..7F for 80..FF
  return MaskOf(_mm_andnot_si128(_mm_cmplt_epi8(shifted, _mm_setzero_si128()),
                                 _mm_cmplt_epi8(shifted, _mm_set1_epi8(0x20))));
}

// The lead of each byte's character in UTF-8, C2 or C3 (0xC0 | b >> 6),
// the byte itself for ASCII; and its trail, 0x80 | (b & 0x3F).
__attribute__((target("ssse3"), always_inline)) inline void LeadsAndTrails(__m128i x, __m128i& lead,
                                                                           __m128i& trail) {
  const __m128i isHigh = _mm_cmplt_epi8(x, _mm_setzero_si128());
  const __m128i leadByte =
      _mm_or_si128(_mm_set1_epi8(static_cast<char>(0xC2)),
                   _mm_and_si128(_mm_srli_epi16(_mm_and_si128(x, _mm_set1_epi8(0x40)), 6), _mm_set1_epi8(1)));
  lead = _mm_or_si128(_mm_and_si128(isHigh, leadByte), _mm_andnot_si128(isHigh, x));
  trail = _mm_or_si128(_mm_and_si128(x, _mm_set1_epi8(0x3F)), _mm_set1_epi8(static_cast<char>(0x80)));
}

// Which of 32 bytes are not ASCII; when none is, they are copied to w,
// which moves on past them.
__attribute__((target("avx2"))) inline std::uint32_t CopiedUnlessAscii(__m256i x, char*& w) {
  const auto nonAscii = static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
  if (nonAscii == 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), x);
    w += 32;
  }
  return nonAscii;
}

// Which of 32 bytes are 80 to 9F, whose characters (the euro sign,
// typographic quotes, ...) are not computed from the byte.
__attribute__((target("avx2"))) inline std::uint32_t C1BytesOf(__m256i x) {
  const __m256i zero = _mm256_setzero_si256();
  // 00..7F for 80..FF, negative for ASCII.
  const __m256i shifted = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(0x80)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(
      _mm256_cmpgt_epi8(zero, shifted), _mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), shifted))));
}

// ToUtf8 32 bytes at a time (AVX2), written as four parts of eight, the
// bytes 80 to 9F taken on the way. Stops with fewer than 32 bytes left.
__attribute__((target("avx2,popcnt"))) std::size_t ToUtf8Wide(const unsigned char* in, std::size_t n,
                                                              char*& out) {
  const __m256i low6 = _mm256_set1_epi8(0x3F);
  const __m256i trailTag = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i leadTag = _mm256_set1_epi8(static_cast<char>(0xC0));
  const __m256i low2 = _mm256_set1_epi8(3);
  const __m256i zero = _mm256_setzero_si256();
  char* w = out;
  std::size_t i = 0;
  while (n - i >= 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const std::uint32_t nonAscii = CopiedUnlessAscii(x, w);
    if (nonAscii == 0) {
      i += 32;
      continue;
    }
    const std::uint32_t c1Bytes = C1BytesOf(x);
    const unsigned taken = c1Bytes != 0 ? static_cast<unsigned>(__builtin_ctz(c1Bytes)) : 32;
    if (taken == 0) {
      // Bytes 80 to 9F (the euro sign, typographic quotes, ...) one at a
      // time, without leaving the loop.
      PutOther(in[i++], w);
      continue;
    }
    const std::uint32_t high = nonAscii & FirstBits(taken);
    // Lead 0xC0 | b >> 6, trail 0x80 | (b & 0x3F); ASCII in the lead's place.
    const __m256i leadByte = _mm256_or_si256(leadTag, _mm256_and_si256(_mm256_srli_epi16(x, 6), low2));
    const __m256i lead = _mm256_blendv_epi8(x, leadByte, _mm256_cmpgt_epi8(zero, x));
    const __m256i trail = _mm256_or_si256(_mm256_and_si256(x, low6), trailTag);
    const __m256i low = _mm256_unpacklo_epi8(lead, trail);    // bytes 0-7 and 16-23
    const __m256i upper = _mm256_unpackhi_epi8(lead, trail);  // bytes 8-15 and 24-31
    const __m128i parts[4] = {_mm256_castsi256_si128(low), _mm256_castsi256_si128(upper),
                              _mm256_extracti128_si256(low, 1), _mm256_extracti128_si256(upper, 1)};
    for (unsigned q = 0; q < 4 && 8 * q < taken; ++q)
      SpreadEight(parts[q], (high >> (8 * q)) & 0xFF, taken - 8 * q, w);
    i += taken;
    if (taken < 32) PutOther(in[i++], w);
  }
  out = w;
  return i;
}

// The UTF-8 of the bytes 80 to 9F as two tables of 64 for a permute of
// two registers: at 32 * k + (byte - 80) the k-th byte of its character
// (two or three bytes), 0 after its last.
struct C1Utf8 {
  alignas(64) unsigned char low[64];   // the first and the second bytes
  alignas(64) unsigned char high[64];  // the third, then zeros
};
const C1Utf8& C1Utf8Table() {
  static const C1Utf8 table = [] {
    C1Utf8 t{};
    for (unsigned j = 0; j < 32; ++j) {
      char bytes[4] = {};
      char* end = bytes;
      PutOther(static_cast<unsigned char>(0x80 + j), end);
      t.low[j] = static_cast<unsigned char>(bytes[0]);
      t.low[32 + j] = static_cast<unsigned char>(bytes[1]);
      t.high[j] = static_cast<unsigned char>(bytes[2]);
    }
    return t;
  }();
  return table;
}

// Sixteen bytes of Text, bytes 80 to 9F among them, in UTF-8 at w (AVX-512):
// each byte spread into a 32-bit word of up to three bytes, the words
// packed with one compression. Gives how many bytes were written; 64
// bytes at w are written over.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt"))) inline std::size_t SixteenToUtf8(
    __m128i x, const __m512i& c1Low, const __m512i& c1High, char* w) {
  // (The zero-masked forms, with every lane kept: GCC 12 warns wrongly,
  // -Wmaybe-uninitialized, about the plain ones.)
  constexpr __mmask16 All = 0xFFFF;
  const __m512i b = _mm512_maskz_cvtepu8_epi32(All, x);
  // The byte in each of its word's four bytes, with the place in the word
  // above it: the index into the tables.
  const __m512i spread =
      _mm512_mullo_epi32(_mm512_and_si512(b, _mm512_set1_epi32(0x1F)), _mm512_set1_epi32(0x01010101));
  const __m512i index = _mm512_or_si512(spread, _mm512_set1_epi32(0x60402000));
  const __m512i c1 = _mm512_permutex2var_epi8(c1Low, index, c1High);
  // The others: ASCII as it is; lead 0xC0 | b >> 6 and trail 0x80 | (b & 0x3F).
  const __mmask16 high = _mm512_cmpge_epu32_mask(b, _mm512_set1_epi32(0x80));
  const __m512i pair =
      _mm512_or_si512(_mm512_or_si512(_mm512_set1_epi32(0x80C0), _mm512_maskz_srli_epi32(All, b, 6)),
                      _mm512_maskz_slli_epi32(All, _mm512_and_si512(b, _mm512_set1_epi32(0x3F)), 8));
  const __mmask16 isC1 = high & _mm512_cmplt_epu32_mask(b, _mm512_set1_epi32(0xA0));
  const __m512i words = _mm512_mask_blend_epi32(isC1, _mm512_mask_blend_epi32(high, b, pair), c1);
  // Every word's first byte (NUL too), and the others that are not 0.
  const std::uint64_t keep = _mm512_test_epi8_mask(words, words) | 0x1111111111111111u;
  _mm512_storeu_si512(w, _mm512_maskz_compress_epi8(keep, words));
  return static_cast<std::size_t>(_mm_popcnt_u64(keep));
}

// ToUtf8 32 bytes at a time into 64 bytes of pairs (lead, trail), packed
// with one compression (AVX-512); a block with bytes 80 to 9F in halves of
// 16 (SixteenToUtf8). Stops with fewer than 32 bytes left.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt"))) std::size_t ToUtf8Widest(
    const unsigned char* in, std::size_t n, char*& out) {
  const C1Utf8& c1Table = C1Utf8Table();
  const __m512i c1Low = _mm512_load_si512(c1Table.low), c1High = _mm512_load_si512(c1Table.high);
  const __m512i low6 = _mm512_set1_epi16(0x3F);
  const __m512i leadTag = _mm512_set1_epi16(0xC0);
  const __m512i trailTags = _mm512_set1_epi16(static_cast<short>(0x8000));
  char* w = out;
  std::size_t i = 0;
  while (n - i >= 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const std::uint32_t nonAscii = CopiedUnlessAscii(x, w);
    if (nonAscii == 0) {
      i += 32;
      continue;
    }
    const std::uint32_t c1Bytes = C1BytesOf(x);
    // A block without bytes 80 to 9F moves on by 32 as a branch, not as a
    // sum that the next loads would wait for.
    if (c1Bytes != 0) {
      // Bytes 80 to 9F (the euro sign, typographic quotes, ...): each half
      // of 16 in words (the second written after the first).
      w += SixteenToUtf8(_mm256_castsi256_si128(x), c1Low, c1High, w);
      w += SixteenToUtf8(_mm256_extracti128_si256(x, 1), c1Low, c1High, w);
      i += 32;
      continue;
    }
    // Each byte in a 16-bit word: lead 0xC0 | b >> 6 (ASCII as it is) in
    // the low byte, trail 0x80 | (b & 0x3F) in the high one.
    const __m512i b = _mm512_cvtepu8_epi16(x);
    const __m512i lead =
        _mm512_mask_blend_epi16(nonAscii, b, _mm512_or_si512(leadTag, _mm512_srli_epi16(b, 6)));
    const __m512i trail = _mm512_or_si512(trailTags, _mm512_slli_epi16(_mm512_and_si512(b, low6), 8));
    const std::uint64_t keep = 0x5555555555555555u | _pdep_u64(nonAscii, 0xAAAAAAAAAAAAAAAAu);
    _mm512_storeu_si512(w, _mm512_maskz_compress_epi8(keep, _mm512_or_si512(lead, trail)));
    w += _mm_popcnt_u64(keep);
    i += 32;
  }
  out = w;
  return i;
}

__attribute__((target("ssse3,popcnt"))) std::size_t ToUtf8(const unsigned char* in, std::size_t n,
                                                           char*& out) {
  char* w = out;
  std::size_t i = 0;
  // Sixteen at a time, written as two parts of eight.
  for (; n - i >= 16; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const std::uint32_t nonAscii = MaskOf(x);
    if (nonAscii == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), x);
      w += 16;
      continue;
    }
    // Bytes 80 to 9F have characters of three bytes, or two that are not
    // computed: left to the caller. Those before the first such byte are
    // written, the block ends there.
    const std::uint32_t c1Bytes = C1BytesOf(x);
    const unsigned taken = c1Bytes != 0 ? static_cast<unsigned>(__builtin_ctz(c1Bytes)) : 16;
    if (taken == 0) break;
    const std::uint32_t high = nonAscii & FirstBits(taken);
    __m128i lead, trail;
    LeadsAndTrails(x, lead, trail);
    SpreadEight(_mm_unpacklo_epi8(lead, trail), high & 0xFF, taken, w);
    if (taken > 8) SpreadEight(_mm_unpackhi_epi8(lead, trail), high >> 8, taken - 8, w);
    if (taken < 16) {
      out = w;
      return i + taken;
    }
  }
  for (; n - i >= 8; i += 8) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i));
    const std::uint32_t nonAscii = MaskOf(x) & 0xFF;
    if (nonAscii == 0) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(w), x);
      w += 8;
      continue;
    }
    const std::uint32_t c1Bytes = C1BytesOf(x) & 0xFF;
    const unsigned taken = c1Bytes != 0 ? static_cast<unsigned>(__builtin_ctz(c1Bytes)) : 8;
    if (taken == 0) break;
    __m128i lead, trail;
    LeadsAndTrails(x, lead, trail);
    SpreadEight(_mm_unpacklo_epi8(lead, trail), nonAscii & FirstBits(taken), taken, w);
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
  const VectorUnit unit = VectorUnitHere();
  if (unit < VectorUnit::Ssse3) return 0;
  std::size_t done = 0;
  bool stopped = false;
  if (unit >= VectorUnit::Avx512) {
    done = FromUtf8Widest<true>(in, n, out, lastStart, stopped);
    if (stopped) return done;
  }
  if (unit >= VectorUnit::Avx2) {
    std::size_t rest = 0;
    const std::size_t more = FromUtf8Wide<true>(in + done, n - done, out, rest, stopped);
    if (more > 0) lastStart = done + rest;
    done += more;
    if (stopped) return done;
  }
  std::size_t rest = 0;
  const std::size_t more = FromUtf8(in + done, n - done, out, rest);
  if (more > 0) lastStart = done + rest;
  return done + more;
}

std::size_t Windows1252InUtf8(const unsigned char* in, std::size_t n) {
  const VectorUnit unit = VectorUnitHere();
  char* none = nullptr;
  std::size_t lastStart = 0;
  bool stopped = false;
  if (unit < VectorUnit::Avx2) return 0;
  std::size_t done = 0;
  if (unit >= VectorUnit::Avx512) {
    done = FromUtf8Widest<false>(in, n, none, lastStart, stopped);
    if (stopped) return done;
  }
  return done + FromUtf8Wide<false>(in + done, n - done, none, lastStart, stopped);
}

std::size_t Latin1ToUtf8(const unsigned char* in, std::size_t n, char*& out) {
  const VectorUnit unit = VectorUnitHere();
  if (unit < VectorUnit::Ssse3) return 0;
  std::size_t done = 0;
  if (unit >= VectorUnit::Avx512) {
    done = ToUtf8Widest(in, n, out);
  } else if (unit >= VectorUnit::Avx2) {
    done = ToUtf8Wide(in, n, out);
  }
  return done + ToUtf8(in + done, n - done, out);
}

#else  // no vector unit: the character-by-character loops do everything

std::size_t Latin1FromUtf8(const unsigned char*, std::size_t, char*&, std::size_t&) { return 0; }
std::size_t Windows1252InUtf8(const unsigned char*, std::size_t) { return 0; }
std::size_t Latin1ToUtf8(const unsigned char*, std::size_t, char*&) { return 0; }

#endif

}  // namespace vlmax::detail
