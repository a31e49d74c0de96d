#include "text/convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/nfc.h"
#include "text/testing/reference_conversion.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

// The plain way, up to the first malformed sequence.
Result<Text, Unmappable> Reference(std::string_view utf8, OnUnmappable mode) {
  const std::size_t malformed = FindMalformed(utf8);
  return ReferenceConversion(Utf8ToUtf16(utf8.substr(0, malformed)), malformed != std::string::npos, mode);
}

// A refusal for a test's failure message: the character, and where.
std::string Shown(const Unmappable& where) {
  return "U+" + std::to_string(where.character) + (where.invalidEncoding ? " (malformed)" : "") + " at " +
         std::to_string(where.line) + ":" + std::to_string(where.column);
}

void ExpectSame(const Result<Text, Unmappable>& got, const Result<Text, Unmappable>& want,
                const std::string& context) {
  ASSERT_EQ(got.ok(), want.ok()) << context;
  if (got.ok()) {
    EXPECT_EQ(*got, *want) << context;
  } else {
    EXPECT_EQ(got.error(), want.error())
        << context << ": " << Shown(got.error()) << " instead of " << Shown(want.error());
  }
}

// The same from UTF-8 and from UTF-16.
Result<Text, Unmappable> Both(std::string_view utf8, OnUnmappable mode) {
  const Result<Text, Unmappable> from8 = UnicodeToText(utf8, mode);
  if (FindMalformed(utf8) == std::string::npos) {
    ExpectSame(UnicodeToText(Utf8ToUtf16(utf8), mode), from8, std::string(utf8));
  }
  return from8;
}

TEST(UnicodeToText, RefusesTheFirstCharacterWithoutAByteAtItsPlace) {
  struct Case {
    std::string input;
    char32_t character;
    std::size_t line, column;
    bool invalid = false;
  };
  const Case cases[] = {
      {"ab\u2192c", 0x2192, 1, 3},
      {"one\r\ntwo\r\nthr\u20ACe \u263A", 0x263A, 3, 7},
      {"x\ny\rz\U0001F600", 0x1F600, 3, 2},
      {"\u0101", 0x101, 1, 1},
      {"e\u0301\u2192", 0x2192, 1, 2},  // columns count the composed text
      {"e\u0301e\u0301 \u2192", 0x2192, 1, 4},
      {"x\ny o\u0308\u0304!", 0x022B, 2, 3},  // o with diaeresis and macron: no byte
      {"q\u0301", 0x0301, 1, 2},              // a mark with no letter to join
      {"\uFEFFtext", 0xFEFF, 1, 1},
      {"a\r\n\r\nb\n\u2192", 0x2192, 4, 1},            // CR LF is one line break
      {"\u2192 fine\nbad \xC3(", 0xFFFD, 2, 5, true},  // a broken input is refused first
      {"ok\xE2\x82", 0xFFFD, 1, 3, true},
      {"e\u0301\xFF", 0xFFFD, 1, 2, true},
  };
  for (const auto& c : cases) {
    for (auto mode : {OnUnmappable::Report, OnUnmappable::Drop}) {
      if (mode == OnUnmappable::Drop && !c.invalid) continue;
      const auto got = Both(c.input, mode);
      ASSERT_FALSE(got.ok()) << c.input;
      EXPECT_EQ(got.error(), (Unmappable{c.character, c.invalid, c.line, c.column})) << c.input;
    }
  }
}

TEST(UnicodeToText, LoneSurrogatesAreRefusedInEitherMode) {
  for (auto mode : {OnUnmappable::Report, OnUnmappable::Drop}) {
    const auto lone = UnicodeToText(std::u16string{u'f', u'o', char16_t{0xD83D}}, mode);
    ASSERT_FALSE(lone.ok());
    EXPECT_EQ(lone.error(), (Unmappable{0xFFFD, true, 1, 3}));
  }
}

TEST(UnicodeToText, DropLeavesOutWhatHasNoByte) {
  EXPECT_EQ(Both("\u00C0\u00E0\u03A9 b\u263A", OnUnmappable::Drop).value(), "\xC0\xE0 b");
  EXPECT_EQ(Both("\u2192 \u00C0", OnUnmappable::Drop).value(), " \xC0");
  EXPECT_FALSE(Both("\u2192 \xFF", OnUnmappable::Drop).ok());
}

TEST(UnicodeToText, ComposesWhatWindows1252HasComposed) {
  const struct {
    std::string input;
    Text text;
  } cases[] = {
      {"Ko\u0308ln, A\u030A, e\u0301te\u0301", "K\xF6ln, \xC5, \xE9t\xE9"},
      {"\u212B \u1FFD", "\xC5 \xB4"},  // singletons: Angstrom sign, Greek oxia
      {"VLMax \u00C7\u00E5\u00C8 ", "VLMax \xC7\xE5\xC8 "},
  };
  for (const auto& c : cases) {
    const auto got = Both(c.input, OnUnmappable::Report);
    ASSERT_TRUE(got.ok()) << c.input << ": " << Shown(got.error());
    EXPECT_EQ(*got, c.text) << c.input;
  }
}

