// The contrast of text colours and the colours of a window asked to be white.
#include "desktop/core/text_contrast.h"

#include <gtest/gtest.h>

namespace vlmax {
namespace {

// The table's ratios are rounded to two decimals. The greys cross the limit of 4.5 between two
// neighbouring values, 118 (4.54) and 119 (4.48), so even a small error in the luminance shows in
// these rows.
TEST(ContrastRatio, MatchesTheGuidelinesFigures) {
  const struct {
    Rgb a, b;
    double ratio;
  } cases[] = {
      {Black, White, 21.0},           {White, White, 1.0},
      {White, Black, 21.0},            // either may be the text
      {{118, 118, 118}, White, 4.54},  // #767676, the lightest grey that passes on white
      {{119, 119, 119}, White, 4.48},  // #777777 does not
      {{117, 117, 117}, White, 4.61},  // #757575, a little above the 4.5:1 that text needs
      {{120, 120, 120}, White, 4.42},  // #787878, a little below
      {{240, 240, 240}, White, 1.14}, {{0, 0, 255}, White, 8.59},
  };
  for (const auto& c : cases) {
    // The tolerance is half a unit of the second decimal, the rounding of the table's figures. The
    // channels are cast to int because a std::uint8_t would be streamed as a character.
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.005)
        << int(c.a.red) << "," << int(c.a.green) << "," << int(c.a.blue);
  }
}

// The rows go through the choice in order. With window text 240 the ratio on white is 1.14, so
// white is refused; base 45 is darker than window 53 under that same text, contrasts more with it
// and is taken. Where neither pair reaches 4.5, black on white is the result.
TEST(ColoursOnWhite, WhiteUnlessTheThemesTextWouldBeUnreadableOnIt) {
  const struct {
    const char* theme;
    ThemeColours colours;
    TextColours expected;
  } cases[] = {
      {"light", {{{239, 239, 239}, Black}, {White, Black}}, {White, Black}},
      {"light, grey text", {{{239, 239, 239}, {51, 51, 51}}, {White, {51, 51, 51}}}, {White, {51, 51, 51}}},
      {"light, the lightest readable text",
       {{{239, 239, 239}, {118, 118, 118}}, {White, Black}},
       {White, {118, 118, 118}}},
      {"light, text at 4.61:1 on white",
       {{{239, 239, 239}, {117, 117, 117}}, {White, Black}},
       {White, {117, 117, 117}}},
      {"light, text at 4.42:1 on white: the base pair",
       {{{239, 239, 239}, {120, 120, 120}}, {White, {51, 51, 51}}},
       {White, {51, 51, 51}}},
      {"dark, the pair at 4.61:1",
       {{{117, 117, 117}, White}, {{117, 117, 117}, White}},
       {{117, 117, 117}, White}},
      {"dark, the pair at 4.42:1: black on white",
       {{{120, 120, 120}, White}, {{120, 120, 120}, White}},
       {White, Black}},
      {"dark: base and text contrast more",
       {{{53, 53, 53}, {240, 240, 240}}, {{45, 45, 45}, {240, 240, 240}}},
       {{45, 45, 45}, {240, 240, 240}}},
      {"dark: window and text contrast more",
       {{{20, 20, 20}, {240, 240, 240}}, {{60, 60, 60}, {240, 240, 240}}},
       {{20, 20, 20}, {240, 240, 240}}},
      {"high contrast, inverted", {{Black, White}, {Black, {255, 255, 0}}}, {Black, White}},
      {"no pair readable",
       {{{128, 128, 128}, {200, 200, 200}}, {{128, 128, 128}, {190, 190, 190}}},
       {White, Black}},
  };
  for (const auto& c : cases) {
    const TextColours got = ColoursOnWhite(c.colours);
    EXPECT_EQ(got, c.expected) << c.theme;
    // This check does not rest on the table: an expected pair that is itself below 4.5 fails here.
    EXPECT_GE(ContrastRatio(got.background, got.text), MinimumTextContrast) << c.theme;
  }
}

}  // namespace
}  // namespace vlmax
