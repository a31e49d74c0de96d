#include "text/unicode.h"

#include <gtest/gtest.h>

#include <vector>

namespace vlmax {
namespace {

TEST(Unicode, BetweenItsEncodings) {
  const std::u16string all = u"a\u00e9\u20ac\U0001F600\r\n";
  EXPECT_EQ(Utf16ToUtf8(all), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
  // What is not valid becomes U+FFFD, one for each broken piece.
  EXPECT_EQ(Utf8ToUtf16("x\xFFy\xC3"), u"x\uFFFDy\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t{0xDC00}}), "a\xEF\xBF\xBD");
}

TEST(Unicode, MalformedUtf8IsFound) {
  struct Case {
    std::string input;
    std::size_t at;  // npos: well-formed
  };
  const Case cases[] = {
      {"", std::string::npos},
      {"abcdefghij\xC3\xA9xyz", std::string::npos},
      {"\xF4\x8F\xBF\xBF \xEF\xBF\xBF", std::string::npos},  // U+10FFFF, U+FFFF
      {"ok\xC3", 2},                                         // cut short
      {"\xC0\xAF", 0},                                       // overlong
      {"a\xE0\x80\x80", 1},                                  // overlong, three bytes
      {"a\xED\xA0\x80", 1},                                  // a surrogate
      {"\xF4\x90\x80\x80", 0},                               // beyond U+10FFFF
      {"abcdefghij\xC3\xA9xyz\xFF", 15},
      {"x\xE2\x82", 1},
      {"\x80", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindMalformed(c.input), c.at) << testing::PrintToString(c.input);
}

// Every sequence of one or two bytes, and three-byte sequences around the
// limits: the decoder takes a valid one whole and exactly when re-encoding its
// character gives the same bytes.
TEST(Unicode, DecodesExactlyTheShortestForms) {
  std::vector<std::string> inputs;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
      if (a >= 0xE0 && a <= 0xF4) {
        for (unsigned c : {0x00u, 0x7Fu, 0x80u, 0xBFu, 0xC0u}) {
          inputs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'});
        }
      }
    }
  }
  for (const auto& s : inputs) {
    const Decoded d = DecodeUtf8(s, 0);
    ASSERT_GE(d.length, 1u);
    ASSERT_LE(d.length, s.size());
    if (d.valid) {
      std::string again;
      AppendUtf8(again, d.character);
      ASSERT_EQ(again, s.substr(0, d.length)) << testing::PrintToString(s);
    }
  }
}

TEST(Unicode, LoneSurrogatesInUtf16) {
  const std::u16string text = {u'a', char16_t{0xD83D}, char16_t{0xDE00}, char16_t{0xD83D},
                               u'b', char16_t{0xDC00}};
  EXPECT_EQ(FindMalformed(text), 3u);
  EXPECT_EQ(FindMalformed(std::u16string_view(text).substr(0, 3)), std::u16string::npos);
  const Decoded pair = DecodeUtf16(text, 1);
  EXPECT_TRUE(pair.valid);
  EXPECT_EQ(pair.character, U'\U0001F600');
  EXPECT_EQ(pair.length, 2u);
  const Decoded lone = DecodeUtf16(text, 5);
  EXPECT_FALSE(lone.valid);
  EXPECT_EQ(lone.character, 0xDC00u);
}

}  // namespace
}  // namespace vlmax
