// vlmax-layout prints where the windows and their controls stand, from the
// same layout plans the backends build their windows from, so that the
// tests that drive the real programs click where the controls are and never
// keep a copy of the geometry of their own.
//
// Usage: vlmax-layout [--dpi N]   (96 unless told)
// One line a window, then one a control, fields separated by one blank:
//   WINDOW NAME KIND LEFT TOP WIDTH HEIGHT LEFT_PX TOP_PX WIDTH_PX HEIGHT_PX
// The first four numbers are twips, the last four pixels at the DPI given.
// The window's own line has its name twice and the kind Window; its numbers
// are its client area on the screen. A control's place counts from the
// window's client area, also for a control inside a frame.
#include <charconv>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "desktop/core/layout_plan.h"
#include "layouts/layouts.h"

namespace vlmax {
namespace {

void PrintLine(std::string_view window, std::string_view name, std::string_view kind, int left, int top,
               int width, int height, int dpi) {
  std::cout << window << ' ' << name << ' ' << kind << ' ' << left << ' ' << top << ' ' << width << ' '
            << height << ' ' << PixelsAt(left, dpi) << ' ' << PixelsAt(top, dpi) << ' '
            << PixelsAt(width, dpi) << ' ' << PixelsAt(height, dpi) << '\n';
}

void PrintLayouts(int dpi) {
  for (const WindowId id : AllWindows) {
    const WindowPlan& plan = PlanOf(id);
    const WindowLayout& window = *plan.layout;
    PrintLine(window.name, window.name, "Window", window.left, window.top, plan.width, plan.height, dpi);
    // In the designer's order, which is the layout's.
    for (const ControlLayout& control : window.controls) {
      const ControlPlan* placed = plan.Find(control.id);
      if (!placed) throw std::logic_error(window.name + " has no plan for " + control.name);
      PrintLine(window.name, control.name, NameOf(control.kind), placed->left, placed->top, placed->width,
                placed->height, dpi);
    }
  }
}

// The DPI of "--dpi N", from 24 to 960; 0 for anything else.
int DpiOf(std::string_view option, std::string_view value) {
  int dpi = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
  if (option != "--dpi" || error != std::errc{} || end != value.data() + value.size()) return 0;
  return dpi >= 24 && dpi <= 960 ? dpi : 0;
}

}  // namespace
}  // namespace vlmax

int main(int argc, char** argv) {
  int dpi = vlmax::DesignDpi;
  if (argc == 3) dpi = vlmax::DpiOf(argv[1], argv[2]);
  if (argc == 2 || argc > 3 || dpi == 0) {
    std::cerr << "usage: " << argv[0]
              << " [--dpi N]   (N from 24 to 960, 96 unless told)\n"
                 "prints one line a window and one a control:\n"
                 "  WINDOW NAME KIND LEFT TOP WIDTH HEIGHT (twips) LEFT TOP WIDTH HEIGHT (pixels)\n";
    return 2;
  }
  try {
    vlmax::PrintLayouts(dpi);
  } catch (const std::exception& e) {
    std::cerr << "vlmax-layout: " << e.what() << '\n';
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
