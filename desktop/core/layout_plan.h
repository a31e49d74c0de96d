// How a window is built from its layout, the same on every platform: where
// each control stands in the client area, which is drawn over which, the
// order of the Tab key and the first focus; which controls of Form1 the
// DesktopServices ids name; captions for controls that read '&' as an
// access-key mark. FinishedPlanOf does every step of it for a backend, in
// pixels, from what the backend measures; a backend only turns that plan into
// the platform's widgets.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "desktop/core/work_area.h"
#include "layouts/layouts.h"
#include "services/desktop_services.h"
#include "services/ids.h"

namespace vlmax {

struct ControlPlan {
  const ControlLayout* layout = nullptr;
  // Twips from the top-left corner of the window's client area: a control
  // inside a frame has the frame's place added to its own.
  int left = 0, top = 0, width = 0, height = 0;
  bool takesFocus = false;  // text boxes, buttons and option buttons
};

struct WindowPlan {
  const WindowLayout* layout = nullptr;
  // The client area in twips: the layout's, or taller where FitLabels made
  // room for a label's text.
  int width = 0, height = 0;
  // Every control, the front one first: where two overlap, the earlier one
  // is drawn over the later one. The controls that take the focus come
  // first, in tab order, then the labels, the one with the higher number
  // first, then the frames, behind the option buttons they hold.
  std::vector<ControlPlan> frontToBack;
  // The controls that take the focus, in the order of the Tab key.
  std::vector<ControlId> tabOrder;
  // The control that has the focus when the window is first shown: the one
  // with the lowest tab place that takes the focus.
  std::optional<ControlId> firstFocus;

