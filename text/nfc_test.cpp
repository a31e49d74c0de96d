// NFC as the platform gives it (ICU, NormalizeString or the browser's).
#include "text/nfc.h"

#include <gtest/gtest.h>

#include <utility>

namespace vlmax {
namespace {

TEST(NormalizeNfc, ComposesAndLeavesComposedTextAlone) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"e\u0301t\u00e9", u"\u00e9t\u00e9"},
      {u"A\u030A", u"\u00c5"},
      {u"\u212B", u"\u00c5"},              // a singleton: the Angstrom sign
      {u"o\u0308\u0304", u"\u022B"},       // two marks, one letter
      {u"a\u0323\u0302", u"\u1EAD"},       // marks in canonical order...
      {u"a\u0302\u0323", u"\u1EAD"},       // ...and in the other order
      {u"\u1100\u1161\u11A8", u"\uAC01"},  // Hangul by rule
      {u"\u00c7\u00e5 already composed", u"\u00c7\u00e5 already composed"},
      {u"q\u0301 \U0001F600", u"q\u0301 \U0001F600"},  // nothing to compose with
      {u"", u""},
      {std::u16string(u"nul\0inside", 10), std::u16string(u"nul\0inside", 10)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeNfc(in), out);
}

TEST(NormalizeNfc, LongTexts) {
  std::u16string decomposed, composed;
  for (int i = 0; i < 100'000; ++i) {
    decomposed += u"e\u0301 ";
    composed += u"\u00e9 ";
  }
  EXPECT_EQ(NormalizeNfc(decomposed), composed);
}

// Longer than one call of ICU's normalizer takes (text/nfc_icu.cpp): a
// letter and its marks still compose where a piece ends, and a run of marks
// with no boundary inside is not cut. Other platforms normalize in one call.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
TEST(NormalizeNfc, TextsLongerThanOnePiece) {
  const std::size_t units = (std::size_t{1} << 24) + 5;
  std::u16string decomposed, composed;
  decomposed.reserve(units + 8);
  while (decomposed.size() < units) {
    decomposed += u"e\u0301\u0323";  // composes into U+1EB9 U+0301
    composed += u"\u1EB9\u0301";
  }
  EXPECT_EQ(NormalizeNfc(decomposed), composed);
  const std::u16string marks = u"a" + std::u16string(units, u'\u0301');
  EXPECT_EQ(NormalizeNfc(marks), u"\u00E1" + std::u16string(units - 1, u'\u0301'));
}
#endif

}  // namespace
}  // namespace vlmax