// What lets a text skip normalization while it holds only characters of
// Windows-1252: each is its own normal form next to any other, and nothing
// before it joins it.
TEST(UnicodeToText, Windows1252CharactersAreNormalizationBoundaries) {
  std::u16string pairs;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      pairs += static_cast<char16_t>(ByteToUnicode(static_cast<unsigned char>(a)));
      pairs += static_cast<char16_t>(ByteToUnicode(static_cast<unsigned char>(b)));
    }
  }
  EXPECT_EQ(NormalizeNfc(pairs), pairs);
  const std::u16string before[] = {u"e\u0301", u"\u0301", u"\u0308\u0304", u"\u1100", u"\uAC00", u"\u0915",
                                   u"\u0B47",  u"\u0CC6", u"\u0DD9",       u"\u1025", u"\u1B05", u"o\u031B"};
  for (const auto& p : before) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::u16string c(1, static_cast<char16_t>(ByteToUnicode(static_cast<unsigned char>(b))));
      ASSERT_EQ(NormalizeNfc(p + c), NormalizeNfc(p) + c) << Utf16ToUtf8(p) << " " << b;
    }
  }
}

// Random mixtures of the pieces that matter, short and long (the long ones
// are normalized in several pieces), give what normalizing the whole text at
// once gives.
TEST(UnicodeToText, GivesWhatNormalizingTheWholeTextGives) {
  const std::vector<std::string> pieces = {
      "a", "e",      "o",      "\u0301", "\u0308", "\u0304", "\u0327", "\u00E9",     "\r",     "\n",
      " ", "\u20AC", "\u2192", "\u1100", "\u1161", "\u11A8", "\u212B", "\U0001F600", "\u0F73", "\u0344"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    const int length = round % 100 == 0 ? 6000 : 12;
    std::string input;
    for (int i = 0; i < length; ++i) input += pieces[pick(rng)];
    if (round % 7 == 0) input.insert(rng() % (input.size() + 1), "\xFF");
    for (auto mode : {OnUnmappable::Report, OnUnmappable::Drop}) {
      const auto want = Reference(input, mode);
      ExpectSame(UnicodeToText(input, mode), want, input.substr(0, 60));
      if (FindMalformed(input) == std::string::npos) {
        ExpectSame(UnicodeToText(Utf8ToUtf16(input), mode), want, input.substr(0, 60));
      }
    }
  }
}

}  // namespace
}  // namespace vlmax

namespace vlmax {
namespace {

// A lead byte followed by another lead byte, where a block of 16 ends:
// malformed, however the text is taken.
TEST(UnicodeToText, ALeadByteWithoutItsContinuationAtTheEndOfABlock) {
  constexpr char bytes[] = "Gr\xC3\xBC\0\0\0\0#\xC3\xA5\xC3\x88#\xC3\xC3\x89 xyz";
  const std::string input(bytes, sizeof bytes - 1);
  const Result<Text, Unmappable> got = UnicodeToText(input, OnUnmappable::Report);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), (Unmappable{0xFFFD, true, 1, 12}));
}

// In pieces cut where CutBefore allows, the same text and the same
// failures, at the places they have in the whole input.
TEST(Utf8Pieces, GiveWhatTheWholeInputGives) {
  const std::string letter =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC\r\nCafe\xCC\x81 VLMax \xC3\x87\xC3\xA5\xC3\x88\r";
  const std::string inputs[] = {
      letter + letter + letter,
      letter + "\n" + letter + "\xE2\x86\x92" + letter,    // an arrow on line 3
      letter + "\xE2\x86\x92" + letter + "\xFF" + letter,  // an arrow, then a malformed byte
  };
  for (const std::string& input : inputs) {
    for (OnUnmappable mode : {OnUnmappable::Report, OnUnmappable::Drop}) {
      for (std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{17}, input.size()}) {
        Utf8Pieces pieces(mode);
        Text all, piece;
        std::optional<Unmappable> failed;
        for (std::size_t at = 0; at < input.size() && !failed;) {
          std::size_t end = input.size();
          if (input.size() - at > step) {
            if (const std::size_t cut = Utf8Pieces::CutBefore(std::string_view(input).substr(at, step));
                cut > 0)
              end = at + cut;
          }
          if (auto done = pieces.Convert(std::string_view(input).substr(at, end - at), piece); !done) {
            failed = done.error();
          } else {
            all += piece;
          }
          at = end;
        }
        if (!failed) {
          if (auto end = pieces.Finish(); !end) failed = end.error();
        }
        const Result<Text, Unmappable> whole = UnicodeToText(input, mode);
        ASSERT_EQ(whole.ok(), !failed) << step;
        if (whole.ok()) {
          EXPECT_EQ(all, *whole) << step;
        } else {
          EXPECT_EQ(*failed, whole.error()) << step;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vlmax
