#include "cli/unicode_input.h"

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <random>
#include <string>
#include <vector>

namespace vlmax::cli {
namespace {

QString FromUtf8KeepingBom(std::string_view utf8) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// The plain way: the whole input normalized, then the codec.
TextConversion Reference(std::string_view utf8, OnUnmappable mode) {
  const QString nfc = FromUtf8KeepingBom(utf8).normalized(QString::NormalizationForm_C);
  return Utf16ToText(std::u16string_view(reinterpret_cast<const char16_t*>(nfc.utf16()),
                                         static_cast<std::size_t>(nfc.size())),
                     mode);
}

// What lets a text of Windows-1252 characters skip normalization: each of
// them starts a segment and is its own normal form, alone and next to any
// other.
TEST(UnicodeInput, WindowsCharactersAreAlreadyNormalizedInAnyOrder) {
  std::vector<char32_t> all;
  for (unsigned b = 0; b < 256; ++b) all.push_back(ByteToUnicode(static_cast<unsigned char>(b)));
  for (char32_t c : all) {
    EXPECT_TRUE(StartsNormalizationSegment(c)) << CodePointName(c);
    const QString one = QString::fromUcs4(&c, 1);
    EXPECT_EQ(one.normalized(QString::NormalizationForm_C), one) << CodePointName(c);
  }
  for (char32_t a : all) {
    for (char32_t b : all) {
      const char32_t pair[] = {a, b};
      const QString text = QString::fromUcs4(pair, 2);
      ASSERT_EQ(text.normalized(QString::NormalizationForm_C), text) << CodePointName(a) << CodePointName(b);
    }
  }
}

TEST(UnicodeInput, SegmentStarts) {
  struct Case {
    char32_t ch;
    bool starts;
  };
  const Case cases[] = {
      {U'a', true},   {U'\n', true},  {0x00C5, true},  {0x03A9, true},  {0xAC00, true},  {0x1F600, true},
      {0x0301, false},  // combining acute accent
      {0x0F73, false},  // class 0, but decomposes into marks
      {0x1161, false},  // Hangul vowel: joins the consonant before it
      {0x11A8, false},  // Hangul final consonant
      {0x0CD5, false},  // class 0, yet second in a composition
  };
  for (auto [ch, starts] : cases) EXPECT_EQ(StartsNormalizationSegment(ch), starts) << CodePointName(ch);
}

TEST(UnicodeInput, GivesWhatNormalizingTheWholeInputGives) {
  const std::string cases[] = {
      "",
      "plain ASCII\r\nline two",
      "Gr\u00FC\u00DFe \u20AC \u0152uvre \u2013 \u201Cquoted\u201D",
      "Ko\u0308ln, A\u030A, e\u0301te\u0301",  // decomposed letters come together
      "\u212B \u2126",                          // singletons: Angstrom and Ohm signs
      "o\u0308\u0304 q\u0301",                  // no Windows-1252 byte after normalization
      "\uFEFFbom at the start",
      "\u1100\u1161\u11A8 and \u2192 arrows \U0001F600",
      "VLMax \u00C7\u00E5\u00C8\u00F3\u00C9 \u00EB\u00C8\u00F1\u00C9\u00E5 ",
  };
  for (const auto& input : cases) {
    for (auto mode : {OnUnmappable::Report, OnUnmappable::Drop}) {
      const InputText got = Utf8InputToText(input, mode);
      const TextConversion want = Reference(input, mode);
      EXPECT_EQ(got.text, want.text) << input;
      EXPECT_EQ(got.ok(), mode == OnUnmappable::Drop || want.ok()) << input;
      if (!got.ok() && want.unmappable) {
        EXPECT_EQ(got.problem->character, want.unmappable->character) << input;
        EXPECT_EQ(got.problem->line, want.unmappable->line) << input;
      }
    }
  }

  // Random mixtures of the pieces that matter.
  const std::vector<std::string> pieces = {"a",  "e", "o", "\u0301", "\u0308", "\u0304", "\u0327", "\u00E9",
                                           "\r", "\n", " ", "\u20AC", "\u2192", "\u1100", "\u1161", "\u11A8"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    for (int i = 0; i < 12; ++i) input += pieces[pick(rng)];
    const InputText got = Utf8InputToText(input, OnUnmappable::Drop);
    ASSERT_EQ(got.text, Reference(input, OnUnmappable::Drop).text) << input;
    const InputText reported = Utf8InputToText(input, OnUnmappable::Report);
    const TextConversion want = Reference(input, OnUnmappable::Report);
    ASSERT_EQ(reported.ok(), want.ok()) << input;
    ASSERT_EQ(reported.text, want.text) << input;
  }
}

// A character without a byte is reported where it stands in the input as
// given: its line, and the column where the character with its combining
// marks starts.
TEST(UnicodeInput, ReportsPlacesInTheInputAsGiven) {
  struct Case {
    std::string input;
    char32_t character;
    std::size_t line, column;
    bool invalid;
  };
  const Case cases[] = {
      {"ab\u2192c", 0x2192, 1, 3, false},
      {"one\r\ntwo\r\nthr\u20ACe \u263A", 0x263A, 3, 7, false},
      {"e\u0301e\u0301 \u2192", 0x2192, 1, 6, false},      // the decomposed letters count as given
      {"x\ny o\u0308\u0304!", 0x022B, 2, 3, false},        // o with diaeresis and macron: no byte
      {"q\u0301", 0x0301, 1, 2, false},                    // a mark with no letter to join
      {"\uFEFFtext", 0xFEFF, 1, 1, false},
      {"\u2192 fine\nbad \xC3(", 0xFFFD, 2, 5, true},       // invalid UTF-8 after a character without a byte
      {"ok\xE2\x82", 0xFFFD, 1, 3, true},
  };
  for (const auto& c : cases) {
    const InputText got = Utf8InputToText(c.input, OnUnmappable::Report);
    ASSERT_FALSE(got.ok()) << c.input;
    EXPECT_TRUE(got.text.empty());
    EXPECT_EQ(got.problem->character, c.character) << c.input;
    EXPECT_EQ(got.problem->line, c.line) << c.input;
    EXPECT_EQ(got.problem->column, c.column) << c.input;
    EXPECT_EQ(got.problem->invalidEncoding, c.invalid) << c.input;
  }
  // Dropping what has no byte never lets invalid UTF-8 through.
  EXPECT_FALSE(Utf8InputToText("\u2192 \xFF", OnUnmappable::Drop).ok());
  EXPECT_TRUE(Utf8InputToText("\u2192 \u00C0", OnUnmappable::Drop).ok());
}

// FirstInvalidUtf8 follows the codec, checked on every sequence of one to
// three bytes and on four-byte sequences around the limits.
TEST(UnicodeInput, FindsInvalidUtf8ByTheCodecsRules) {
  auto codecSaysValid = [](const std::string& s) {
    // The codec stops at the first character without a byte; step over those.
    std::size_t from = 0;
    while (from < s.size()) {
      const auto r = Utf8ToText(std::string_view(s).substr(from), OnUnmappable::Report);
      if (r.ok()) return true;
      if (r.unmappable->invalidEncoding) return false;
      from += r.unmappable->offset + Utf8Of(r.unmappable->character).size();
    }
    return true;
  };
  std::vector<std::string> inputs;
  for (unsigned a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (unsigned b = 0; b < 256; ++b) {
      inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
      if (a >= 0xE0 && a <= 0xF4) {
        for (unsigned c : {0x00u, 0x7Fu, 0x80u, 0xBFu, 0xC0u}) {
          inputs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
          inputs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), '\x80'});
        }
      }
    }
  }
  for (const auto& s : inputs) {
    ASSERT_EQ(!FirstInvalidUtf8(s).has_value(), codecSaysValid(s)) << testing::PrintToString(s);
  }
  EXPECT_EQ(FirstInvalidUtf8("abcdefghij\xC3\xA9xyz\xFF"), 15u);
  EXPECT_EQ(FirstInvalidUtf8("abcdefghijklmnop"), std::nullopt);
}

TEST(UnicodeInput, OutputIsTheCodecsUtf8) {
  Text all;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(TextToUtf8Output(all), TextToUtf8(all));
  EXPECT_EQ(TextToUtf8Output(""), "");
}

}  // namespace
}  // namespace vlmax::cli
