#include "cipher/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace vlmax {
namespace {

class CipherTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildCodeTable(table); }

  std::string Entry(std::size_t n) const { return {table[n][0], table[n][1]}; }
  static Text Encode(std::string_view plain, std::string_view key) { return EncodeMessage(plain, key); }

  CodeTable table;
};

std::string Chars(std::initializer_list<unsigned> codes) {
  std::string s;
  for (unsigned c : codes) s.push_back(static_cast<char>(c));
  return s;
}

Text Decoded(const Result<Text, DecodeFailure>& result) {
  EXPECT_TRUE(result.ok()) << "the decode failed";
  return result.ok() ? *result : Text{};
}

bool Failed(const Result<Text, DecodeFailure>& result) { return !result.ok(); }

Text RandomText(std::mt19937& rng, std::size_t length) {
  std::uniform_int_distribution<int> byte(0, 255);
  Text t(length, '\0');
  for (auto& c : t) c = static_cast<char>(byte(rng));
  return t;
}

// The format's constants are fixed for every copy of the program.
TEST(CodeFormat, AlphabetsAndThresholdAreTheFormatsOwn) {
  EXPECT_EQ(CodeThreshold, 191);
  EXPECT_EQ(LeadAlphabet.front(), 0xC0);
  EXPECT_EQ(LeadAlphabet.back(), 0xD6);
  EXPECT_EQ(TrailAlphabet.front(), 0xDF);
  EXPECT_EQ(TrailAlphabet.back(), 0xF6);
  std::set<unsigned> all(LeadAlphabet.begin(), LeadAlphabet.end());
  all.insert(TrailAlphabet.begin(), TrailAlphabet.end());
  EXPECT_EQ(all.size(), 47u);
  EXPECT_FALSE(all.contains(0xD7));  // ×
  EXPECT_FALSE(all.contains(0xF7));  // ÷
  for (unsigned c : all) {
    EXPECT_GE(c, 0xC0u);
    EXPECT_GT(c, unsigned{CodeThreshold});
  }
  EXPECT_EQ(CodeTag, "VLMax ");
}

TEST_F(CipherTest, TableEntriesFollowTheAlphabets) {
  struct Case {
    std::size_t n, lead, trail;
  };
  for (auto [n, lead, trail] : {Case{0, 0, 0}, Case{23, 0, 23}, Case{24, 1, 0}, Case{551, 22, 23}}) {
    EXPECT_EQ(Entry(n), Chars({LeadAlphabet[lead], TrailAlphabet[trail]})) << "entry " << n;
  }
  std::set<std::string> distinct;
  for (std::size_t n = 0; n < CodeCount; ++n) {
    distinct.insert(Entry(n));
    EXPECT_GT(CharCode(table[n][0]), CodeThreshold);
    EXPECT_GT(CharCode(table[n][1]), CodeThreshold);
  }
  EXPECT_EQ(distinct.size(), CodeCount);
}

TEST_F(CipherTest, FindCodeGivesTheScansResultForEveryPair) {
  for (unsigned a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(FindCode(one), NoCode);
    ASSERT_EQ(FindCodeByScan(table, one), NoCode);
    for (unsigned b = 0; b < 256; ++b) {
      const std::string pair = Chars({a, b});
      ASSERT_EQ(FindCode(pair), FindCodeByScan(table, pair)) << a << "," << b;
    }
  }
  for (std::size_t n = 0; n < CodeCount; ++n) EXPECT_EQ(FindCode(Entry(n)), static_cast<int>(n));
}

TEST_F(CipherTest, FindCodeRefusesWhatIsNoCode) {
  const std::string entry = Entry(100);
  const std::string cases[] = {
      std::string{entry[1], entry[0]},              // reversed
      Chars({LeadAlphabet[0], LeadAlphabet[5]}),    // two lead letters
      Chars({TrailAlphabet[3], TrailAlphabet[3]}),  // two trail letters
      std::string{entry[0], ' '},
      std::string{'\r', entry[1]},
      std::string{entry[0], '\n'},
  };
  for (const auto& pair : cases) EXPECT_EQ(FindCode(pair), NoCode);
}

