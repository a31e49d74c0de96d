// Where long lines are broken into screen lines.
#include "desktop/core/screen_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlmax {
namespace {

// Every character one unit wide, blanks included; 'm' stands for a mark
// that joins the character before it.
LineMeasure Units(std::u16string_view line, bool blanksHang = true) {
  LineMeasure measure;
  measure.advance = [](std::size_t, std::size_t) { return 1.0; };
  measure.joinsPrevious = [line](std::size_t at) { return line[at] == u'm'; };
  measure.blanksHang = blanksHang;
  return measure;
}

TEST(ScreenLineStarts, BreakWhereTheBoxWouldWrap) {
  const struct {
    const char* name;
    std::u16string line;
    double width;
    bool blanksHang;
    std::vector<std::size_t> starts;
  } cases[] = {
      {"fits", u"abc def", 7, true, {}},
      {"empty", u"", 3, true, {}},
      {"after the last blank that fits", u"abc def ghi", 5, true, {4, 8}},
      {"groups of a code text", u"VLMax abcde fghij klmno ", 12, true, {12}},
      {"a word longer than a screen line", u"abcdefgh", 3, true, {3, 6}},
      {"a blank may hang past the edge", u"abc  def", 3, true, {5}},
      {"a blank has to fit", u"abc  def", 3, false, {3, 5}},
      {"a surrogate pair stays whole", u"ab\U0001F600cd", 2, true, {2, 5}},
      {"a mark stays with its letter", u"abmcd", 2, true, {1, 3}},
      {"a mark after a surrogate pair", u"a\U0001F600mcd", 2, true, {1, 4}},
      {"every screen line holds a character", u"mmm", 1, true, {1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenLineStarts(c.line, c.width, Units(c.line, c.blanksHang)), c.starts) << c.name;
  }
}

TEST(ScreenLineStarts, EveryScreenLineFitsItsWidth) {
  // Letters of different widths in words shorter than a screen line: every
  // screen line fits (its trailing blank may hang) and ends after a word.
  std::u16string line;
  for (int i = 0; i < 500; ++i) line += (i % 7 == 6) ? u' ' : static_cast<char16_t>(u'a' + i % 5);
  LineMeasure measure;
  measure.advance = [&](std::size_t at, std::size_t) {
    return line[at] == u' ' ? 1.0 : 1.0 + (line[at] - u'a') * 0.5;
  };
  const double width = 40;
  std::vector<std::size_t> starts = ScreenLineStarts(line, width, measure);
  ASSERT_GT(starts.size(), 10u);
  starts.push_back(line.size());
  std::size_t from = 0;
  for (std::size_t start : starts) {
    double used = 0;
    for (std::size_t i = from; i < start; ++i) {
      if (line[i] != u' ') used += measure.advance(i, 1);
    }
    EXPECT_LE(used, width) << "the screen line from " << from;
    EXPECT_TRUE(start == line.size() || line[start - 1] == u' ') << "a word is cut at " << start;
    from = start;
  }
}

}  // namespace
}  // namespace vlmax