  // The control's plan; nullptr when the window has no such control.
  const ControlPlan* Find(ControlId control) const;
};

// The plan of a layout. Throws std::invalid_argument for a control that
// names a frame or a box its window does not have.
WindowPlan PlanOf(const WindowLayout& layout);
// The plan of one of the program's windows, made once.
const WindowPlan& PlanOf(WindowId window);

// What a label's text needs in the font the platform gives, in twips.
struct LabelTexts {
  // The width of the widest part of the text that cannot be broken: its
  // longest word.
  std::function<int(const ControlPlan& label)> widestWord;
  // The height of the text wrapped at the given width.
  std::function<int(const ControlPlan& label, int width)> height;
};

// The plan with every label showing its whole text in the fonts the platform
// gives. A label never moves, and never becomes narrower or shorter than its
// layout. A word wider than the label widens it, as far as the window's
// right edge or the next control beside it allows; where the text needs
// more height, the label becomes as tall as its text. Where that text would
// reach into a control below it (one that stands in the label's columns,
// such as the next label, drawn over it, or a button), that control and
// every control from its top down move down by as much, and the window grows
// by as much: a grown text is never hidden and never runs into another.
// Controls inside a frame move with their frame. With the fonts the layouts
// were made for, nothing moves.
WindowPlan FitLabels(const WindowPlan& plan, const LabelTexts& texts);

// The DPI the layouts were drawn at, in their font (DesignFace and
// DesignPoints, layouts/layouts.h): 15 twips to a pixel.
inline constexpr int DesignDpi = 96;

// The one rule from twips to pixels: pixels at a DPI, rounded to the nearest
// as Windows' MulDiv rounds them (twips and DPI are never negative). A
// desktop whose font is larger than the one the layouts were drawn for lays
// its windows out at a higher DPI, as dialog units grow with the dialog's
// font, so that every place and size grows alike and the windows keep their
// proportions.
constexpr int PixelsAt(int twips, int dpi) { return (twips * dpi + 720) / 1440; }
// The twips that a length of pixels at a DPI takes, rounded up: a text that
// needs them gets at least as many pixels back from PixelsAt.
constexpr int TwipsAt(int pixels, int dpi) { return (pixels * 1440 + dpi - 1) / dpi; }

// The DPI at which windows are laid out for a font that is ratio times as
// large as the layouts' own (its measured height or average width over
// theirs): DesignDpi for a ratio of 1 or less, never smaller.
int LayoutDpiFor(double ratio);

// The instruction pages made alike once FitLabels has fitted each: where
// their labels grew by different amounts, every page takes the largest
// height, and each page's buttons move down by as much as that page grew
// less, so that Next and Back, and the Close buttons, keep one place and
// turning the page keeps its shape. Each keeps its layout's width.
void MatchPages(std::span<WindowPlan> pages);

// The window's plan with its labels fitted; an instruction page (its
// layout's page) is fitted with every other page and matched to them. The
// layouts are the edition's.
WindowPlan FittedPlanOf(WindowId window, const LabelTexts& texts, Edition edition = Edition::Desktop);

// The controls of Form1 that DesktopServices names by BoxId and OptionId.
ControlId ControlOf(BoxId box);
ControlId ControlOf(OptionId option);
// The box of Form1 that the window's control is; nothing for other controls.
std::optional<BoxId> BoxOf(WindowId window, ControlId control);

// A caption for a control that takes '&' as the mark of an access key (a
// button, an option button, a frame, a label that names a box): the
// program's captions have no access keys, so every '&' is doubled to show
// as itself.
UString EscapeAccessKeys(const UString& caption);

// Which of the platform's controls take '&' in their captions as the mark of
// an access key.
enum class AccessKeyMarks {
  None,              // none: every caption shows as it is
  ButtonsAndFrames,  // buttons, option buttons and frames
  AndLabelsOfBoxes,  // those, and the labels that name a box
};

// The caption of the control as a platform with those marks takes it: '&'
// doubled where the control reads it (EscapeAccessKeys); empty for a text
// box, which starts empty.
UString CaptionFor(const ControlLayout& control, AccessKeyMarks marks);

// What a label's text needs in the font the platform draws it in, in pixels
// at the plan's DPI: LabelTexts before the twips.
struct LabelMeasure {
  // The width of the label's longest word, with whatever room the platform
  // keeps beside its lines.
  std::function<int(const ControlLayout& label)> widestWord;
  // The height of the text wrapped in a label of the given width.
  std::function<int(const ControlLayout& label, int width)> height;
};

// What a backend tells FinishedPlanOf of its platform.
struct PlatformTraits {
  Edition edition = Edition::Desktop;
  // The DPI the window is laid out at (LayoutDpiFor, or the monitor's).
  int dpi = DesignDpi;
  // Empty: every label keeps its layout's size.
  LabelMeasure labels;
  AccessKeyMarks accessKeys = AccessKeyMarks::None;
  // The window's frame around its client area, both on the screen; empty: the
  // platform places the client area itself.
  std::function<ScreenRect(const ScreenRect& client)> frameAround;
  // The work area that the frame lying where it is is moved into
  // (MoveInto); empty, or nothing returned: it stays at the layout's place.
  std::function<std::optional<ScreenRect>(const ScreenRect& frame)> workArea;
};

// A control of a finished plan, in pixels.
struct PlacedControl {
  const ControlLayout* layout = nullptr;
  ScreenRect inClient;  // from the client area's top-left corner
  // From the top-left corner of the frame it stands in; for a control
  // outside every frame, inClient. Each is its own twips made pixels, so
  // that the two round alike.
  ScreenRect inParent;
  UString caption;  // CaptionFor the platform's marks
  bool takesFocus = false;
};

// A window ready to be made: what a backend maps to its widgets.
struct FinishedPlan {
  const WindowLayout* layout = nullptr;
  int dpi = DesignDpi;
  // The client area's size, its labels fitted and its page matched.
  int width = 0, height = 0;
  // Where the window's frame goes on the screen: around the client area at
  // the layout's place, moved into the work area.
  ScreenRect frame;
  // As WindowPlan's: the front one first, and the order of the Tab key.
  std::vector<PlacedControl> frontToBack;
  std::vector<ControlId> tabOrder;
  std::optional<ControlId> firstFocus;

  // The control's place; nullptr when the window has no such control.
  const PlacedControl* Find(ControlId control) const;
};

// The window fitted to the platform's fonts (FittedPlanOf, with the labels
// measured at the DPI), every place and size made pixels at that DPI
// (PixelsAt), the captions marked as its controls read them and the window
// placed in its work area.
FinishedPlan FinishedPlanOf(WindowId window, const PlatformTraits& platform);

}  // namespace vlmax
