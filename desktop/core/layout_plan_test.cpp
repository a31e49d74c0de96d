// The plans of the program's own windows, as every backend builds them.
#include "desktop/core/layout_plan.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vlmax {
namespace {

using enum ControlId;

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
  const struct {
    WindowId window;
    std::vector<ControlId> tabOrder;
  } cases[] = {
      {WindowId::Form1,
       {Text3, Command4, Command2, Text1, Option1, Option2, Text2, Command1, Command3}},
      {WindowId::Form2, {Command1, Command2}},  // Close at 1 before Next at 10
      {WindowId::Form3, {Command1, Command2}},  // Close at 0 before Back at 1
  };
  for (const auto& c : cases) {
    const WindowPlan& plan = PlanOf(c.window);
    EXPECT_EQ(plan.tabOrder, c.tabOrder) << NameOf(c.window);
    EXPECT_EQ(plan.firstFocus, c.tabOrder.front()) << NameOf(c.window);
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
    EXPECT_LT(plan.Find(c.front) - plan.frontToBack.data(),
              plan.Find(c.behind) - plan.frontToBack.data())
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

}  // namespace
}  // namespace vlmax
