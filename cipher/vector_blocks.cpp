#include "cipher/blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "cipher/cipher.h"
#include "cipher/vectors.h"

#if VLMAX_VECTORS
#include <immintrin.h>
#endif

namespace vlmax::detail {

KeyRuns::KeyRuns(std::string_view key)
    : key_(reinterpret_cast<const unsigned char*>(key.data())), length_(key.size()) {
  if (length_ < MaxRun) {
    // Room for any run of MaxRun from any position of the key.
    std::memcpy(repeated_, key_, length_);
    std::size_t filled = length_;
    while (filled < length_ + MaxRun) {
      const std::size_t more = std::min(filled, sizeof repeated_ - filled);
      std::memcpy(repeated_ + filled, repeated_, more);
      filled += more;
    }
  }
}

const unsigned char* KeyRuns::Run(std::size_t kp, std::size_t count) {
  if (kp + count <= length_) return key_ + kp;
  if (length_ < MaxRun) return repeated_ + kp;
  const std::size_t head = length_ - kp;  // count <= MaxRun <= length_: one wrap at most
  std::memcpy(joined_, key_ + kp, head);
  std::memcpy(joined_ + head, key_, count - head);
  return joined_;
}

#if VLMAX_VECTORS
namespace {

// The alphabets are runs of consecutive character codes, so a code can be
// computed: index n gives the lead 0xC0 + n / 24 and the trail 0xDF + n % 24.
// Everything below relies on it.
constexpr bool AlphabetsAreRuns() {
  for (std::size_t i = 0; i < LeadAlphabet.size(); ++i) {
    if (LeadAlphabet[i] != LeadAlphabet[0] + i) return false;
  }
  for (std::size_t j = 0; j < TrailAlphabet.size(); ++j) {
    if (TrailAlphabet[j] != TrailAlphabet[0] + j) return false;
  }
  return true;
}
static_assert(AlphabetsAreRuns() && LeadAlphabet[0] == 0xC0 && TrailAlphabet[0] == 0xDF &&
              TrailAlphabet.size() == 24);
static_assert(CodeThreshold == 0xBF, "a dropped character is one whose two top bits are not both set");

// Encoding, 40 plain characters (80 raw code characters, 96 characters of
// code text) at a time. First the codes of a block go into raw as 16-bit
// words (lead in the low byte), then each 16 characters of code text are
// picked from the raw code with one shuffle and the blanks put in.
struct GroupMasks {
  alignas(16) unsigned char pick[3][16];
  alignas(16) unsigned char blank[3][16];
  std::size_t from[3];  // where in the raw code each 16 characters start
};

constexpr GroupMasks MakeGroupMasks() {
  GroupMasks g{};
  for (std::size_t h = 0; h < 3; ++h) {
    std::size_t o = 16 * h;
    while (o % 6 == 5) ++o;
    g.from[h] = o - o / 6;
    for (std::size_t b = 0; b < 16; ++b) {
      const std::size_t out = 16 * h + b;
      if (out % 6 == 5) {
        g.pick[h][b] = 0x80;  // zero, then the blank
        g.blank[h][b] = ' ';
      } else {
        g.pick[h][b] = static_cast<unsigned char>(out - out / 6 - g.from[h]);
        g.blank[h][b] = 0;
      }
    }
  }
  return g;
}
constexpr GroupMasks Groups = MakeGroupMasks();
static_assert(Groups.from[0] == 0 && Groups.from[1] == 14 && Groups.from[2] == 27);

__attribute__((target("avx2"))) inline __m256i CodesOf(__m256i index) {
  // lead + 256 * trail = 0xDFC0 + 256 * index - 6143 * (index / 24), with
  // index / 24 = (index * 2731) >> 16 exact for every index up to 510.
  const __m256i q = _mm256_mulhi_epu16(index, _mm256_set1_epi16(2731));
  return _mm256_add_epi16(
      _mm256_sub_epi16(_mm256_slli_epi16(index, 8), _mm256_mullo_epi16(q, _mm256_set1_epi16(6143))),
      _mm256_set1_epi16(static_cast<short>(0xDFC0)));
}

__attribute__((target("avx2"))) inline __m256i Load2(const unsigned char* high, const unsigned char* low) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) inline __m256i Both(const unsigned char (&low)[16],
                                                    const unsigned char (&high)[16]) {
  return Load2(high, low);
}

// The raw codes of count plain characters (a multiple of EncodeUnit, at
// most KeyRuns::MaxRun) with the key characters k: 2 * count characters
// at raw, lead and trail.
__attribute__((target("avx2"))) void RawCodes(const unsigned char* p, const unsigned char* k,
                                              std::size_t count, unsigned char* raw) {
  std::size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m256i index =
        _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j))),
                         _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k + j))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(raw + 2 * j), CodesOf(index));
  }
  if (j < count) {  // eight characters left
    const __m128i index =
        _mm_add_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + j))),
                      _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + j))));
    _mm_store_si128(reinterpret_cast<__m128i*>(raw + 2 * j),
                    _mm256_castsi256_si128(CodesOf(_mm256_castsi128_si256(index))));
  }
}

