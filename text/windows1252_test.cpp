/*
 * Checks the byte mapping in both directions, the round trip of all 256 bytes through UTF-16 and
 * UTF-8, and the string-returning TextToUtf8 against a plain encoding loop.
 */
#include "text/windows1252.h"

#include <gtest/gtest.h>

#include "text/convert.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

TEST(Windows1252, AllBytesRoundTripThroughUnicode) {
  Text all;
  // The counter is an int because an unsigned char never reaches 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const auto utf16 = TextToUtf16(all);
  ASSERT_EQ(utf16.size(), 256u);
  const auto back16 = UnicodeToText(utf16, OnUnmappable::Report);
  ASSERT_TRUE(back16.ok());
  EXPECT_EQ(*back16, all);
  const auto back8 = UnicodeToText(TextToUtf8(all), OnUnmappable::Report);
  ASSERT_TRUE(back8.ok());
  EXPECT_EQ(*back8, all);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(UnicodeToByte(ByteToUnicode(byte)), byte) << b;
  }
}

TEST(Windows1252, WindowsCharactersAndUnassignedBytes) {
  struct Case {
    unsigned byte;
    char32_t unicode;
  };
  const Case cases[] = {
      {0x80, U'€'}, {0x8A, U'Š'}, {0x93, U'“'}, {0x96, U'–'}, {0x9F, U'Ÿ'},
      {0x81, 0x81}, {0x8D, 0x8D}, {0x8F, 0x8F}, {0x90, 0x90}, {0x9D, 0x9D},
      {0xA0, 0xA0}, {0xAD, 0xAD}, {0xE9, U'é'}, {0x00, 0},    {0x0D, U'\r'},
  };
  for (auto [byte, unicode] : cases) {
    EXPECT_EQ(ByteToUnicode(static_cast<unsigned char>(byte)), unicode) << byte;
    EXPECT_EQ(UnicodeToByte(unicode), static_cast<unsigned char>(byte)) << byte;
  }
  // C1 controls that Windows-1252 assigns to other characters have no byte.
  EXPECT_FALSE(UnicodeToByte(0x80).has_value());
  EXPECT_FALSE(UnicodeToByte(0x9F).has_value());
  // 0x2192 lies in a page of the reverse table (0x21) but its entry is 0, while 0x1F600 lies in no
  // page, so both ways to an empty result are taken.
  EXPECT_FALSE(UnicodeToByte(0x2192).has_value());
  EXPECT_FALSE(UnicodeToByte(0x1F600).has_value());
}

TEST(Windows1252, Utf8OutputIsOneCharacterPerByte) {
  Text all;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  }
  // Encoded one character at a time, so the expected text does not depend on the eight-byte
  // copying under test.
  std::string expected;
  for (char c : all) AppendUtf8(expected, ByteToUnicode(static_cast<unsigned char>(c)));
  EXPECT_EQ(TextToUtf8(all), expected);
  EXPECT_EQ(TextToUtf8(""), "");
  // 31 bytes: three steps of eight take the first 24, the last seven go singly, and 0x80 grows to
  // three bytes.
  EXPECT_EQ(TextToUtf8("plain ASCII, longer than eight\x80"), "plain ASCII, longer than eight\u20AC");
}

}  // namespace
}  // namespace vlmax
