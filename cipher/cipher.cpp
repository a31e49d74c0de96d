#include "cipher/cipher.h"

#include <algorithm>
#include <cstring>

namespace vlmax {
namespace {

// Position values of each byte: for a lead letter its position times 24, for a
// trail letter its position; Absent for every other byte. Absent is large
// enough that any sum holding it is far above 551 + 255, so a pair that is not
// a code can never yield a value from 0 to 255.
constexpr int Absent = 1 << 20;

struct PositionTables {
  std::array<int, 256> lead{};
  std::array<int, 256> trail{};
};

constexpr PositionTables MakePositionTables() {
  PositionTables t{};
  for (auto& v : t.lead) v = Absent;
  for (auto& v : t.trail) v = Absent;
  for (std::size_t i = 0; i < LeadAlphabet.size(); ++i)
    t.lead[LeadAlphabet[i]] = static_cast<int>(i * TrailAlphabet.size());
  for (std::size_t j = 0; j < TrailAlphabet.size(); ++j) t.trail[TrailAlphabet[j]] = static_cast<int>(j);
  return t;
}

constexpr PositionTables Positions = MakePositionTables();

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

using Code = std::array<char, 2>;

// Entry n of the code table, the way BuildCodeTable writes it.
constexpr std::array<Code, CodeCount> Codes = [] {
  std::array<Code, CodeCount> codes{};
  for (std::size_t n = 0; n < CodeCount; ++n) {
    codes[n] = {static_cast<char>(LeadAlphabet[n / TrailAlphabet.size()]),
                static_cast<char>(TrailAlphabet[n % TrailAlphabet.size()])};
  }
  return codes;
}();

// Sets out to size `most`, lets write fill it from its start (keeping what
// out held) and return how much it holds then. The new part is not cleared
// first where the library allows: the writing overwrites it anyway. Room
// grows at least twofold, so that many small pieces appended cost no more
// than one big one.
template <class Write>
void Overwrite(Text& out, std::size_t most, Write write) {
  if (out.capacity() < most) out.reserve(std::max(most, 2 * out.capacity()));
#if defined(__cpp_lib_string_resize_and_overwrite)
  out.resize_and_overwrite(most, [&](char* start, std::size_t) { return write(start); });
#else
  out.resize(most);
  out.resize(write(out.data()));
#endif
}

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
  const int n = Positions.lead[CharCode(pair[0])] + Positions.trail[CharCode(pair[1])];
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

// --- Encoder

MessageEncoder::MessageEncoder(std::string_view key) : key_(key) {}

void MessageEncoder::Encode(std::string_view plain, Text& out) {
  if (key_.empty()) return;  // never asked for: callers refuse an empty key first
  const std::size_t at = out.size();
  Overwrite(out, at + MostEncoded(plain.size()),
            [&](char* start) { return static_cast<std::size_t>(EncodeTo(plain, start + at) - start); });
}

char* MessageEncoder::EncodeTo(std::string_view plain, char* out) { return EncodeAs<false>(plain, out); }

char* MessageEncoder::EncodeToUtf8(std::string_view plain, char* out) { return EncodeAs<true>(plain, out); }

// Every code letter is at or above C0, so that its UTF-8 is C3 and the
// letter's code less 0x40.
static_assert(LeadAlphabet[0] >= 0xC0 && TrailAlphabet[0] >= 0xC0);

template <bool Utf8>
char* MessageEncoder::EncodeAs(std::string_view plain, char* w) {
  if (key_.empty()) return w;
  const std::size_t n = plain.size();
  if (!started_) {
    std::memcpy(w, CodeTag.data(), CodeTag.size());
    w += CodeTag.size();
    started_ = true;
  }

  // The state in locals: the compiler cannot know that the writes through w
  // leave the members alone.
  const auto* p = reinterpret_cast<const unsigned char*>(plain.data());
  const auto* k = reinterpret_cast<const unsigned char*>(key_.data());
  const std::size_t keyLength = key_.size();
  std::size_t kp = keyPosition_;
  std::size_t grouped = grouped_;
  auto code = [&](std::size_t i) -> const Code& {
    const unsigned index = p[i] + unsigned{k[kp]};
    if (++kp == keyLength) kp = 0;
    return Codes[index];
  };
  auto put = [&](char c) {
    if constexpr (Utf8) {
      w[0] = '\xC3';
      w[1] = static_cast<char>(CharCode(c) - 0x40);
      w += 2;
    } else {
      *w++ = c;
    }
    if (++grouped == 5) {
      *w++ = ' ';
      grouped = 0;
    }
  };

  std::size_t i = 0;
  // On to the start of a group (the codes of five plain characters fill two).
  for (; i < n && grouped != 0; ++i) {
    const Code& c = code(i);
    put(c[0]);
    put(c[1]);
  }
  if (grouped == 0 && n - i >= detail::EncodeUnit && detail::HaveBlocks()) {
    if (!keyRuns_) keyRuns_.emplace(key_);
    const std::size_t done = Utf8 ? detail::EncodeBlocksUtf8(p + i, n - i, *keyRuns_, kp, w)
                                  : detail::EncodeBlocks(p + i, n - i, *keyRuns_, kp, w);
    i += done;
    w += done / 5 * (Utf8 ? 22 : 12);
  }
  for (; !Utf8 && i + 5 <= n; i += 5) {
    const Code& c1 = code(i);
    const Code& c2 = code(i + 1);
    const Code& c3 = code(i + 2);
    const Code& c4 = code(i + 3);
    const Code& c5 = code(i + 4);
    w[0] = c1[0];
    w[1] = c1[1];
    w[2] = c2[0];
    w[3] = c2[1];
    w[4] = c3[0];
    w[5] = ' ';
    w[6] = c3[1];
    w[7] = c4[0];
    w[8] = c4[1];
    w[9] = c5[0];
    w[10] = c5[1];
    w[11] = ' ';
    w += 12;
  }
  for (; i < n; ++i) {
    const Code& c = code(i);
    put(c[0]);
    put(c[1]);
  }
  keyPosition_ = kp;
  grouped_ = grouped;
  return w;
}

void MessageEncoder::Finish(Text& out) {
  if (key_.empty()) return;
  if (!started_) {
    out.append(CodeTag);
    started_ = true;
  }
  if (grouped_ != 0) {
    out.push_back(' ');
    grouped_ = 0;
  }
}

Text EncodeMessage(std::string_view plain, std::string_view key) {
  Text out;
  out.reserve(CodeTextLength(plain.size()));
  MessageEncoder encoder(key);
  encoder.Encode(plain, out);
  encoder.Finish(out);
  return out;
}

// --- Decoder

MessageDecoder::MessageDecoder(std::string_view key) : key_(key) {}

Result<Done, DecodeFailure> MessageDecoder::Decode(std::string_view codeText, Text& plain) {
  if (key_.empty()) return Fail(DecodeFailure{});  // never asked for: callers refuse an empty key first
  const std::size_t at = plain.size();
  bool decoded = true;
  Overwrite(plain, at + MostDecoded(codeText.size()), [&](char* start) {
    const Result<char*, DecodeFailure> end = DecodeTo(codeText, start + at);
    decoded = end.ok();
    return decoded ? static_cast<std::size_t>(*end - start) : at;
  });
  if (!decoded) return Fail(DecodeFailure{});
  return Done{};
}

Result<char*, DecodeFailure> MessageDecoder::DecodeTo(std::string_view codeText, char* const out) {
  if (key_.empty()) return Fail(DecodeFailure{});
  if (!sawCode_) NoteCode(codeText);
  char* w = out;

  const auto* k = reinterpret_cast<const unsigned char*>(key_.data());
  const std::size_t keyLength = key_.size();
  std::size_t kp = keyPosition_;
  int pending = pending_;
  bool afterDropped = afterDropped_;

  const auto* c = reinterpret_cast<const unsigned char*>(codeText.data());
  const auto* const end = c + codeText.size();
  // Blocks in the encoder's layout start at a code character right after a
  // dropped one, with no code character pending. After a try that fails, the
  // next one waits a block.
  const bool blocks = codeText.size() >= detail::DecodeUnit && detail::HaveBlocks();
  const unsigned char* nextTry = c;
  while (c != end) {
    if (blocks && pending < 0 && afterDropped && c >= nextTry && *c > CodeThreshold &&
        static_cast<std::size_t>(end - c) >= detail::DecodeUnit) {
      if (!keyRuns_) keyRuns_.emplace(key_);
      const auto left = static_cast<std::size_t>(end - c);
      const std::size_t done = detail::DecodeBlocks(c, left, *keyRuns_, kp, w);
      c += done;
      w += done / detail::DecodeUnit * 40;
      // A block ends with a dropped character, so afterDropped still holds.
      if (done < left / detail::DecodeUnit * detail::DecodeUnit) nextTry = c + detail::DecodeUnit;
      if (done > 0) continue;
    }
    const unsigned ch = *c++;
    if (ch <= CodeThreshold) {
      afterDropped = true;
      continue;
    }
    afterDropped = false;
    if (pending < 0) {
      pending = static_cast<int>(ch);
      continue;
    }
    const int v =
        Positions.lead[static_cast<unsigned>(pending)] + Positions.trail[ch] - static_cast<int>(k[kp]);
    if (static_cast<unsigned>(v) > 255u) return Fail(DecodeFailure{});
    *w++ = static_cast<char>(v);
    if (++kp == keyLength) kp = 0;
    pending = -1;
  }
  keyPosition_ = kp;
  pending_ = pending;
  afterDropped_ = afterDropped;
  return w;
}

void MessageDecoder::NoteCode(std::string_view codeText) {
  // The tag's first letter occurs in it only once, so a mismatch can only
  // start a new match at that letter.
  constexpr std::string_view Tag = CodeTag.substr(0, 5);
  static_assert(Tag == "VLMax" && Tag.find('V', 1) == std::string_view::npos);
  for (char c : codeText) {
    if (CharCode(c) > CodeThreshold) {
      sawCode_ = true;
      return;
    }
    tagMatched_ = c == Tag[tagMatched_] ? tagMatched_ + 1 : c == Tag[0] ? 1 : 0;
    if (tagMatched_ == Tag.size()) {
      sawCode_ = true;
      return;
    }
  }
}

Result<Done, DecodeFailure> MessageDecoder::Finish() const {
  // A lone last character is never a code: 552 minus any key character is
  // above 255.
  if (pending_ >= 0) return Fail(DecodeFailure{});
  if (!sawCode_) return Fail(DecodeFailure{true});
  return Done{};
}

Result<Text, DecodeFailure> DecodeMessage(std::string_view codeText, std::string_view key) {
  Text plain;
  MessageDecoder decoder(key);
  if (!decoder.Decode(codeText, plain)) return Fail(DecodeFailure{});
  if (Result<Done, DecodeFailure> end = decoder.Finish(); !end) return Fail(end.error());
  return plain;
}

}  // namespace vlmax