// Encodes count plain characters (a multiple of EncodeUnit, at most
// KeyRuns::MaxRun) with the key characters k into 12 * count / 5
// characters of code text at out.
__attribute__((target("avx2"))) void EncodeBlockAvx2(const unsigned char* p, const unsigned char* k,
                                                     std::size_t count, char* out) {
  alignas(32) unsigned char raw[2 * KeyRuns::MaxRun + 32];
  RawCodes(p, k, count, raw);

  const __m256i pick01 = Both(Groups.pick[0], Groups.pick[1]),
                blank01 = Both(Groups.blank[0], Groups.blank[1]);
  const __m256i pick20 = Both(Groups.pick[2], Groups.pick[0]),
                blank20 = Both(Groups.blank[2], Groups.blank[0]);
  const __m256i pick12 = Both(Groups.pick[1], Groups.pick[2]),
                blank12 = Both(Groups.blank[1], Groups.blank[2]);
  for (std::size_t u = 0; u < count; u += EncodeUnit) {
    const unsigned char* r = raw + 2 * u;  // 80 raw characters, 96 of code text
    const __m256i a = Load2(r + Groups.from[1], r + Groups.from[0]);
    const __m256i b = Load2(r + 40 + Groups.from[0], r + Groups.from[2]);
    const __m256i c = Load2(r + 40 + Groups.from[2], r + 40 + Groups.from[1]);
    char* o = out + u / EncodeUnit * 96;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                        _mm256_or_si256(_mm256_shuffle_epi8(a, pick01), blank01));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32),
                        _mm256_or_si256(_mm256_shuffle_epi8(b, pick20), blank20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64),
                        _mm256_or_si256(_mm256_shuffle_epi8(c, pick12), blank12));
  }
}

// The same in UTF-8: each raw code character c becomes C3 and c - 0x40
// (every code letter is at or above C0), and each group of five, ten
// bytes, is written with the blank behind it as one store of 16 bytes that
// the next group's store partly writes over. 22 * count / 5 bytes at out,
// and up to 5 behind them written over.
__attribute__((target("avx2"))) void EncodeBlockUtf8Avx2(const unsigned char* p, const unsigned char* k,
                                                         std::size_t count, char* out) {
  alignas(32) unsigned char raw[2 * KeyRuns::MaxRun + 32];
  alignas(32) unsigned char utf8[4 * KeyRuns::MaxRun + 32];
  RawCodes(p, k, count, raw);
  const __m256i lead = _mm256_set1_epi8(static_cast<char>(0xC3));
  const __m256i less = _mm256_set1_epi8(0x40);
  for (std::size_t j = 0; j < 2 * count; j += 32) {
    const __m256i c = _mm256_sub_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(raw + j)), less);
    const __m256i low = _mm256_unpacklo_epi8(lead, c);   // characters 0-7 and 16-23
    const __m256i high = _mm256_unpackhi_epi8(lead, c);  // characters 8-15 and 24-31
    _mm256_store_si256(reinterpret_cast<__m256i*>(utf8 + 2 * j), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(utf8 + 2 * j + 32),
                       _mm256_permute2x128_si256(low, high, 0x31));
  }
  const std::size_t groups = 2 * count / 5;
  for (std::size_t g = 0; g < groups; ++g) {
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8 + 10 * g));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 11 * g), _mm_insert_epi8(group, ' ', 10));
  }
}

