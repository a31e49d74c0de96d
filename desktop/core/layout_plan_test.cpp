// The plans of the program's own windows, as every backend builds them.
#include "desktop/core/layout_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vlmax {
namespace {

using enum ControlId;

ControlLayout Placed(ControlId id, ControlKind kind, int left, int top, int width, int height, int tab) {
  ControlLayout c;
  c.id = id;
  c.name = std::string(NameOf(id));
  c.kind = kind;
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.tabPlace = tab;
  return c;
}

// A page of the tests' own, in the shape of the program's: a heading; a text
// below it whose box reaches 135 twips into the note under it; and Back and
// Close at the bottom, Close first in the tab order though the heading has
// the lowest tab place.
WindowLayout SmallPage(int width) {
  WindowLayout page;
  page.width = width;
  page.height = 1860;
  page.page = true;
  page.controls = {
      Placed(Label1, ControlKind::Label, 240, 240, 1935, 255, 0),
      Placed(Label2, ControlKind::Label, 240, 480, 3000, 615, 2),
      Placed(Label3, ControlKind::Label, 240, 960, 3000, 255, 3),
      Placed(Command2, ControlKind::Button, 1560, 1440, 975, 375, 4),
      Placed(Command1, ControlKind::Button, 2880, 1440, 975, 375, 1),
  };
  return page;
}

TEST(LayoutPlan, ControlsStandAtTheirPlacesInTheClientArea) {
  const struct {
    WindowId window;
    ControlId control;
    int left, top, width, height;
  } cases[] = {
      {WindowId::Form1, Text1, 0, 0, 8295, 3015},
      {WindowId::Form1, Frame1, 4920, 3360, 1935, 1455},
      // Inside the frame: its own place plus the frame's.
      {WindowId::Form1, Option1, 4920 + 120, 3360 + 360, 1695, 375},
      {WindowId::Form1, Option2, 4920 + 120, 3360 + 840, 1695, 375},
      {WindowId::Form2, Label10, 240, 3840, 6495, 855},
      {WindowId::Form3, Command1, 5880, 5280, 975, 375},
  };
  for (const auto& c : cases) {
    const ControlPlan* plan = PlanOf(c.window).Find(c.control);
    ASSERT_NE(plan, nullptr) << NameOf(c.control);
    EXPECT_EQ((std::vector<int>{plan->left, plan->top, plan->width, plan->height}),
              (std::vector<int>{c.left, c.top, c.width, c.height}))
        << NameOf(c.window) << " " << NameOf(c.control);
  }
  EXPECT_EQ(PlanOf(WindowId::Form1).frontToBack.size(), LayoutOf(WindowId::Form1).controls.size());
  EXPECT_EQ(PlanOf(WindowId::Form1).Find(Label10), nullptr);
}

TEST(LayoutPlan, TabOrderAndFirstFocusFollowTheTabPlaces) {
  const WindowLayout page = SmallPage(4000);
  const struct {
    WindowPlan plan;
    std::vector<ControlId> tabOrder;
  } cases[] = {
      {PlanOf(WindowId::Form1),
       {Text3, Command4, Command2, Text1, Option1, Option2, Text2, Command1, Command3}},
      {PlanOf(page), {Command1, Command2}},  // Close at 1 before Back at 4; the labels take no focus
  };
  for (const auto& c : cases) {
    const WindowPlan& plan = c.plan;
    EXPECT_EQ(plan.tabOrder, c.tabOrder);
    EXPECT_EQ(plan.firstFocus, c.tabOrder.front());
    // The controls that take the focus lie in front, in tab order.
    for (std::size_t i = 0; i < c.tabOrder.size(); ++i) {
      EXPECT_EQ(plan.frontToBack[i].layout->id, c.tabOrder[i]);
      EXPECT_TRUE(plan.frontToBack[i].takesFocus);
    }
  }
}

TEST(LayoutPlan, OverlappingControlsAreDrawnInTheirOrder) {
  const struct {
    WindowId window;
    ControlId front, behind;
  } cases[] = {
      {WindowId::Form1, Text3, Label2},   {WindowId::Form1, Text2, Label1},
      {WindowId::Form1, Option1, Frame1}, {WindowId::Form2, Label3, Label2},
      {WindowId::Form2, Label7, Label4},  {WindowId::Form2, Label10, Label9},
      {WindowId::Form3, Label8, Label7},
  };
  for (const auto& c : cases) {
    const WindowPlan& plan = PlanOf(c.window);
    EXPECT_LT(plan.Find(c.front) - plan.frontToBack.data(), plan.Find(c.behind) - plan.frontToBack.data())
        << NameOf(c.window) << ": " << NameOf(c.front) << " over " << NameOf(c.behind);
  }
}

TEST(LayoutPlan, AControlNamingWhatItsWindowLacksIsRefused) {
  WindowLayout layout = LayoutOf(WindowId::Form1);
  layout.controls[0].parent = Frame1;  // Text1 in a frame is possible ...
  EXPECT_NO_THROW(PlanOf(layout));
  layout.controls[0].parent = Command1;  // ... in a button not
  EXPECT_THROW(PlanOf(layout), std::invalid_argument);
  layout = LayoutOf(WindowId::Form2);
  layout.controls[0].buddy = Text1;
  EXPECT_THROW(PlanOf(layout), std::invalid_argument);
}

TEST(LayoutPlan, AFrameInAFrameAddsBothPlaces) {
  WindowLayout layout = LayoutOf(WindowId::Form1);
  ControlLayout outer;
  outer.id = Label10;  // any id the window does not use
  outer.kind = ControlKind::Frame;
  outer.left = 10;
  outer.top = 20;
  layout.controls.push_back(outer);
  for (ControlLayout& c : layout.controls) {
    if (c.id == Frame1) c.parent = Label10;
  }
  const WindowPlan plan = PlanOf(layout);
  EXPECT_EQ(plan.Find(Option1)->left, 10 + 4920 + 120);
  EXPECT_EQ(plan.Find(Option1)->top, 20 + 3360 + 360);
  // A frame that stands in itself is no place at all.
  layout.controls.back().parent = Frame1;
  EXPECT_THROW(PlanOf(layout), std::invalid_argument);
}

// The places and sizes of a plan's controls, by name, and its client area.
std::map<std::string, std::vector<int>> Places(const WindowPlan& plan) {
  std::map<std::string, std::vector<int>> places;
  for (const ControlPlan& c : plan.frontToBack) {
    places[std::string(NameOf(c.layout->id))] = {c.left, c.top, c.width, c.height};
  }
  places["client area"] = {plan.width, plan.height};
  return places;
}

// Every label's text needs one line of 13 pixels (the default face's) and
// has no word wider than the label, but the ones named need more.
LabelTexts Needing(std::map<ControlId, int> heights, std::map<ControlId, int> widestWords = {}) {
  return {[widestWords](const ControlPlan& label) {
            const auto found = widestWords.find(label.layout->id);
            return found != widestWords.end() ? found->second : label.width / 2;
          },
          [heights](const ControlPlan& label, int) {
            const auto found = heights.find(label.layout->id);
            return found != heights.end() ? found->second : 13 * 15;
          }};
}

TEST(FitLabels, TextsThatFitTheirBoxesMoveNothing) {
  for (WindowId window : AllWindows) {
    const WindowPlan& plan = PlanOf(window);
    EXPECT_EQ(Places(FitLabels(plan, Needing({}))), Places(plan)) << NameOf(window);
    // The boxes reach up to 135 twips into the ones below them; a text that
    // ends above that leaves everything in place.
    const LabelTexts shorter{[](const ControlPlan& c) { return c.width; },
                             [](const ControlPlan& c, int) { return c.height - 135; }};
    EXPECT_EQ(Places(FitLabels(plan, shorter)), Places(plan)) << NameOf(window);
  }
  EXPECT_EQ(PlanOf(WindowId::Form2).width, 7155);
  EXPECT_EQ(PlanOf(WindowId::Form2).height, 5700);
}

TEST(FitLabels, ALabelGrowsInPlaceWhileItsTextReachesNothing) {
  // Form2's heading, in a face that needs 300 twips: the next label starts
  // at 480.
  const WindowPlan& plan = PlanOf(WindowId::Form2);
  auto expected = Places(plan);
  expected["Label1"] = {120, 120, 1575, 300};
  EXPECT_EQ(Places(FitLabels(plan, Needing({{Label1, 300}}))), expected);
}

TEST(FitLabels, AGrownTextPushesWhatIsBelowItDownAndTheWindowGrows) {
  // The page's Label2 (top 480) with a text of 1400 twips runs into Label3
  // (top 960) and would be hidden behind it: Label3 and the buttons move
  // down by 920, and so does the window's bottom edge.
  const WindowLayout page = SmallPage(4000);
  const WindowPlan plan = PlanOf(page);
  auto expected = Places(plan);
  expected["Label2"] = {240, 480, 3000, 1400};
  expected["Label3"] = {240, 1880, 3000, 255};
  expected["Command2"] = {1560, 2360, 975, 375};
  expected["Command1"] = {2880, 2360, 975, 375};
  expected["client area"] = {4000, 2780};
  EXPECT_EQ(Places(FitLabels(plan, Needing({{Label2, 1400}}))), expected);

  // On Form1, "File Name" needing 300 twips reaches 60 into its box: the
  // rows from the box down move, the frame beside it and the option buttons
  // in it stay where they are, as does "View Instructions".
  const WindowPlan& form1 = PlanOf(WindowId::Form1);
  expected = Places(form1);
  expected["Label2"] = {2280, 3240, 975, 300};
  for (const char* moved : {"Text3", "Label1", "Command4", "Text2", "Command1", "Command2"}) {
    expected[moved][1] += 60;
  }
  expected["client area"] = {8295, 5310};
  EXPECT_EQ(Places(FitLabels(form1, Needing({{Label2, 300}}))), expected);
}

TEST(FitLabels, AWordWiderThanItsLabelWidensItAsFarAsThereIsRoom) {
  // Form2's heading "Instructions:" in a face that needs 2250 twips for it:
  // the label widens, nothing stands beside it. The height is that of the
  // text at the new width.
  const WindowPlan& form2 = PlanOf(WindowId::Form2);
  std::vector<int> widthsAsked;
  const LabelTexts texts{[](const ControlPlan& label) { return label.layout->id == Label1 ? 2250 : 0; },
                         [&](const ControlPlan& label, int width) {
                           if (label.layout->id == Label1) widthsAsked.push_back(width);
                           return 300;
                         }};
  EXPECT_EQ(Places(FitLabels(form2, texts))["Label1"], (std::vector<int>{120, 120, 2250, 300}));
  EXPECT_EQ(widthsAsked, std::vector<int>{2250});
  // A word wider than the window: as far as its right edge.
  EXPECT_EQ(FitLabels(form2, Needing({}, {{Label1, 9000}})).Find(Label1)->width, 7155 - 120);
  // On Form1 "File Name" widens up to the frame beside it, and no further.
  EXPECT_EQ(FitLabels(PlanOf(WindowId::Form1), Needing({}, {{Label2, 3000}})).Find(Label2)->width,
            4920 - 2280);
}

TEST(FitLabels, TextsPushOneAfterAnother) {
  // Form2's Label7 needs two lines and pushes Label5 (top 1440) down by 240,
  // to where its text ends; Label5 then needs 600 twips and pushes Label6,
  // which the first push had brought to 2160, by another 120.
  const WindowPlan& plan = PlanOf(WindowId::Form2);
  const WindowPlan fitted = FitLabels(plan, Needing({{Label7, 480}, {Label5, 600}}));
  EXPECT_EQ(fitted.Find(Label4)->top, 960);
  EXPECT_EQ(fitted.Find(Label7)->top, 1200);
  EXPECT_EQ(fitted.Find(Label5)->top, 1680);
  EXPECT_EQ(fitted.Find(Label6)->top, 2280);
  EXPECT_EQ(fitted.Find(Command1)->top, 5280 + 360);
  EXPECT_EQ(fitted.height, 5700 + 360);
}

TEST(FitLabels, ATextPastTheBottomEdgeMakesTheWindowTaller) {
  WindowLayout layout;
  layout.width = 3000;
  layout.height = 1000;
  ControlLayout label;
  label.id = Label1;
  label.kind = ControlKind::Label;
  label.top = 600;
  label.width = 3000;
  label.height = 255;
  layout.controls = {label};
  const WindowPlan fitted = FitLabels(PlanOf(layout), Needing({{Label1, 900}}));
  EXPECT_EQ(fitted.height, 1500);
  EXPECT_EQ(fitted.Find(Label1)->height, 900);
}

TEST(MatchPages, PagesThatGrewByDifferentAmountsKeepOneSizeAndTheirButtonsOnePlace) {
  // Two pages 15 twips apart in width, whose texts grow by different
  // amounts in another face, pushing what is below them down.
  const WindowLayout first = SmallPage(4000), second = SmallPage(4015);
  const WindowPlan firstPlan = PlanOf(first), secondPlan = PlanOf(second);
  WindowPlan pages[] = {FitLabels(firstPlan, Needing({{Label2, 800}})),
                        FitLabels(secondPlan, Needing({{Label2, 1230}}))};
  WindowPlan& form2 = pages[0];
  WindowPlan& form3 = pages[1];
  ASSERT_NE(form2.height, form3.height);
  auto expected2 = Places(form2), expected3 = Places(form3);
  MatchPages(pages);
  EXPECT_EQ(form2.width, 4000);
  EXPECT_EQ(form3.width, 4015);
  EXPECT_EQ(form2.height, form3.height);
  // Back, and both Close buttons, stand at one place, as far from the bottom
  // edge as in the layout; the labels stay where they were fitted.
  EXPECT_EQ(form2.Find(ControlId::Command2)->top, form3.Find(ControlId::Command2)->top);
  EXPECT_EQ(form2.Find(ControlId::Command1)->top, form3.Find(ControlId::Command1)->top);
  EXPECT_EQ(form2.height - form2.Find(ControlId::Command1)->top,
            firstPlan.height - firstPlan.Find(ControlId::Command1)->top);
  for (auto* places : {&expected2, &expected3}) {
    for (const char* moved : {"Command1", "Command2", "client area"}) places->erase(moved);
  }
  auto fitted2 = Places(form2), fitted3 = Places(form3);
  for (auto* places : {&fitted2, &fitted3}) {
    for (const char* moved : {"Command1", "Command2", "client area"}) places->erase(moved);
  }
  EXPECT_EQ(fitted2, expected2);
  EXPECT_EQ(fitted3, expected3);
}

// Every window of the list has its plan, and a name of its own.
TEST(LayoutPlan, EveryWindowHasItsPlanAndItsName) {
  std::set<std::string_view> names;
  for (WindowId window : AllWindows) {
    EXPECT_EQ(PlanOf(window).layout, &LayoutOf(window)) << NameOf(window);
    EXPECT_TRUE(names.insert(NameOf(window)).second) << NameOf(window);
  }
}

// Every page of the list opens with the focus on its Close button.
TEST(LayoutPlan, EveryPageOpensWithTheFocusOnItsCloseButton) {
  ASSERT_FALSE(InstructionPages().empty());
  for (WindowId page : InstructionPages()) {
    const WindowPlan& plan = PlanOf(page);
    ASSERT_TRUE(plan.firstFocus.has_value()) << NameOf(page);
    const ControlPlan* first = plan.Find(*plan.firstFocus);
    EXPECT_EQ(first->layout->pageButton, PageButton::Close) << NameOf(page);
  }
}

// Each page is fitted with every other page of the list and takes the height
// of the tallest; the main window is fitted alone.
TEST(FittedPlanOf, EveryPageTakesTheHeightOfTheTallest) {
  const LabelTexts texts = Needing({{Label7, 1230}});
  int tallest = 0;
  for (WindowId window : AllWindows) {
    if (LayoutOf(window).page) tallest = std::max(tallest, FitLabels(PlanOf(window), texts).height);
  }
  ASSERT_GT(tallest, PlanOf(WindowId::Form2).height);
  for (WindowId window : AllWindows) {
    const WindowPlan fitted = FittedPlanOf(window, texts);
    EXPECT_EQ(fitted.layout, &LayoutOf(window)) << NameOf(window);
    EXPECT_EQ(fitted.height, LayoutOf(window).page ? tallest : FitLabels(PlanOf(window), texts).height)
        << NameOf(window);
  }
}

// The texts that fit their labels as the layouts drew them.
LabelTexts FittingTexts() {
  return {[](const ControlPlan&) { return 0; }, [](const ControlPlan&, int) { return 0; }};
}

ScreenRect PixelsOf(int left, int top, int width, int height, int dpi) {
  return {PixelsAt(left, dpi), PixelsAt(top, dpi), PixelsAt(width, dpi), PixelsAt(height, dpi)};
}

// At every DPI each place and size is its own twips made pixels, from the
// client area and, inside a frame, from the frame's corner (each rounded on
// its own, so that the two round alike); the order of drawing and of the Tab
// key is the plan's. Where the platform draws no frame, the client area
// stands at the layout's place. Both editions.
TEST(FinishedPlanOf, EveryPlaceIsItsTwipsInPixels) {
  for (Edition edition : {Edition::Desktop, Edition::Web}) {
    for (int dpi : {96, 120, 144, 192}) {
      for (WindowId window : AllWindows) {
        PlatformTraits platform;
        platform.edition = edition;
        platform.dpi = dpi;
        const FinishedPlan finished = FinishedPlanOf(window, platform);
        const WindowPlan plan = FittedPlanOf(window, FittingTexts(), edition);
        const WindowLayout& layout = LayoutOf(window, edition);
        SCOPED_TRACE(std::string(NameOf(window)) + " at " + std::to_string(dpi));
        ASSERT_EQ(finished.layout, &layout);
        EXPECT_EQ(finished.dpi, dpi);
        EXPECT_EQ(finished.frame, PixelsOf(layout.left, layout.top, plan.width, plan.height, dpi));
        EXPECT_EQ(finished.width, PixelsAt(plan.width, dpi));
        EXPECT_EQ(finished.height, PixelsAt(plan.height, dpi));
        EXPECT_EQ(finished.tabOrder, plan.tabOrder);
        EXPECT_EQ(finished.firstFocus, plan.firstFocus);
        ASSERT_EQ(finished.frontToBack.size(), plan.frontToBack.size());
        for (std::size_t i = 0; i < plan.frontToBack.size(); ++i) {
          const ControlPlan& c = plan.frontToBack[i];
          const PlacedControl& placed = finished.frontToBack[i];
          ASSERT_EQ(placed.layout, c.layout);
          EXPECT_EQ(placed.takesFocus, c.takesFocus);
          EXPECT_EQ(placed.inClient, PixelsOf(c.left, c.top, c.width, c.height, dpi));
          const ControlPlan* frame = c.layout->parent ? plan.Find(*c.layout->parent) : nullptr;
          EXPECT_EQ(placed.inParent,
                    frame ? PixelsOf(c.left - frame->left, c.top - frame->top, c.width, c.height, dpi)
                          : placed.inClient);
        }
      }
    }
  }
  // Inside a frame the two differ.
  const FinishedPlan form1 = FinishedPlanOf(WindowId::Form1, {});
  const PlacedControl& option = *form1.Find(Option1);
  EXPECT_NE(option.inParent, option.inClient);
}

// A label that the platform measures taller than its layout grows to its
// text, in the platform's pixels; every page takes the height of the
// tallest, its buttons at one place.
TEST(FinishedPlanOf, LabelsGrowToTheirMeasuredTextsAndThePagesMatch) {
  const int dpi = 144;
  PlatformTraits platform;
  platform.dpi = dpi;
  platform.labels = {[](const ControlLayout&) { return 10; },
                     [](const ControlLayout& label, int) { return label.id == Label7 ? 200 : 19; }};
  const FinishedPlan form2 = FinishedPlanOf(WindowId::Form2, platform);
  const FinishedPlan form3 = FinishedPlanOf(WindowId::Form3, platform);
  PlatformTraits unmeasuredPlatform;
  unmeasuredPlatform.dpi = dpi;
  const FinishedPlan unmeasured = FinishedPlanOf(WindowId::Form2, unmeasuredPlatform);
  for (const FinishedPlan* page : {&form2, &form3}) {
    EXPECT_GE(page->Find(Label7)->inClient.height, 200);
    EXPECT_GT(page->height, unmeasured.height);
    EXPECT_EQ(page->height, form2.height);
    EXPECT_EQ(page->Find(Command1)->inClient, form2.Find(Command1)->inClient);
  }
  // Each label's text runs into nothing below it.
  for (const FinishedPlan* page : {&form2, &form3}) {
    const PlacedControl& label7 = *page->Find(Label7);
    for (const PlacedControl& c : page->frontToBack) {
      if (c.inClient.top > label7.inClient.top) {
        EXPECT_GE(c.inClient.top, label7.inClient.top + 200) << NameOf(c.layout->id);
      }
    }
  }
}

// The window's frame, around its client area, is moved into the work area
// the platform gives for where it lies; without one, or where the platform
// knows none, it stays.
TEST(FinishedPlanOf, TheFrameGoesIntoTheWorkArea) {
  const WindowLayout& layout = LayoutOf(WindowId::Form1);
  const int width = PixelsAt(layout.width, DesignDpi), height = PixelsAt(layout.height, DesignDpi);
  const ScreenRect framed{PixelsAt(layout.left, DesignDpi) - 4, PixelsAt(layout.top, DesignDpi) - 30,
                          width + 8, height + 34};
  const struct {
    std::optional<ScreenRect> area;  // nothing: the platform knows none
    ScreenRect frame;
  } cases[] = {
      {std::nullopt, framed},
      {ScreenRect{0, 0, 4000, 3000}, framed},
      {ScreenRect{0, 0, 400, 300}, {0, 0, framed.width, framed.height}},
  };
  for (const auto& c : cases) {
    PlatformTraits platform;
    platform.frameAround = [](const ScreenRect& client) {
      return ScreenRect{client.left - 4, client.top - 30, client.width + 8, client.height + 34};
    };
    std::optional<ScreenRect> asked;
    platform.workArea = [&](const ScreenRect& frame) {
      asked = frame;
      return c.area;
    };
    const FinishedPlan plan = FinishedPlanOf(WindowId::Form1, platform);
    EXPECT_EQ(asked, framed);
    EXPECT_EQ(plan.frame, c.frame);
    EXPECT_EQ(plan.width, width);
    EXPECT_EQ(plan.height, height);
  }
}

// Each platform's controls take '&' where they read access keys, doubled, and
// show every other caption as it is; a text box starts empty.
TEST(Captions, EachPlatformsControlsTakeTheirMarks) {
  using enum AccessKeyMarks;
  const UString caption = u"Save & Exit", doubled = u"Save && Exit";
  auto control = [&](ControlKind kind, std::optional<ControlId> buddy = std::nullopt) {
    ControlLayout made;
    made.kind = kind;
    made.caption = caption;
    made.buddy = buddy;
    return made;
  };
  const ControlLayout button = control(ControlKind::Button), option = control(ControlKind::OptionButton),
                      frame = control(ControlKind::Frame), label = control(ControlKind::Label),
                      boxLabel = control(ControlKind::Label, Text3), box = control(ControlKind::TextBox);
  const struct {
    const ControlLayout& control;
    UString none, buttonsAndFrames, andLabelsOfBoxes;
  } cases[] = {
      {button, caption, doubled, doubled},   {option, caption, doubled, doubled},
      {frame, caption, doubled, doubled},    {label, caption, caption, caption},
      {boxLabel, caption, caption, doubled}, {box, u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.control.kind)) + (c.control.buddy ? " naming a box" : ""));
    EXPECT_EQ(CaptionFor(c.control, None), c.none);
    EXPECT_EQ(CaptionFor(c.control, ButtonsAndFrames), c.buttonsAndFrames);
    EXPECT_EQ(CaptionFor(c.control, AndLabelsOfBoxes), c.andLabelsOfBoxes);
  }
}