TEST_F(CipherTest, CodeTextLengthsAndGrouping) {
  struct Case {
    std::size_t plain, codeText;
  };
  for (auto [plain, length] :
       {Case{0, 6}, Case{1, 9}, Case{2, 11}, Case{3, 14}, Case{5, 18}, Case{8, 26}, Case{10, 30}}) {
    const Text code = Encode(Text(plain, 'a'), "k");
    EXPECT_EQ(code.size(), length) << plain << " plain characters";
    EXPECT_EQ(CodeTextLength(plain), length);
    ASSERT_EQ(code.substr(0, 6), "VLMax ");
    EXPECT_EQ(code.back(), ' ');
    // Groups of five, each followed by one blank; the last may be shorter.
    const std::string groups = code.substr(6);
    std::size_t at = 0;
    while (at < groups.size()) {
      const auto blank = groups.find(' ', at);
      ASSERT_NE(blank, std::string::npos);
      const auto group = blank - at;
      EXPECT_TRUE(group == 5 || (blank + 1 == groups.size() && group >= 1 && group < 5));
      at = blank + 1;
    }
  }
}

TEST_F(CipherTest, EachCharacterUsesTheNextKeyCharacterInTurn) {
  // With a three-character key, plain characters 1, 4, 7 use key character 1.
  const Text key = Chars({1, 2, 3});
  const Text code = Encode("AAAAAAA", key);
  const Text raw = [&] {
    Text r;
    for (char c : code.substr(6))
      if (c != ' ') r.push_back(c);
    return r;
  }();
  ASSERT_EQ(raw.size(), 14u);
  for (std::size_t p = 0; p < 7; ++p) {
    EXPECT_EQ(raw.substr(2 * p, 2), Entry('A' + 1 + p % 3)) << "plain character " << p + 1;
  }
  // The same character gives the same code exactly where the key characters agree.
  EXPECT_EQ(raw.substr(0, 2), raw.substr(6, 2));
  EXPECT_NE(raw.substr(0, 2), raw.substr(2, 2));
  // A key longer than the message: only its first characters count.
  EXPECT_EQ(Encode("AB", "xy"), Encode("AB", "xyz and more"));
}

TEST_F(CipherTest, ExtremeCodesAndLineBreaks) {
  const Text top = Encode(Chars({255}), Chars({255}));
  EXPECT_EQ(top, "VLMax " + Entry(510) + " ");
  const Text zero = Encode(std::string(1, '\0'), std::string(1, '\0'));
  EXPECT_EQ(zero, "VLMax " + Entry(0) + " ");
  const Text code = Encode("a\r\nb", "key");
  EXPECT_EQ(code.find('\r'), std::string::npos);
  EXPECT_EQ(code.find('\n'), std::string::npos);
  // No encoder output ever holds entries 511 to 551.
  for (std::size_t n = 511; n < CodeCount; ++n) {
    EXPECT_TRUE(Failed(DecodeMessage("VLMax " + Entry(n), Chars({0})))) << n;
  }
}

