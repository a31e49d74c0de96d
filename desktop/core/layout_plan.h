// How a window is built from its layout, the same on every platform: where
// each control stands in the client area, which is drawn over which, the
// order of the Tab key and the first focus; which controls of Form1 the
// DesktopServices ids name; captions for controls that read '&' as an
// access-key mark. A backend only turns a plan into the platform's widgets.
#pragma once

#include <optional>
#include <vector>

#include "desktop/desktop_services.h"
#include "ui/layouts.h"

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

}  // namespace vlmax