TEST(Captions, EveryAmpersandShowsAsItself) {
  const struct {
    UString caption, escaped;
  } cases[] = {
      {u"Get Key", u"Get Key"},
      {u"", u""},
      {u"Save & Exit", u"Save && Exit"},
      {u"&&x&", u"&&&&x&&"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeAccessKeys(c.caption), c.escaped);
}

// A larger font lays the windows out at a higher DPI by its ratio; the
// design font, or one a hair larger or smaller, changes nothing.
TEST(LayoutDpi, GrowsWithTheFontAndNeverShrinks) {
  EXPECT_EQ(LayoutDpiFor(1.0), 96);
  EXPECT_EQ(LayoutDpiFor(1.005), 96);
  EXPECT_EQ(LayoutDpiFor(0.8), 96);
  EXPECT_EQ(LayoutDpiFor(1.25), 120);
  EXPECT_EQ(LayoutDpiFor(1.5), 144);
  EXPECT_EQ(LayoutDpiFor(2.0), 192);
  // At 144 DPI every length is half as large again, rounded as MulDiv rounds.
  EXPECT_EQ(PixelsAt(8295, 144), 830);
  EXPECT_EQ(PixelsAt(8295, DesignDpi), 553);
  EXPECT_EQ(PixelsAt(7, DesignDpi), 0);
  EXPECT_EQ(PixelsAt(8, DesignDpi), 1);
  EXPECT_GE(PixelsAt(TwipsAt(101, 140), 140), 101);
}

}  // namespace
}  // namespace vlmax
