/*
 * Checks the conversions between bytes, UTF-8 and UTF-16 in both directions, and what is reported
 * when a character has no byte or the input is broken. Calls without a mode are expected to stop
 * at the first such character and return empty text; one test asks for dropping instead.
 */
#include "cipher/text.h"

#include <gtest/gtest.h>

namespace vlmax {
namespace {

TEST(TextCodec, AllBytesRoundTripThroughUnicode) {
  Text all;
  // The counter is an int because an unsigned char would wrap to 0 after 255 and the loop would
  // never end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const auto utf16 = TextToUtf16(all);
  ASSERT_EQ(utf16.size(), 256u);
  auto back16 = Utf16ToText(utf16);
  ASSERT_TRUE(back16.ok());
  EXPECT_EQ(back16.text, all);
  auto back8 = Utf8ToText(TextToUtf8(all));
  ASSERT_TRUE(back8.ok());
  EXPECT_EQ(back8.text, all);
}

TEST(TextCodec, WindowsCharactersAndUnassignedBytes) {
  struct Case { unsigned byte; char32_t unicode; };
  // The second row holds the five unassigned bytes, which must map to themselves in both
  // directions.
  const Case cases[] = {
      {0x80, U'€'}, {0x8A, U'Š'}, {0x93, U'“'}, {0x96, U'–'}, {0x9F, U'Ÿ'},
      {0x81, 0x81}, {0x8D, 0x8D}, {0x8F, 0x8F}, {0x90, 0x90}, {0x9D, 0x9D},
      {0xA0, 0xA0}, {0xAD, 0xAD}, {0xE9, U'é'}, {0x00, 0}, {0x0D, U'\r'},
  };
  for (auto [byte, unicode] : cases) {
    EXPECT_EQ(ByteToUnicode(static_cast<unsigned char>(byte)), unicode) << byte;
    EXPECT_EQ(UnicodeToByte(unicode), static_cast<unsigned char>(byte)) << byte;
  }
  // C1 controls that Windows-1252 assigns to other characters have no byte.
  EXPECT_FALSE(UnicodeToByte(0x80).has_value());
  EXPECT_FALSE(UnicodeToByte(0x9F).has_value());
}

TEST(TextCodec, FirstUnmappableCharacterIsReportedWithItsPlace) {
  struct Case { std::u16string input; char32_t ch; std::size_t line, column; };
  // In the second case the euro sign has a byte and fills one column, which puts the last
  // character in column 7. The third mixes LF and a lone CR, and its surrogate pair starts in
  // column 2.
  const Case cases[] = {
      {u"ab→c", U'→', 1, 3},
      {u"one\r\ntwo\r\nth€ee ☺", U'☺', 3, 7},
      {u"x\ny\rz😀", U'😀', 3, 2},
      {u"\u0101", 0x101, 1, 1},
  };
  for (const auto& c : cases) {
    const auto result = Utf16ToText(c.input);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.text.empty());
    EXPECT_EQ(result.unmappable->character, c.ch);
    EXPECT_EQ(result.unmappable->line, c.line);
    EXPECT_EQ(result.unmappable->column, c.column);
  }
  EXPECT_EQ(DescribeUnmappable(*Utf16ToText(u"ab→c").unmappable), "'→' (U+2192) at line 1, column 3");
}

TEST(TextCodec, DropModeLeavesOutWhatHasNoByte) {
  // Two characters have no byte here; both are dropped, but only the first is reported.
  const auto result = Utf16ToText(u"ÀàΩ b☺", OnUnmappable::Drop);
  EXPECT_EQ(result.text, "\xC0\xE0 b");
  ASSERT_TRUE(result.unmappable);
  EXPECT_EQ(result.unmappable->character, U'Ω');
}

TEST(TextCodec, InvalidInputIsReportedNotReplaced) {
  // In order: a sequence cut off at the end, an overlong slash, an encoded surrogate, a byte that
  // starts nothing, and a three-byte character missing its last byte.
  for (std::string bad : {std::string("ok\xC3"), std::string("\xC0\xAF"), std::string("a\xED\xA0\x80"),
                          std::string("\xFF"), std::string("x\xE2\x82")}) {
    const auto result = Utf8ToText(bad);
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_TRUE(result.unmappable->invalidEncoding);
  }
  const auto lone = Utf16ToText(std::u16string(1, char16_t{0xD800}));
  ASSERT_FALSE(lone.ok());
  EXPECT_TRUE(lone.unmappable->invalidEncoding);
  EXPECT_EQ(Utf8ToText("line\nbad\xFF").unmappable->line, 2u);
}

TEST(TextCodec, UnicodeBetweenItsEncodings) {
  // The characters take one, two, three and four bytes in UTF-8, so each branch of the encoder
  // runs.
  const std::u16string all = u"a\u00e9\u20ac\U0001F600\r\n";
  EXPECT_EQ(Utf16ToUtf8(all), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
  // What is not valid becomes U+FFFD, one for each broken piece.
  EXPECT_EQ(Utf8ToUtf16("x\xFFy\xC3"), u"x\uFFFDy\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', char16_t{0xDC00}}), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vlmax
