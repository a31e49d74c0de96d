/*
 * Turns a window's layout, in twips, into a plan that a backend can build from, in stages that
 * each work on the result before. PlanOf makes every place count from the client area and sorts
 * the controls; FitLabels grows labels and pushes down what lies below; MatchPages evens out the
 * instruction pages; FinishedPlanOf goes through all of it and makes pixels last. The plans point
 * into the layouts, so a layout has to outlive every plan made from it.
 */
#include "desktop/core/layout_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace vlmax {
namespace {

static_assert(static_cast<int>(ControlId::Label10) - static_cast<int>(ControlId::Label1) == 9,
              "the labels' ids stand in the order of their numbers");

// The number in a label's name: 10 for Label10.
int LabelNumber(ControlId label) { return static_cast<int>(label) - static_cast<int>(ControlId::Label1) + 1; }

bool TakesFocus(ControlKind kind) {
  return kind == ControlKind::TextBox || kind == ControlKind::Button || kind == ControlKind::OptionButton;
}

const ControlLayout* FindIn(const WindowLayout& layout, ControlId id) {
  for (const ControlLayout& c : layout.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Also called when the named control exists but is of the wrong kind, or when frames stand in one
// another in a loop.
[[noreturn]] void Refuse(const WindowLayout& layout, const ControlLayout& control, const char* what,
                         ControlId named) {
  throw std::invalid_argument(layout.name + ": " + control.name + " names " + what + " " +
                              std::string(NameOf(named)) + " that the window does not have");
}

}  // namespace

const ControlPlan* WindowPlan::Find(ControlId control) const {
  for (const ControlPlan& c : frontToBack) {
    if (c.layout->id == control) return &c;
  }
  return nullptr;
}

WindowPlan PlanOf(const WindowLayout& layout) {
  WindowPlan plan;
  plan.layout = &layout;
  plan.width = layout.width;
  plan.height = layout.height;
  for (const ControlLayout& c : layout.controls) {
    ControlPlan control{&c, c.left, c.top, c.width, c.height, TakesFocus(c.kind)};
    // Each frame it stands in, out to the window.
    std::size_t depth = 0;
    for (const ControlLayout* inner = &c; inner->parent;) {
      const ControlLayout* frame = FindIn(layout, *inner->parent);
      // A chain of different frames cannot be longer than the list of controls, so a larger depth
      // means a loop of frames; without this limit the walk would not end.
      if (!frame || frame->kind != ControlKind::Frame || ++depth > layout.controls.size()) {
        Refuse(layout, *inner, "a frame", *inner->parent);
      }
      control.left += frame->left;
      control.top += frame->top;
      inner = frame;
    }
    if (c.buddy) {
      const ControlLayout* box = FindIn(layout, *c.buddy);
      if (!box || box->kind != ControlKind::TextBox) Refuse(layout, c, "a box", *c.buddy);
    }
    plan.frontToBack.push_back(control);
  }

  // Pairs compare by the group first, then by the second number. Label numbers are negated to put
  // the higher one in front: Label10 gives (1, -10), which sorts before Label9's (1, -9).
  auto rank = [](const ControlPlan& p) {
    const ControlLayout& c = *p.layout;
    if (p.takesFocus) return std::pair(0, c.tabPlace);
    if (c.kind == ControlKind::Label) return std::pair(1, -LabelNumber(c.id));
    return std::pair(2, c.tabPlace);
  };
  std::stable_sort(plan.frontToBack.begin(), plan.frontToBack.end(),
                   [&](const ControlPlan& a, const ControlPlan& b) { return rank(a) < rank(b); });

  // Has to follow the sort, which left the focus controls in tab order. A window without any keeps
  // firstFocus empty.
  for (const ControlPlan& c : plan.frontToBack) {
    if (c.takesFocus) plan.tabOrder.push_back(c.layout->id);
  }
  if (!plan.tabOrder.empty()) plan.firstFocus = plan.tabOrder.front();
  return plan;
}

const WindowPlan& PlanOf(WindowId window) {
  // Built on the first call, and the references handed out stay good until the program exits. If a
  // layout is refused, the array stays unmade and the next call tries again.
  static const std::array<WindowPlan, WindowCount> plans = [] {
    std::array<WindowPlan, WindowCount> made;
    for (WindowId id : AllWindows) made[IndexOf(id)] = PlanOf(LayoutOf(id));
    return made;
  }();
  return plans[IndexOf(window)];
}

WindowPlan FitLabels(const WindowPlan& plan, const LabelTexts& texts) {
  WindowPlan fitted = plan;
  std::vector<ControlPlan>& controls = fitted.frontToBack;
  // What a control moves with: the outermost frame it stands in, or itself.
  // PlanOf has refused frames that stand in themselves.
  std::vector<std::size_t> mover(controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlPlan* c = &controls[i];
    while (c->layout->parent) c = fitted.Find(*c->layout->parent);
    // The subtraction needs c to point into controls itself, which is why the frames are looked up
    // in fitted and not in plan.
    mover[i] = static_cast<std::size_t>(c - controls.data());
  }
  auto rowsMeet = [](const ControlPlan& a, const ControlPlan& b) {
    return a.top < b.top + b.height && b.top < a.top + a.height;
  };
  auto columnsMeet = [](const ControlPlan& a, const ControlPlan& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width;
  };

  // From the top down. A move takes along everything below, so the labels
  // keep this order.
  std::vector<std::size_t> labels;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].layout->kind == ControlKind::Label) labels.push_back(i);
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [&](std::size_t a, std::size_t b) { return controls[a].top < controls[b].top; });

  std::vector<std::size_t> moving;
  for (std::size_t l : labels) {
    ControlPlan& label = controls[l];
    const int widest = texts.widestWord(label);
    if (widest > label.width) {
      // Room ends at the window's right edge or at the nearest control to the right in the same
      // rows. With left 100, width 500, a longest word of 900 and a neighbour at 800, room is 700
      // and so is the new width.
      int room = fitted.width - label.left;
      for (const ControlPlan& c : controls) {
        if (c.left >= label.left + label.width && rowsMeet(c, label)) {
          room = std::min(room, c.left - label.left);
        }
      }
      label.width = std::max(label.width, std::min(widest, room));
    }
    // Measured after the widening, since the width decides how the text wraps. textBottom follows
    // the text and not the label's box, so a label taller than its text pushes nothing.
    const int needed = texts.height(label, label.width);
    label.height = std::max(label.height, needed);
    const int textBottom = label.top + needed;

    std::optional<int> reached;  // the top of the first control the text runs into
    for (const ControlPlan& c : controls) {
      // The first test leaves out the label itself and whatever starts level with it or higher.
      if (c.top > label.top && columnsMeet(c, label) && c.top < textBottom &&
          (!reached || c.top < *reached)) {
        reached = c.top;
      }
    }
    if (reached) {
      // With textBottom at 700 and the first control reached at 500, by is 200. A control in a
      // frame is judged by its outermost frame's top, so a frame and its contents move together or
      // not at all.
      const int by = textBottom - *reached;
      moving.clear();
      for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[mover[i]].top >= *reached) moving.push_back(i);
      }
      for (std::size_t i : moving) controls[i].top += by;
      fitted.height += by;
    }
    // For a text that runs past the window's bottom with no control below it to push.
    fitted.height = std::max(fitted.height, textBottom);
  }
  return fitted;
}

