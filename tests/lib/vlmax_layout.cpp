// vlmax-layout prints where the windows and their controls stand, from the
// same layout plans the backends build their windows from, so that the
// tests that drive the real programs click where the controls are and never
// keep a copy of the geometry of their own.
//
// One line a window, then one a control, fields separated by one blank:
//   WINDOW NAME KIND LEFT TOP WIDTH HEIGHT LEFT_PX TOP_PX WIDTH_PX HEIGHT_PX
// The first four numbers are twips, the last four pixels at 96 DPI. The
// window's own line has its name twice and the kind Window; its numbers are
// its client area on the screen. A control's place counts from the window's
// client area, also for a control inside a frame.
#include <array>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string_view>

#include "desktop/core/layout_plan.h"
#include "ui/layouts.h"

namespace vlmax {
namespace {

constexpr std::array Windows{WindowId::Form1, WindowId::Form2, WindowId::Form3};

void PrintLine(std::string_view window, std::string_view name, std::string_view kind, int left,
               int top, int width, int height) {
  std::cout << window << ' ' << name << ' ' << kind << ' ' << left << ' ' << top << ' ' << width
            << ' ' << height << ' ' << TwipsToPixels(left) << ' ' << TwipsToPixels(top) << ' '
            << TwipsToPixels(width) << ' ' << TwipsToPixels(height) << '\n';
}

void PrintLayouts() {
  for (const WindowId id : Windows) {
    const WindowPlan& plan = PlanOf(id);
    const WindowLayout& window = *plan.layout;
    PrintLine(window.name, window.name, "Window", window.left, window.top, window.width,
              window.height);
    // In the designer's order, which is the layout's.
    for (const ControlLayout& control : window.controls) {
      const ControlPlan* placed = plan.Find(control.id);
      if (!placed) throw std::logic_error(window.name + " has no plan for " + control.name);
      PrintLine(window.name, control.name, NameOf(control.kind), placed->left, placed->top,
                placed->width, placed->height);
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
