#include "cipher/cipher.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VLMAX_NO_VECTORS)
#include <immintrin.h>
#define VLMAX_AVX2 1
#endif

namespace vlmax {
namespace {

// Position values of each byte: for a lead letter its position times 24, for a
// trail letter its position; kAbsent for every other byte. kAbsent is large
// enough that any sum holding it is far above 551 + 255, so a pair that is not
// a code can never yield a value from 0 to 255.
constexpr int kAbsent = 1 << 20;

struct PositionTables {
  std::array<int, 256> lead{};
  std::array<int, 256> trail{};
};

constexpr PositionTables MakePositionTables() {
  PositionTables t{};
  for (auto& v : t.lead) v = kAbsent;
  for (auto& v : t.trail) v = kAbsent;
  for (std::size_t i = 0; i < LeadAlphabet.size(); ++i) t.lead[LeadAlphabet[i]] = static_cast<int>(i * TrailAlphabet.size());
  for (std::size_t j = 0; j < TrailAlphabet.size(); ++j) t.trail[TrailAlphabet[j]] = static_cast<int>(j);
  return t;
}

constexpr PositionTables kPositions = MakePositionTables();

constexpr bool AlphabetsAreSound() {
  for (auto c : LeadAlphabet) {
    if (c <= CodeThreshold) return false;
    for (auto d : TrailAlphabet) {
      if (c == d || d <= CodeThreshold) return false;
    }
  }
  unsigned lowest = 255;
  for (auto c : LeadAlphabet) lowest = c < lowest ? c : lowest;
  for (auto c : TrailAlphabet) lowest = c < lowest ? c : lowest;
  return lowest == CodeThreshold + 1u;
}
static_assert(AlphabetsAreSound(), "the alphabets must be disjoint and lie above CodeThreshold");
static_assert(CodeCount == 552);

// The alphabets are runs of consecutive character codes, so a code can also
// be computed: index n gives the lead 0xC0 + n / 24 and the trail 0xDF + n % 24.
// The vector paths below rely on it.
constexpr bool AlphabetsAreRuns() {
  for (std::size_t i = 0; i < LeadAlphabet.size(); ++i) {
    if (LeadAlphabet[i] != LeadAlphabet[0] + i) return false;
  }
  for (std::size_t j = 0; j < TrailAlphabet.size(); ++j) {
    if (TrailAlphabet[j] != TrailAlphabet[0] + j) return false;
  }
  return true;
}
static_assert(AlphabetsAreRuns() && LeadAlphabet[0] == 0xC0 && TrailAlphabet[0] == 0xDF && TrailAlphabet.size() == 24);

#if VLMAX_AVX2

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Consecutive key characters for a run of plain characters (or pairs) that
// starts at key position kp, as one contiguous block: the key itself when
// the run does not pass its end, else the key repeated (short keys) or the
// two pieces copied together (long keys).
class KeyRuns {
 public:
  static constexpr std::size_t kMaxRun = 320;

  explicit KeyRuns(std::string_view key) : key_(reinterpret_cast<const unsigned char*>(key.data())), length_(key.size()) {
    if (length_ < kMaxRun) {
      // Room for any run of kMaxRun from any position of the key.
      std::memcpy(repeated_, key_, length_);
      std::size_t filled = length_;
      while (filled < length_ + kMaxRun) {
        const std::size_t more = std::min(filled, sizeof repeated_ - filled);
        std::memcpy(repeated_ + filled, repeated_, more);
        filled += more;
      }
    }
  }

  const unsigned char* Run(std::size_t kp, std::size_t count) {
    if (kp + count <= length_) return key_ + kp;
    if (length_ < kMaxRun) return repeated_ + kp;
    const std::size_t head = length_ - kp;  // count <= kMaxRun <= length_: one wrap at most
    std::memcpy(joined_, key_ + kp, head);
    std::memcpy(joined_ + head, key_, count - head);
    return joined_;
  }

  std::size_t Advance(std::size_t kp, std::size_t count) const { return (kp + count) % length_; }

 private:
  const unsigned char* key_;
  std::size_t length_;
  unsigned char repeated_[2 * kMaxRun];
  unsigned char joined_[kMaxRun];
};

// Encoding, 40 plain characters (80 raw code characters, 96 characters of
// code text) at a time. First the codes of a block go into raw as 16-bit
// words (lead in the low byte), then each 16 characters of code text are
// picked from the raw code with one shuffle and the blanks put in.
constexpr std::size_t kEncodeUnit = 40;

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
constexpr GroupMasks kGroups = MakeGroupMasks();
static_assert(kGroups.from[0] == 0 && kGroups.from[1] == 14 && kGroups.from[2] == 27);

__attribute__((target("avx2"))) inline __m256i CodesOf(__m256i index) {
  // lead + 256 * trail = 0xDFC0 + 256 * index - 6143 * (index / 24), with
  // index / 24 = (index * 2731) >> 16 exact for every index up to 510.
  const __m256i q = _mm256_mulhi_epu16(index, _mm256_set1_epi16(2731));
  return _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(index, 8), _mm256_mullo_epi16(q, _mm256_set1_epi16(6143))),
                          _mm256_set1_epi16(static_cast<short>(0xDFC0)));
}