TEST_F(CipherTest, DecodeIgnoresEverythingAtOrBelowTheThreshold) {
  const Text plain = "Meet me at noon.\r\nBring the map.";
  const Text key = "fox";
  const Text code = Encode(plain, key);
  struct Case {
    const char* what;
    Text codeText;
  };
  Text spread;  // line breaks and blanks inside every code
  for (char c : code) {
    spread.push_back(c);
    spread += "\r\n \x7f\xbf";
  }
  const Case cases[] = {
      {"as written", code},
      {"without the tag", code.substr(6)},
      {"inside a mail",
       "Hi Bob,\r\n\r\n" + code.substr(0, 20) + "\r\n" + code.substr(20) + "\r\n-- \r\nAlice"},
      {"every character apart", spread},
  };
  for (const auto& c : cases) EXPECT_EQ(Decoded(DecodeMessage(c.codeText, key)), plain) << c.what;
  // The tag alone, however it was trimmed or wrapped, is the empty message.
  for (const char* tagOnly : {"VLMax ", "VLMax", "Hi,\r\n> VLMax \r\n"}) {
    EXPECT_EQ(Decoded(DecodeMessage(tagOnly, key)), "") << tagOnly;
  }
  // A text with no code character and no tag is no code text at all.
  for (const char* nothing : {"", " ", "plain 7-bit text\r\n", "VLMa x", "vlmax", "\xbf\xa0"}) {
    const Result<Text, DecodeFailure> result = DecodeMessage(nothing, key);
    ASSERT_FALSE(result.ok()) << nothing;
    EXPECT_TRUE(result.error().noCodeText) << nothing;
  }
  // The tag split between two pieces still counts.
  MessageDecoder decoder(key);
  Text plainPart;
  ASSERT_TRUE(decoder.Decode("> VLM", plainPart).ok());
  ASSERT_TRUE(decoder.Decode("ax\r\n", plainPart).ok());
  EXPECT_TRUE(decoder.Finish().ok());
  // A code text that does not decode is not called "no code text".
  const Result<Text, DecodeFailure> odd = DecodeMessage(code.substr(0, code.size() - 2), key);
  ASSERT_FALSE(odd.ok());
  EXPECT_FALSE(odd.error().noCodeText);
}

TEST_F(CipherTest, DecodeFailsOnAnyLostOrAddedCodeCharacter) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const Text plain = RandomText(rng, 1 + rng() % 40);
    const Text key = RandomText(rng, 1 + rng() % 8);
    const Text code = Encode(plain, key);
    std::vector<std::size_t> codeChars;
    for (std::size_t i = 0; i < code.size(); ++i)
      if (CharCode(code[i]) > CodeThreshold) codeChars.push_back(i);
    const std::size_t at = codeChars[rng() % codeChars.size()];
    Text lost = code;
    lost.erase(at, 1);
    EXPECT_TRUE(Failed(DecodeMessage(lost, key)));
    Text added = code;
    added.insert(at, 1, static_cast<char>(LeadAlphabet[rng() % LeadAlphabet.size()]));
    EXPECT_TRUE(Failed(DecodeMessage(added, key)));
    // An extra character in front spoils the first pair whatever the key.
    EXPECT_TRUE(Failed(DecodeMessage(Chars({TrailAlphabet[0]}) + code, RandomText(rng, 3))));
  }
}

TEST_F(CipherTest, ValueZeroGivesCharacterZero) {
  const Text key = Chars({7});
  EXPECT_EQ(Decoded(DecodeMessage("VLMax " + Entry(7) + " ", key)), std::string(1, '\0'));
  EXPECT_TRUE(Failed(DecodeMessage("VLMax " + Entry(6) + " ", key)));  // 6 - 7 is below 0
}

TEST_F(CipherTest, RoundTripOnRandomTextsAndKeys) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 500; ++round) {
    const Text plain = RandomText(rng, rng() % 300);
    const Text key = RandomText(rng, 1 + rng() % 40);
    EXPECT_EQ(Decoded(DecodeMessage(Encode(plain, key), key)), plain);
  }
}

