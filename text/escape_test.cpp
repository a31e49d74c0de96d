/*
 * Checks the escaping against a table of inputs and expected texts, and ShownEscaped against code
 * points on both sides of its answer. Each row runs through the UTF-8 overload, then through the
 * UTF-16 one if the input is well formed.
 */
#include "text/escape.h"

#include <gtest/gtest.h>

#include "text/unicode.h"

namespace vlmax {
namespace {

TEST(EscapeForMessage, KeepsAMessageOnOneLine) {
  const struct {
    std::string input, shown;
  } cases[] = {
      {"key.txt", "key.txt"},
      {"K\u00F6ln \u20AC \U0001F600 C:\\keys\\fox", "K\u00F6ln \u20AC \U0001F600 C:\\keys\\fox"},
      {"two\nlines\r\n\ttab", "two\\nlines\\r\\n\\ttab"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"a\u2028b\u2029c\u0085", "aU+2028bU+2029cU+0085"},
      {"\uFEFFbom \u200Bzero \u202Eright", "U+FEFFbom U+200Bzero U+202Eright"},
      {"bad \xFF\xC3(", "bad \\xff\\xc3("},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeForMessage(c.input), c.shown) << c.input;
    // The same from UTF-16, where the input can be held in it.
    if (FindMalformed(c.input) == std::string::npos) {
      EXPECT_EQ(EscapeForMessage(Utf8ToUtf16(c.input)), Utf8ToUtf16(c.shown)) << c.input;
    }
  }
  // A lone surrogate has no valid UTF-8 form, so this input is built directly in UTF-16.
  EXPECT_EQ(EscapeForMessage(std::u16string{u'f', char16_t{0xD800}, u'x'}), u"fU+D800x");
}

TEST(ShownEscaped, ControlsSeparatorsAndInvisibleFormatCharacters) {
  for (char32_t ch : {0x00u, 0x0Au, 0x1Fu, 0x7Fu, 0x80u, 0x9Fu, 0xADu, 0x200Bu, 0x200Fu, 0x2028u, 0x2029u,
                      0x202Eu, 0x2066u, 0xFEFFu, 0xE0001u}) {
    EXPECT_TRUE(ShownEscaped(ch)) << CodePointName(ch);
  }
  // U+0020 and U+00A0 directly follow the ranges ending at 1F and 9F, so a range reaching one too
  // far fails here.
  for (char32_t ch : {0x20u, 0x41u, 0xA0u, 0xE9u, 0x20ACu, 0x2192u, 0x0301u, 0x1F600u, 0x10FFFFu}) {
    EXPECT_FALSE(ShownEscaped(ch)) << CodePointName(ch);
  }
}

}  // namespace
}  // namespace vlmax
