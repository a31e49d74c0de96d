// vlmax-layout prints where the windows and their controls stand, from the
// same layouts the backends build their windows from, so that the tests that
// drive the real programs click where the controls are and never keep a copy
// of the geometry of their own.
//
// One line a window, then one a control, fields separated by one blank:
//   WINDOW NAME KIND LEFT TOP WIDTH HEIGHT LEFT_PX TOP_PX WIDTH_PX HEIGHT_PX
// The first four numbers are twips, the last four pixels at 96 DPI. The
// window's own line has its name twice and the kind Window; its numbers are
// its client area on the screen. A control's place counts from the window's
// client area, also for a control inside a frame.
#include <array>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "desktop/window_layout.h"
#include "ui/program.h"

namespace vlmax {
namespace {

constexpr std::array Windows{WindowId::Form1, WindowId::Form2, WindowId::Form3};

std::string_view KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "Label";
    case ControlKind::TextBox: return "TextBox";
    case ControlKind::Button: return "Button";
    case ControlKind::Frame: return "Frame";
    case ControlKind::OptionButton: return "OptionButton";
  }
  throw std::logic_error("a control kind without a name");
}

// A place in twips and the pixels the backends turn it into. A control in a
// frame is placed in pixels from the frame's corner, which is itself placed
// in pixels, so its pixels are the sum of the two roundings, not the
// rounding of the sum.
struct Place {
  int left = 0, top = 0, leftPixels = 0, topPixels = 0;
};

Place PlaceOf(const WindowLayout& window, const ControlLayout& control) {
  Place place{control.left, control.top, TwipsToPixels(control.left), TwipsToPixels(control.top)};
  if (control.parent.empty()) return place;
  for (const ControlLayout& frame : window.controls) {
    if (frame.name == control.parent) {
      const Place outer = PlaceOf(window, frame);
      return {outer.left + place.left, outer.top + place.top, outer.leftPixels + place.leftPixels,
              outer.topPixels + place.topPixels};
    }
  }
  throw std::runtime_error(window.name + "." + control.name + " is in " + control.parent +
                           ", which " + window.name + " does not have");
}

void PrintLine(const std::string& window, const std::string& name, std::string_view kind,
               const Place& place, int width, int height) {
  std::cout << window << ' ' << name << ' ' << kind << ' ' << place.left << ' ' << place.top << ' '
            << width << ' ' << height << ' ' << place.leftPixels << ' ' << place.topPixels << ' '
            << TwipsToPixels(width) << ' ' << TwipsToPixels(height) << '\n';
}

void PrintLayouts() {
  for (const WindowId id : Windows) {
    const WindowLayout& window = LayoutOf(id);
    const Place client{window.left, window.top, TwipsToPixels(window.left),
                       TwipsToPixels(window.top)};
    PrintLine(window.name, window.name, "Window", client, window.width, window.height);
    for (const ControlLayout& control : window.controls) {
      PrintLine(window.name, control.name, KindName(control.kind), PlaceOf(window, control),
                control.width, control.height);
    }
  }
}

}  // namespace
}  // namespace vlmax

int main(int argc, char** argv) {
  if (argc > 1) {
    std::cerr << "usage: " << argv[0]
              << "\nprints one line a window and one a control:\n"
                 "  WINDOW NAME KIND LEFT TOP WIDTH HEIGHT (twips) LEFT TOP WIDTH HEIGHT (pixels)\n";
    return 2;
  }
  try {
    vlmax::PrintLayouts();
  } catch (const std::exception& e) {
    std::cerr << "vlmax-layout: " << e.what() << '\n';
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