// The same with AVX-512 (VBMI), a block of EncodeUnit at a time in
// registers: the codes of 40 plain characters (80 code characters) spread
// into UTF-8 (C3 and the character less 0x40 for each) as 160 bytes in
// three registers, from which each 64 bytes of code text are picked with
// one permute, the blanks put in.
struct Utf8Masks {
  alignas(64) unsigned char spread[2][64];  // code characters 0-31 or 32-63 to odd places
  alignas(64) unsigned char add[64];        // C3 at even places, -0x40 at odd ones
  alignas(64) unsigned char pick[3][64];    // each 64 bytes of code text from two of the three
  alignas(64) unsigned char blank[3][64];
  std::uint64_t data[3];  // where the picked bytes go
};

constexpr Utf8Masks MakeUtf8Masks() {
  Utf8Masks m{};
  for (std::size_t h = 0; h < 2; ++h) {
    for (std::size_t b = 0; b < 64; ++b)
      m.spread[h][b] = b % 2 == 1 ? static_cast<unsigned char>(32 * h + b / 2) : 0;
  }
  for (std::size_t b = 0; b < 64; ++b) m.add[b] = b % 2 == 0 ? 0xC3 : 0xC0;
  for (std::size_t c = 0; c < 3; ++c) {
    const std::size_t base = c == 2 ? 64 : 0;  // the first of the two registers
    for (std::size_t b = 0; b < 64; ++b) {
      const std::size_t o = 64 * c + b;
      if (o >= 176) continue;
      if (o % 11 == 10) {
        m.blank[c][b] = ' ';
      } else {
        m.pick[c][b] = static_cast<unsigned char>(o / 11 * 10 + o % 11 - base);
        m.data[c] |= std::uint64_t{1} << b;
      }
    }
  }
  return m;
}
constexpr Utf8Masks Utf8Blocks = MakeUtf8Masks();

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i CodesOf512(__m512i index) {
  const __m512i q = _mm512_mulhi_epu16(index, _mm512_set1_epi16(2731));
  return _mm512_add_epi16(
      _mm512_sub_epi16(_mm512_slli_epi16(index, 8), _mm512_mullo_epi16(q, _mm512_set1_epi16(6143))),
      _mm512_set1_epi16(static_cast<short>(0xDFC0)));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Load64(
    const unsigned char (&bytes)[64]) {
  return _mm512_load_si512(bytes);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void EncodeBlockUtf8Avx512(const unsigned char* p,
                                                                                  const unsigned char* k,
                                                                                  std::size_t count,
                                                                                  char* out) {
  const __m512i add = Load64(Utf8Blocks.add);
  const __m512i spread0 = Load64(Utf8Blocks.spread[0]), spread1 = Load64(Utf8Blocks.spread[1]);
  constexpr std::uint64_t Odd = 0xAAAAAAAAAAAAAAAAu;
  for (std::size_t u = 0; u < count; u += EncodeUnit, p += EncodeUnit, k += EncodeUnit, out += 176) {
    const __m512i first = CodesOf512(
        _mm512_add_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
                         _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(k)))));
    const __m512i last = CodesOf512(_mm512_add_epi16(
        _mm512_cvtepu8_epi16(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 32)))),
        _mm512_cvtepu8_epi16(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + 32))))));
    const __m512i utf8[3] = {_mm512_add_epi8(_mm512_maskz_permutexvar_epi8(Odd, spread0, first), add),
                             _mm512_add_epi8(_mm512_maskz_permutexvar_epi8(Odd, spread1, first), add),
                             _mm512_add_epi8(_mm512_maskz_permutexvar_epi8(Odd, spread0, last), add)};
    for (std::size_t c = 0; c < 3; ++c) {
      const __m512i picked = _mm512_maskz_permutex2var_epi8(Utf8Blocks.data[c], utf8[c == 2 ? 1 : 0],
                                                            Load64(Utf8Blocks.pick[c]), utf8[c == 2 ? 2 : 1]);
      _mm512_storeu_si512(out + 64 * c, _mm512_or_si512(picked, Load64(Utf8Blocks.blank[c])));
    }
  }
}