__attribute__((target("avx2"))) inline __m256i Load2(const unsigned char* high, const unsigned char* low) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) inline __m256i Both(const unsigned char (&low)[16], const unsigned char (&high)[16]) {
  return Load2(high, low);
}

// Encodes count plain characters (a multiple of kEncodeUnit, at most
// KeyRuns::kMaxRun) with the key characters k into 12 * count / 5
// characters of code text at out.
__attribute__((target("avx2"))) void EncodeBlockAvx2(const unsigned char* p, const unsigned char* k, std::size_t count,
                                                      char* out) {
  alignas(32) unsigned char raw[2 * KeyRuns::kMaxRun + 32];
  std::size_t j = 0;
  for (; j + 16 <= count; j += 16) {
    const __m256i index = _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j))),
                                           _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k + j))));
    _mm256_store_si256(reinterpret_cast<__m256i*>(raw + 2 * j), CodesOf(index));
  }
  if (j < count) {  // eight characters left
    const __m128i index = _mm_add_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + j))),
                                        _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + j))));
    _mm_store_si128(reinterpret_cast<__m128i*>(raw + 2 * j), _mm256_castsi256_si128(CodesOf(_mm256_castsi128_si256(index))));
  }

  const __m256i pick01 = Both(kGroups.pick[0], kGroups.pick[1]), blank01 = Both(kGroups.blank[0], kGroups.blank[1]);
  const __m256i pick20 = Both(kGroups.pick[2], kGroups.pick[0]), blank20 = Both(kGroups.blank[2], kGroups.blank[0]);
  const __m256i pick12 = Both(kGroups.pick[1], kGroups.pick[2]), blank12 = Both(kGroups.blank[1], kGroups.blank[2]);
  for (std::size_t u = 0; u < count; u += kEncodeUnit) {
    const unsigned char* r = raw + 2 * u;  // 80 raw characters, 96 of code text
    const __m256i a = Load2(r + kGroups.from[1], r + kGroups.from[0]);
    const __m256i b = Load2(r + 40 + kGroups.from[0], r + kGroups.from[2]);
    const __m256i c = Load2(r + 40 + kGroups.from[2], r + 40 + kGroups.from[1]);
    char* o = out + u / kEncodeUnit * 96;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_or_si256(_mm256_shuffle_epi8(a, pick01), blank01));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), _mm256_or_si256(_mm256_shuffle_epi8(b, pick20), blank20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 64), _mm256_or_si256(_mm256_shuffle_epi8(c, pick12), blank12));
  }
}

// Decoding of code text laid out as the encoder writes it: from a group
// start with no code character pending, 96 characters hold 16 groups of five
// code characters, each followed by a character at or below CodeThreshold,
// so 40 pairs. Each 16 code characters are picked with two shuffles; a
// block that does not follow that layout, holds a character that belongs to
// neither alphabet in its place, or gives a value outside 0 to 255 is left
// to the character-by-character decoder, which finds out what it is.
constexpr std::size_t kDecodeUnit = 96;

struct PairMasks {
  alignas(16) unsigned char first[5][16];   // from the 16 characters at from[t]
  alignas(16) unsigned char second[5][16];  // from the 16 characters at from[t] + 4
  std::size_t from[5];
  alignas(32) unsigned char blanks[3][32];  // 0x80 where a dropped character stands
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
  for (std::size_t i = 0; i < kDecodeUnit; ++i) m.blanks[i / 32][i % 32] = i % 6 == 5 ? 0x80 : 0;
  return m;
}
constexpr PairMasks kPairs = MakePairMasks();
static_assert(kPairs.from[4] + 4 + 16 <= kDecodeUnit, "every load stays inside the block");

__attribute__((target("avx2"))) inline __m256i PickCodes(const unsigned char* c, std::size_t t) {
  const __m256i first = Load2(c + kPairs.from[t + 1], c + kPairs.from[t]);
  const __m256i second = Load2(c + kPairs.from[t + 1] + 4, c + kPairs.from[t] + 4);
  return _mm256_or_si256(_mm256_shuffle_epi8(first, Both(kPairs.first[t], kPairs.first[t + 1])),
                         _mm256_shuffle_epi8(second, Both(kPairs.second[t], kPairs.second[t + 1])));
}

