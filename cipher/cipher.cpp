#include "cipher.h"

#include <cstring>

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

  // Five plain characters make ten raw characters: two full groups.
  std::size_t i = 0;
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
  for (; c != end; ++c) {
    const unsigned ch = *c;
    if (ch <= CodeThreshold) continue;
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