bool HaveWideBlocks() { return VectorUnitHere() >= VectorUnit::Avx512; }

// Decoding of code text laid out as the encoder writes it: from a group
// start with no code character pending, 96 characters hold 16 groups of five
// code characters, each followed by a character at or below CodeThreshold,
// so 40 pairs. Each 16 code characters are picked with two shuffles; a
// block that does not follow that layout, holds a character that belongs to
// neither alphabet in its place, or gives a value outside 0 to 255 is left
// to the character-by-character decoder, which finds out what it is.
struct PairMasks {
  alignas(16) unsigned char first[5][16];   // from the 16 characters at from[t]
  alignas(16) unsigned char second[5][16];  // from the 16 characters at from[t] + 4
  std::size_t from[5];
  alignas(32) unsigned char blanks[3][32];  // 0x80 where a dropped character stands
  alignas(32) unsigned char anyBlank[32];   // 0x80 where one of the three has one
};

constexpr PairMasks MakePairMasks() {
  PairMasks m{};
  for (std::size_t t = 0; t < 5; ++t) {
    const std::size_t c0 = 16 * t;
    m.from[t] = c0 + c0 / 5;
    for (std::size_t b = 0; b < 16; ++b) {
      const std::size_t at = (c0 + b) + (c0 + b) / 5 - m.from[t];
      m.first[t][b] = at < 16 ? static_cast<unsigned char>(at) : 0x80;
      m.second[t][b] = at < 16 ? 0x80 : static_cast<unsigned char>(at - 4);
    }
  }
  for (std::size_t i = 0; i < DecodeUnit; ++i) {
    m.blanks[i / 32][i % 32] = i % 6 == 5 ? 0x80 : 0;
    if (i % 6 == 5) m.anyBlank[i % 32] = 0x80;
  }
  return m;
}

constexpr PairMasks Pairs = MakePairMasks();
static_assert(Pairs.from[4] + 4 + 16 <= DecodeUnit, "every load stays inside the block");

// The dropped characters of the three 32 of a block stand at different
// places of a register (5, 3 and 1 modulo 6), so that two blends gather
// them into one.
constexpr bool BlanksApart() {
  for (std::size_t b = 0; b < 32; ++b) {
    int count = 0;
    for (std::size_t i = 0; i < 3; ++i) count += Pairs.blanks[i][b] != 0 ? 1 : 0;
    if (count > 1) return false;
  }
  return true;
}
static_assert(BlanksApart());

// Every dropped place must hold a character at or below the threshold (one
// whose two top bits are not both set): what is not, as the top bits of the
// places of blanks (anyBlank).
__attribute__((target("avx2"))) inline __m256i NotDropped(const unsigned char* c,
                                                          const __m256i (&blanks)[3]) {
  const __m256i x = _mm256_blendv_epi8(
      _mm256_blendv_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 32)), blanks[1]),
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 64)), blanks[2]);
  return _mm256_and_si256(x, _mm256_add_epi8(x, x));
}

// The values of 16 pairs of code characters (lead, trail) less their key
// characters, each 0 to 255 when the pair decodes. What is wrong shows in
// the high bytes of wrong: a value outside 0 to 255 (a lead outside its
// alphabet gives at least 23 * 24 - 255), or a trail outside its own.
__attribute__((target("avx2"))) inline __m256i ValuesOf(__m256i codes, const unsigned char* k,
                                                        __m256i& wrong) {
  const __m256i positions = _mm256_sub_epi8(codes, _mm256_set1_epi16(static_cast<short>(0xDFC0)));
  const __m256i value =
      _mm256_sub_epi16(_mm256_maddubs_epi16(positions, _mm256_set1_epi16(0x0118)),
                       _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k))));
  wrong = _mm256_or_si256(
      wrong,
      _mm256_or_si256(value, _mm256_subs_epu8(positions, _mm256_set1_epi16(static_cast<short>(0x17FF)))));
  return value;
}