// Decodes as many whole blocks of kDecodeUnit characters from c as follow
// the layout and decode, at most `blocks`; returns how many. k holds the key
// characters for 40 pairs per block.
__attribute__((target("avx2"))) std::size_t DecodeBlocksAvx2(const unsigned char* c, std::size_t blocks,
                                                              const unsigned char* k, char* out) {
  const __m256i bases = _mm256_set1_epi16(static_cast<short>(0xDFC0));  // lead, trail
  const __m256i limits = _mm256_set1_epi16(static_cast<short>(0x1716));  // 22, 23
  const __m256i weights = _mm256_set1_epi16(0x0118);                    // 24, 1
  const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
  std::size_t done = 0;
  for (; done < blocks; ++done, c += kDecodeUnit, k += 40, out += 40) {
    // Every dropped place must hold a character at or below the threshold
    // (one whose two top bits are not both set).
    __m256i wrong = _mm256_setzero_si256();
    for (std::size_t i = 0; i < 3; ++i) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 32 * i));
      wrong = _mm256_or_si256(wrong, _mm256_and_si256(_mm256_and_si256(x, _mm256_add_epi8(x, x)),
                                                      _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairs.blanks[i]))));
    }
    __m256i values[3];
    for (std::size_t t = 0; t < 3; ++t) {
      // Types 0/1 and 2/3 fill whole registers; type 4 fills the low half.
      __m256i codes;
      __m256i keys;
      if (t < 2) {
        codes = PickCodes(c, 2 * t);
        keys = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k + 16 * t)));
      } else {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + kPairs.from[4]));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + kPairs.from[4] + 4));
        codes = _mm256_castsi128_si256(
            _mm_or_si128(_mm_shuffle_epi8(first, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.first[4]))),
                         _mm_shuffle_epi8(second, _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.second[4])))));
        codes = _mm256_inserti128_si256(codes, _mm_set1_epi16(static_cast<short>(0xDFC0)), 1);
        keys = _mm256_castsi128_si256(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + 32))));
        keys = _mm256_inserti128_si256(keys, _mm_setzero_si128(), 1);
      }
      // Positions in the alphabets; anything outside them is caught here.
      const __m256i positions = _mm256_sub_epi8(codes, bases);
      wrong = _mm256_or_si256(wrong, _mm256_subs_epu8(positions, limits));
      const __m256i value = _mm256_sub_epi16(_mm256_maddubs_epi16(positions, weights), keys);
      wrong = _mm256_or_si256(wrong, _mm256_and_si256(value, high));
      values[t] = value;
    }
    if (!_mm256_testz_si256(wrong, wrong)) break;
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(values[0], values[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    const __m128i last = _mm_packus_epi16(_mm256_castsi256_si128(values[2]), _mm256_castsi256_si128(values[2]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 32), last);
  }
  return done;
}

#endif  // VLMAX_AVX2

}  // namespace

void BuildCodeTable(CodeTable& table) {
  std::size_t e = 0;
  for (std::size_t i = 0; i < LeadAlphabet.size(); ++i) {
    for (std::size_t j = 0; j < TrailAlphabet.size(); ++j) {
      table.entries_[e] = {static_cast<char>(LeadAlphabet[i]), static_cast<char>(TrailAlphabet[j])};
      ++e;
    }
  }
}

std::int16_t FindCode(std::string_view pair) {
  if (pair.size() != 2) return NoCode;
  const int n = kPositions.lead[CharCode(pair[0])] + kPositions.trail[CharCode(pair[1])];
  return n < static_cast<int>(CodeCount) ? static_cast<std::int16_t>(n) : NoCode;
}

std::int16_t FindCodeByScan(const CodeTable& table, std::string_view pair) {
  char wide[2] = {pair.empty() ? ' ' : pair[0], pair.size() >= 2 ? pair[1] : ' '};
  for (std::size_t n = 0; n < table.size(); ++n) {
    if (table[n][0] == wide[0] && table[n][1] == wide[1]) return static_cast<std::int16_t>(n);
  }
  return NoCode;
}

std::size_t CodeTextLength(std::size_t plainLength) {
  const std::size_t raw = 2 * plainLength;
  return CodeTag.size() + raw + (raw + 4) / 5;
}

