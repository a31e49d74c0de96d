#include "desktop/qt/clipboard_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/unicode.h"

namespace vlmax {
namespace {

using Why = ClipboardUnreadable::Why;

// The text in UTF-16 bytes of that order, without a byte order mark.
std::string Bytes(std::u16string_view text, ByteOrder order) {
  std::string bytes;
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += order == ByteOrder::Big ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// The text read, its characters beyond ASCII by their code points; or
// "no text" for a refusal.
std::string Shown(const Result<UString, ClipboardUnreadable>& read) {
  if (!read) return read.error().why == Why::NoText ? "no text" : "another failure";
  std::string shown;
  for (std::size_t at = 0; at < read->size();) {
    const Decoded d = DecodeUtf16(*read, at);
    shown += d.character < 0x80 ? std::string(1, static_cast<char>(d.character))
                                : "<" + CodePointName(d.character) + ">";
    at += d.length;
  }
  return shown;
}

TEST(ClipboardBytes, Utf16ReadsInTheOrderThatGivesTheText) {
  constexpr auto Little = ByteOrder::Little, Big = ByteOrder::Big;
  const UString loneHigh = u"ab" + UString(1, char16_t{0xD800}) + u"c";
  struct Case {
    std::string bytes;
    std::optional<ByteOrder> unmarked;
    std::string read;
  };
  const Case cases[] = {
      // A byte order mark says the order, and is no part of the text.
      {"\xFF\xFE" + Bytes(u"Grüße €", Little), std::nullopt, "Gr<U+00FC><U+00DF>e <U+20AC>"},
      {"\xFE\xFF" + Bytes(u"Grüße €", Big), std::nullopt, "Gr<U+00FC><U+00DF>e <U+20AC>"},
      {"\xFE\xFF" + Bytes(u"Grüße", Big), Little, "Gr<U+00FC><U+00DF>e"},
      {"\xFF\xFE", std::nullopt, ""},
      {"", std::nullopt, ""},
      // Without one, the order in which the text decodes cleanly: "Grüße"
      // big-endian read the other way has a lone low surrogate (U+DF00).
      {Bytes(u"Grüße", Big), std::nullopt, "Gr<U+00FC><U+00DF>e"},
      {Bytes(u"Grüße", Little), std::nullopt, "Gr<U+00FC><U+00DF>e"},
      {Bytes(u"a😀", Little), std::nullopt, "a<U+1F600>"},
      // Clean both ways: the way with the line breaks and spaces, else
      // little-endian.
      {Bytes(u"Hi there\r\n", Big), std::nullopt, "Hi there\r\n"},
      {Bytes(u"Hi there\r\n", Little), std::nullopt, "Hi there\r\n"},
      {Bytes(u"日本", Little), std::nullopt, "<U+65E5><U+672C>"},
      // 16-bit units come in the order given, without a guess.
      {Bytes(u"Grüße", Big), Big, "Gr<U+00FC><U+00DF>e"},
      {Bytes(u"Grüße", Big), Little, "no text"},
      // A lone surrogate is refused whichever order it comes in, and so is
      // a byte left over.
      {"\xFF\xFE" + Bytes(loneHigh, Little), std::nullopt, "no text"},
      {"\xFE\xFF" + Bytes(loneHigh, Big), std::nullopt, "no text"},
      {Bytes(loneHigh, Little), Little, "no text"},
      {Bytes(loneHigh + loneHigh, Little) + Bytes(loneHigh, Big), std::nullopt, "no text"},
      {Bytes(u"ok", Little) + "k", std::nullopt, "no text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(TextFromUtf16(c.bytes, c.unmarked)), c.read) << testing::PrintToString(c.bytes);
  }
}

TEST(ClipboardBytes, Utf8IsTakenWholeOrRefusedWithItsPlace) {
  EXPECT_EQ(Shown(TextFromUtf8("Gr\xC3\xBC\xC3\x9F"
                               "e")),
            "Gr<U+00FC><U+00DF>e");
  const Result<UString, ClipboardUnreadable> broken = TextFromUtf8("ok\n\xC3(");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().why, Why::Malformed);
  EXPECT_EQ(broken.error().line, 2u);
  EXPECT_EQ(broken.error().column, 1u);
}

TEST(ClipboardBytes, Latin1IsOneCharacterForEachByte) {
  EXPECT_EQ(TextFromLatin1(std::string("Gr\xFC\xDF"
                                       "e\0\xFF",
                                       7)),
            UString(u"Grüße\0ÿ", 7));
}

}  // namespace
}  // namespace vlmax