// The masks of DecodeBlock, loaded once.
struct DecodeMasks {
  __m256i blanks[3];
  __m256i anyBlank, high;
  __m256i first01, second01, first23, second23;
  __m128i first4, second4;
};

// Decodes the block of DecodeUnit characters at c with the key characters
// of its 40 pairs at k into 40 characters at out, whatever the block holds;
// gives what is wrong with it: all zero when it follows the layout and
// decodes.
__attribute__((target("avx2"), always_inline)) inline __m256i DecodeBlock(const unsigned char* c,
                                                                          const unsigned char* k, char* out,
                                                                          const DecodeMasks& m) {
  __m256i wrong = _mm256_setzero_si256();  // in the high bytes
  // Pairs 0 to 15 and 16 to 31 fill whole registers; 32 to 39 half of one.
  const __m256i codes01 =
      _mm256_or_si256(_mm256_shuffle_epi8(Load2(c + Pairs.from[1], c + Pairs.from[0]), m.first01),
                      _mm256_shuffle_epi8(Load2(c + Pairs.from[1] + 4, c + Pairs.from[0] + 4), m.second01));
  const __m256i codes23 =
      _mm256_or_si256(_mm256_shuffle_epi8(Load2(c + Pairs.from[3], c + Pairs.from[2]), m.first23),
                      _mm256_shuffle_epi8(Load2(c + Pairs.from[3] + 4, c + Pairs.from[2] + 4), m.second23));
  const __m128i codes4 = _mm_or_si128(
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + Pairs.from[4])), m.first4),
      _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + Pairs.from[4] + 4)), m.second4));
  const __m256i value01 = ValuesOf(codes01, k, wrong);
  const __m256i value23 = ValuesOf(codes23, k + 16, wrong);
  const __m128i positions4 = _mm_sub_epi8(codes4, _mm_set1_epi16(static_cast<short>(0xDFC0)));
  const __m128i value4 =
      _mm_sub_epi16(_mm_maddubs_epi16(positions4, _mm_set1_epi16(0x0118)),
                    _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + 32))));
  const __m128i wrong4 =
      _mm_or_si128(_mm_subs_epu8(positions4, _mm_set1_epi16(static_cast<short>(0x17FF))), value4);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permute4x64_epi64(_mm256_packus_epi16(value01, value23), 0xD8));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 32), _mm_packus_epi16(value4, value4));
  return _mm256_or_si256(_mm256_and_si256(NotDropped(c, m.blanks), m.anyBlank),
                         _mm256_and_si256(_mm256_or_si256(wrong, _mm256_zextsi128_si256(wrong4)), m.high));
}

// How far ahead of the blocks being decoded the code text is asked for: with
// the processor's own prefetching alone the decoder waits on memory once
// the text is far larger than the cache.
constexpr std::size_t PrefetchAhead = 4096;

