// Prints where the program lays out each control, for the scripts that
// click the real windows: one bash array a line, in twips from the window's
// client area (controls inside a frame count from the frame's corner in the
// layout, here from the window's, as every backend places them), such as
//   Form1_Command2=(240 4560 1575 375)
// Usage: eval "$(vlmax_layout_places)"
#include <cstdio>
#include <exception>

#include "desktop/core/layout_plan.h"

int main() {
  try {
    for (const vlmax::WindowId window :
         {vlmax::WindowId::Form1, vlmax::WindowId::Form2, vlmax::WindowId::Form3}) {
      const vlmax::WindowPlan& plan = vlmax::PlanOf(window);
      for (const vlmax::ControlLayout& control : plan.layout->controls) {
        const vlmax::ControlPlan& placed = *plan.Find(control.id);
        std::printf("%s_%s=(%d %d %d %d)\n", plan.layout->name.c_str(), control.name.c_str(),
                    placed.left, placed.top, placed.width, placed.height);
      }
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vlmax_layout_places: %s\n", failure.what());
    return 1;
  }
  return 0;
}