void MatchPages(std::span<WindowPlan> pages) {
  int height = 0;
  for (const WindowPlan& page : pages) height = std::max(height, page.height);
  for (WindowPlan& page : pages) {
    // For pages 3000 and 3400 high, the first one's buttons move down by 400 and the second's by
    // 0, so buttons keep their distance from the bottom edge.
    const int lower = height - page.height;
    for (ControlPlan& c : page.frontToBack) {
      if (c.layout->kind == ControlKind::Button) c.top += lower;
    }
    page.height = height;
  }
}

WindowPlan FittedPlanOf(WindowId window, const LabelTexts& texts, Edition edition) {
  auto planOf = [edition](WindowId id) {
    return edition == Edition::Desktop ? PlanOf(id) : PlanOf(LayoutOf(id, edition));
  };
  if (!LayoutOf(window, edition).page) return FitLabels(planOf(window), texts);
  // All pages are fitted although one is returned, because the common height is known only after
  // the last.
  std::vector<WindowPlan> pages;
  std::size_t asked = 0;
  for (WindowId id : InstructionPages()) {
    if (id == window) asked = pages.size();
    pages.push_back(FitLabels(planOf(id), texts));
  }
  MatchPages(pages);
  return std::move(pages[asked]);
}

ControlId ControlOf(BoxId box) {
  switch (box) {
    case BoxId::Text1:
      return ControlId::Text1;
    case BoxId::Text2:
      return ControlId::Text2;
    case BoxId::Text3:
      return ControlId::Text3;
  }
  return ControlId::Text1;
}

ControlId ControlOf(OptionId option) {
  return option == OptionId::Option1 ? ControlId::Option1 : ControlId::Option2;
}

std::optional<BoxId> BoxOf(WindowId window, ControlId control) {
  if (window != WindowId::Form1) return std::nullopt;
  // Searches ControlOf backwards, so the pairs are written down once; a new BoxId has to join this
  // list as well.
  for (BoxId box : {BoxId::Text1, BoxId::Text2, BoxId::Text3}) {
    if (ControlOf(box) == control) return box;
  }
  return std::nullopt;
}