// Decodes as many whole blocks of DecodeUnit characters from c as follow
// the layout and decode, at most `blocks`; returns how many. k holds the key
// characters for 40 pairs per block. Two blocks a step, tested together:
// the 40 characters of a block that fails are written all the same, past
// the end of what is done, where the caller writes next. The block's code
// is written out in full, with every mask in a register: the compiler keeps
// loops over the parts of a block as loops, with the values of the pairs
// going through memory.
__attribute__((target("avx2"))) std::size_t DecodeBlocksAvx2(const unsigned char* c, std::size_t blocks,
                                                             const unsigned char* k, char* out) {
  DecodeMasks m;
  for (std::size_t i = 0; i < 3; ++i)
    m.blanks[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Pairs.blanks[i]));
  m.anyBlank = _mm256_load_si256(reinterpret_cast<const __m256i*>(Pairs.anyBlank));
  m.high = _mm256_set1_epi16(static_cast<short>(0xFF00));
  m.first01 = Both(Pairs.first[0], Pairs.first[1]);
  m.second01 = Both(Pairs.second[0], Pairs.second[1]);
  m.first23 = Both(Pairs.first[2], Pairs.first[3]);
  m.second23 = Both(Pairs.second[2], Pairs.second[3]);
  m.first4 = _mm_load_si128(reinterpret_cast<const __m128i*>(Pairs.first[4]));
  m.second4 = _mm_load_si128(reinterpret_cast<const __m128i*>(Pairs.second[4]));
  std::size_t done = 0;
  for (; done + 2 <= blocks; done += 2, c += 2 * DecodeUnit, k += 80, out += 80) {
    for (std::size_t line = 0; line < 2 * DecodeUnit; line += 64)
      _mm_prefetch(reinterpret_cast<const char*>(c) + PrefetchAhead + line, _MM_HINT_T0);
    const __m256i first = DecodeBlock(c, k, out, m);
    const __m256i second = DecodeBlock(c + DecodeUnit, k + 40, out + 40, m);
    const __m256i wrong = _mm256_or_si256(first, second);
    if (!_mm256_testz_si256(wrong, wrong)) return done + (_mm256_testz_si256(first, first) ? 1 : 0);
  }
  if (done < blocks) {
    const __m256i wrong = DecodeBlock(c, k, out, m);
    if (_mm256_testz_si256(wrong, wrong)) ++done;
  }
  return done;
}

}  // namespace

bool HaveBlocks() { return VectorUnitHere() >= VectorUnit::Avx2; }

std::size_t EncodeBlocks(const unsigned char* plain, std::size_t n, KeyRuns& keys, std::size_t& keyPosition,
                         char* out) {
  std::size_t done = 0;
  while (n - done >= EncodeUnit) {
    const std::size_t count = std::min(KeyRuns::MaxRun, (n - done) / EncodeUnit * EncodeUnit);
    EncodeBlockAvx2(plain + done, keys.Run(keyPosition, count), count, out + done / 5 * 12);
    keyPosition = keys.Advance(keyPosition, count);
    done += count;
  }
  return done;
}

std::size_t EncodeBlocksUtf8(const unsigned char* plain, std::size_t n, KeyRuns& keys,
                             std::size_t& keyPosition, char* out) {
  const bool wide = HaveWideBlocks();
  std::size_t done = 0;
  while (n - done >= EncodeUnit) {
    const std::size_t count = std::min(KeyRuns::MaxRun, (n - done) / EncodeUnit * EncodeUnit);
    if (wide) {
      EncodeBlockUtf8Avx512(plain + done, keys.Run(keyPosition, count), count, out + done / 5 * 22);
    } else {
      EncodeBlockUtf8Avx2(plain + done, keys.Run(keyPosition, count), count, out + done / 5 * 22);
    }
    keyPosition = keys.Advance(keyPosition, count);
    done += count;
  }
  return done;
}

std::size_t DecodeBlocks(const unsigned char* code, std::size_t n, KeyRuns& keys, std::size_t& keyPosition,
                         char* out) {
  std::size_t blocks = n / DecodeUnit;
  std::size_t done = 0;
  while (blocks > 0) {
    const std::size_t batch = std::min(blocks, KeyRuns::MaxRun / 40);
    const std::size_t decoded =
        DecodeBlocksAvx2(code + done * DecodeUnit, batch, keys.Run(keyPosition, 40 * batch), out + done * 40);
    keyPosition = keys.Advance(keyPosition, 40 * decoded);
    done += decoded;
    if (decoded < batch) break;
    blocks -= batch;
  }
  return done * DecodeUnit;
}

#else  // no vector unit: the character-by-character loops do everything

bool HaveBlocks() { return false; }

std::size_t EncodeBlocks(const unsigned char*, std::size_t, KeyRuns&, std::size_t&, char*) { return 0; }
std::size_t EncodeBlocksUtf8(const unsigned char*, std::size_t, KeyRuns&, std::size_t&, char*) { return 0; }

std::size_t DecodeBlocks(const unsigned char*, std::size_t, KeyRuns&, std::size_t&, char*) { return 0; }

#endif  // VLMAX_VECTORS

}  // namespace vlmax::detail