Text EncodeMessage(const CodeTable& table, std::string_view plain, std::string_view key) {
  Text out;
  if (key.empty()) return out;  // never asked for: callers refuse an empty key first
  out.resize(CodeTextLength(plain.size()));
  char* w = out.data();
  std::memcpy(w, CodeTag.data(), CodeTag.size());
  w += CodeTag.size();

  const auto* p = reinterpret_cast<const unsigned char*>(plain.data());
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const std::size_t n = plain.size();
  const std::size_t keyLength = key.size();
  std::size_t kp = 0;  // KeyPosition - 1
  auto code = [&](std::size_t i) -> const CodeTable::Code& {
    const unsigned index = p[i] + unsigned{k[kp]};
    if (++kp == keyLength) kp = 0;
    return table[index];
  };

  std::size_t i = 0;
#if VLMAX_AVX2
  if (n >= kEncodeUnit && HasAvx2()) {
    KeyRuns keys(key);
    while (n - i >= kEncodeUnit) {
      const std::size_t count = std::min(KeyRuns::kMaxRun, (n - i) / kEncodeUnit * kEncodeUnit);
      EncodeBlockAvx2(p + i, keys.Run(kp, count), count, w);
      kp = keys.Advance(kp, count);
      i += count;
      w += count / 5 * 12;
    }
  }
#endif
  // Five plain characters make ten raw characters: two full groups.
  for (; i + 5 <= n; i += 5) {
    const auto& c1 = code(i);
    const auto& c2 = code(i + 1);
    const auto& c3 = code(i + 2);
    const auto& c4 = code(i + 3);
    const auto& c5 = code(i + 4);
    w[0] = c1[0]; w[1] = c1[1]; w[2] = c2[0]; w[3] = c2[1]; w[4] = c3[0]; w[5] = ' ';
    w[6] = c3[1]; w[7] = c4[0]; w[8] = c4[1]; w[9] = c5[0]; w[10] = c5[1]; w[11] = ' ';
    w += 12;
  }
  // The rest: up to eight raw characters, cut into groups of five.
  char raw[8];
  std::size_t rawLength = 0;
  for (; i < n; ++i) {
    const auto& c = code(i);
    raw[rawLength++] = c[0];
    raw[rawLength++] = c[1];
  }
  for (std::size_t q = 0; q < rawLength; ++q) {
    *w++ = raw[q];
    if (q % 5 == 4 || q + 1 == rawLength) *w++ = ' ';
  }
  return out;
}

DecodeResult DecodeMessage(std::string_view codeText, std::string_view key) {
  if (key.empty()) return DecodeFailure{};  // never asked for: callers refuse an empty key first
  Text plain;
  plain.resize(codeText.size() / 2);
  char* w = plain.data();

  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const std::size_t keyLength = key.size();
  std::size_t kp = 0;  // KeyPosition - 1

  const auto* c = reinterpret_cast<const unsigned char*>(codeText.data());
  const auto* end = c + codeText.size();
  int first = -1;  // the first character of the pair being read, once kept
#if VLMAX_AVX2
  // Where the encoder's layout may start: a code character right after a
  // dropped one, with no code character pending. After a try that fails,
  // the next one waits a block.
  const bool vectors = codeText.size() >= kDecodeUnit && HasAvx2();
  std::optional<KeyRuns> keys;
  const unsigned char* nextTry = c;
  bool afterDropped = true;
#endif
  for (; c != end; ++c) {
    const unsigned ch = *c;
#if VLMAX_AVX2
    if (vectors && first < 0 && afterDropped && ch > CodeThreshold && c >= nextTry &&
        static_cast<std::size_t>(end - c) >= kDecodeUnit) {
      if (!keys) keys.emplace(key);
      std::size_t blocks = static_cast<std::size_t>(end - c) / kDecodeUnit;
      std::size_t done = 0;
      while (blocks > 0) {
        const std::size_t batch = std::min(blocks, KeyRuns::kMaxRun / 40);
        const std::size_t decoded = DecodeBlocksAvx2(c, batch, keys->Run(kp, 40 * batch), w);
        c += decoded * kDecodeUnit;
        w += decoded * 40;
        kp = keys->Advance(kp, 40 * decoded);
        done += decoded;
        if (decoded < batch) break;
        blocks -= batch;
      }
      if (done == 0) nextTry = c + kDecodeUnit;
      if (c == end) break;
      if (done > 0) {
        --c;  // the loop steps on to the first character after the blocks
        continue;
      }
    }
    if (ch <= CodeThreshold) {
      afterDropped = true;
      continue;
    }
    afterDropped = false;
#else
    if (ch <= CodeThreshold) continue;
#endif
    if (first < 0) {
      first = static_cast<int>(ch);
      continue;
    }
    const int v = kPositions.lead[static_cast<unsigned>(first)] + kPositions.trail[ch] - static_cast<int>(k[kp]);
    if (static_cast<unsigned>(v) > 255u) return DecodeFailure{};
    *w++ = static_cast<char>(v);
    if (++kp == keyLength) kp = 0;
    first = -1;
  }
  // A lone last character is never a code: 552 minus any key character is
  // above 255.
  if (first >= 0) return DecodeFailure{};
  plain.resize(static_cast<std::size_t>(w - plain.data()));
  return plain;
}

}  // namespace vlmax