TEST_F(CipherTest, AWrongKeyFailsOrGivesATextThatReEncodesToTheSameCodes) {
  std::mt19937 rng(99);
  int failures = 0, texts = 0;
  for (int round = 0; round < 2000; ++round) {
    const Text plain = RandomText(rng, 1 + rng() % 30);
    const Text key = RandomText(rng, 1 + rng() % 6);
    // Wrong keys near the right one, so that some of them still decode.
    Text wrong = key;
    for (auto& c : wrong) c = static_cast<char>(CharCode(c) + rng() % 3);
    if (rng() % 4 == 0) wrong = RandomText(rng, 1 + rng() % 6);
    const Text code = Encode(plain, key);
    const Result<Text, DecodeFailure> result = DecodeMessage(code, wrong);
    if (Failed(result)) {
      ++failures;
      continue;
    }
    ++texts;
    EXPECT_EQ(Encode(*result, wrong), code);
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(texts, 0);
}

TEST_F(CipherTest, KeysThatAgreeAtEveryPairDecodeAlike) {
  const Text code = Encode("short", "abcde");
  EXPECT_EQ(Decoded(DecodeMessage(code, "abcde and beyond")), "short");
}

TEST_F(CipherTest, LongTextsBeyondSixteenBits) {
  std::mt19937 rng(5);
  const Text plain = RandomText(rng, 100'000);
  const Text key = RandomText(rng, 17);
  const Text code = Encode(plain, key);
  EXPECT_EQ(code.size(), CodeTextLength(plain.size()));
  EXPECT_EQ(Decoded(DecodeMessage(code, key)), plain);
}

// Pieces of any length, cut anywhere (inside a group, between the two
// characters of a code), give what the whole text gives in one piece, on both
// sides; long pieces take the vector paths where the machine has them.
TEST(StreamingCipher, PiecesGiveWhatTheWholeTextGives) {
  std::mt19937 rng(31);
  for (int round = 0; round < 300; ++round) {
    const Text plain = RandomText(rng, rng() % 2000);
    const Text key = RandomText(rng, 1 + rng() % (round % 2 ? 7 : 700));
    const std::size_t maxPiece = 1 + rng() % (round % 3 ? 9 : 500);

    const Text whole = EncodeMessage(plain, key);
    MessageEncoder encoder(key);
    Text pieces;
    for (std::size_t at = 0; at < plain.size();) {
      const std::size_t length = std::min<std::size_t>(rng() % (maxPiece + 1), plain.size() - at);
      encoder.Encode(std::string_view(plain).substr(at, length), pieces);
      at += length;
    }
    encoder.Finish(pieces);
    ASSERT_EQ(pieces, whole) << round;

    // The code text wrapped as mail may wrap it, decoded piece by piece.
    Text wrapped;
    for (std::size_t i = 0; i < whole.size(); ++i)
      wrapped += (i % 76 == 75 ? "\r\n" : "") + whole.substr(i, 1);
    MessageDecoder decoder(key);
    Text back;
    for (std::size_t at = 0; at < wrapped.size();) {
      const std::size_t length = std::min<std::size_t>(rng() % (maxPiece + 1), wrapped.size() - at);
      ASSERT_TRUE(decoder.Decode(std::string_view(wrapped).substr(at, length), back).ok()) << round;
      at += length;
    }
    ASSERT_TRUE(decoder.Finish().ok());
    ASSERT_EQ(back, plain) << round;
  }
}

TEST(StreamingCipher, ADecoderFailsWhereTheWholeTextFails) {
  const Text code = EncodeMessage("Hello", "fox");
  // A code character too many, split from its partner by the cut.
  MessageDecoder decoder("fox");
  Text plain = "kept";
  ASSERT_TRUE(decoder.Decode(code, plain).ok());
  ASSERT_TRUE(decoder.Decode("\xC0", plain).ok());
  EXPECT_FALSE(decoder.Finish().ok());
  // A pair that is no code: plain stays as it was before the call.
  MessageDecoder other("fox");
  Text before = "kept";
  EXPECT_FALSE(other.Decode("\xC0\xC0 " + code, before).ok());
  EXPECT_EQ(before, "kept");
  // Nothing at all is the tag alone.
  MessageEncoder empty("fox");
  Text tag;
  empty.Finish(tag);
  EXPECT_EQ(tag, CodeTag);
}

TEST_F(CipherTest, ArgumentsStayUnchanged) {
  const Text plain = "abc", key = "k";
  const Text code = Encode(plain, key);
  (void)DecodeMessage(code, key);
  EXPECT_EQ(plain, "abc");
  EXPECT_EQ(key, "k");
}

}  // namespace
}  // namespace vlmax
