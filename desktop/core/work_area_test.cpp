// Windows moved into the work area of their monitor.
#include "desktop/core/work_area.h"

#include <gtest/gtest.h>

namespace vlmax {
namespace {

TEST(WorkArea, AWindowThatDoesNotFitMovesTheLeastDistanceIn) {
  const ScreenRect screen{0, 0, 1024, 768};
  const struct {
    const char* name;
    ScreenRect frame, area, moved;
  } cases[] = {
      {"fits: stays", {215, 232, 561, 382}, screen, {215, 232, 561, 382}},
      {"fits exactly at the far corner", {463, 386, 561, 382}, screen, {463, 386, 561, 382}},
      // Form1 at 144 DPI on a 1024 x 768 screen.
      {"past the right and bottom edges", {314, 329, 846, 549}, screen, {178, 219, 846, 549}},
      {"past the top left", {-40, -10, 300, 200}, screen, {0, 0, 300, 200}},
      {"above a taskbar at the bottom", {100, 600, 300, 200}, {0, 0, 1024, 728}, {100, 528, 300, 200}},
      {"beside a taskbar at the left", {20, 100, 300, 200}, {60, 0, 964, 768}, {60, 100, 300, 200}},
      {"on a second monitor", {2000, 900, 400, 300}, {1024, 0, 1280, 1024}, {1904, 724, 400, 300}},
      {"taller than the area: the title bar shows", {10, 50, 300, 900}, screen, {10, 0, 300, 900}},
      {"wider than the area: the left edge shows", {50, 10, 1200, 300}, screen, {0, 10, 1200, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MoveInto(c.frame, c.area), c.moved);
  }
}

TEST(WorkArea, ANoticeIsAsWideAsItsTitleNeedsAndNoWiderThanTheWorkArea) {
  const struct {
    const char* name;
    int natural, titleBarNeeds, workArea, width;
  } cases[] = {
      // "There is no Key" under Wine: a 107-pixel box for a title that needs 150.
      {"a short prompt widens for its title", 107, 150, 1280, 150},
      {"a prompt wider than its title keeps its width", 400, 150, 1280, 400},
      // A 300-character file name.
      {"a prompt wider than the screen wraps at its width", 2752, 150, 1280, 1280},
      {"the work area wins over a long title", 107, 1400, 1280, 1280},
      {"exactly as wide as the work area", 1280, 150, 1280, 1280},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoticeWidth(c.natural, c.titleBarNeeds, c.workArea), c.width);
  }
  // "VelmiraMax" in 11 points bold: the title, a window menu and four
  // buttons of a line's height each, and a line's height of gaps.
  EXPECT_EQ(TitleBarNeeds(84, 18), 84 + 6 * 18);
}

}  // namespace
}  // namespace vlmax