UString EscapeAccessKeys(const UString& caption) {
  UString escaped;
  escaped.reserve(caption.size());
  for (char16_t c : caption) {
    if (c == u'&') escaped += u'&';
    escaped += c;
  }
  return escaped;
}

const PlacedControl* FinishedPlan::Find(ControlId control) const {
  for (const PlacedControl& c : frontToBack) {
    if (c.layout->id == control) return &c;
  }
  return nullptr;
}

UString CaptionFor(const ControlLayout& control, AccessKeyMarks marks) {
  bool reads = false;
  switch (control.kind) {
    case ControlKind::TextBox:
      return {};
    case ControlKind::Button:
    case ControlKind::OptionButton:
    case ControlKind::Frame:
      reads = marks != AccessKeyMarks::None;
      break;
    case ControlKind::Label:
      // A label that names no box takes '&' as it is, and doubling it there would show both signs.
      reads = marks == AccessKeyMarks::AndLabelsOfBoxes && control.buddy.has_value();
      break;
  }
  return reads ? EscapeAccessKeys(control.caption) : control.caption;
}

namespace {

ScreenRect PixelsOf(int left, int top, int width, int height, int dpi) {
  return {PixelsAt(left, dpi), PixelsAt(top, dpi), PixelsAt(width, dpi), PixelsAt(height, dpi)};
}

}  // namespace

FinishedPlan FinishedPlanOf(WindowId window, const PlatformTraits& platform) {
  const int dpi = platform.dpi;
  // The platform's pixels in twips, rounded up (TwipsAt), so that a text
  // gets back at least the pixels it needs; without a measure, the labels'
  // own sizes.
  LabelTexts texts{[](const ControlPlan&) { return 0; }, [](const ControlPlan&, int) { return 0; }};
  // The zeros above turn fitting off: a widest word of 0 exceeds no width, and a height of 0 ends
  // the text at the label's own top. They give way only when both measures are there.
  if (platform.labels.widestWord && platform.labels.height) {
    texts.widestWord = [&](const ControlPlan& label) {
      return TwipsAt(platform.labels.widestWord(*label.layout), dpi);
    };
    texts.height = [&](const ControlPlan& label, int width) {
      return TwipsAt(platform.labels.height(*label.layout, PixelsAt(width, dpi)), dpi);
    };
  }
  const WindowPlan fitted = FittedPlanOf(window, texts, platform.edition);

  FinishedPlan finished;
  finished.layout = fitted.layout;
  finished.dpi = dpi;
  finished.width = PixelsAt(fitted.width, dpi);
  finished.height = PixelsAt(fitted.height, dpi);
  finished.tabOrder = fitted.tabOrder;
  finished.firstFocus = fitted.firstFocus;
  for (const ControlPlan& c : fitted.frontToBack) {
    const ControlLayout& layout = *c.layout;
    PlacedControl placed{&layout, PixelsOf(c.left, c.top, c.width, c.height, dpi), {}, {}, c.takesFocus};
    placed.inParent = placed.inClient;
    if (layout.parent) {
      const ControlPlan& frame = *fitted.Find(*layout.parent);
      // Subtracts in twips before rounding. At 96 DPI a frame at 127 and a control at 254 stand at
      // pixels 8 and 17, yet the 127 between them makes 8, not 9. Find cannot fail here, as PlanOf
      // refuses a missing frame.
      placed.inParent = PixelsOf(c.left - frame.left, c.top - frame.top, c.width, c.height, dpi);
    }
    placed.caption = CaptionFor(layout, platform.accessKeys);
    finished.frontToBack.push_back(std::move(placed));
  }

  const WindowLayout& layout = *fitted.layout;
  const ScreenRect client{PixelsAt(layout.left, dpi), PixelsAt(layout.top, dpi), finished.width,
                          finished.height};
  // The frame comes before the work area, because it is the whole frame, borders included, that
  // has to be moved into it.
  finished.frame = platform.frameAround ? platform.frameAround(client) : client;
  if (platform.workArea) {
    if (const std::optional<ScreenRect> area = platform.workArea(finished.frame)) {
      finished.frame = MoveInto(finished.frame, *area);
    }
  }
  return finished;
}

// A ratio of 1.25 gives 120. The test is written as a negation so that a NaN also ends at
// DesignDpi, and the cap of 10 holds the result to 960 even for an infinite ratio.
int LayoutDpiFor(double ratio) {
  // A font within a hundredth of the design size is the design size: font
  // metrics come in whole or hinted pixels.
  if (!(ratio > 1.01)) return DesignDpi;
  return static_cast<int>(std::lround(DesignDpi * std::min(ratio, 10.0)));
}

}  // namespace vlmax
