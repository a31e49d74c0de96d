// Prints where the program lays out each control, for the scripts that
// click the real windows: one bash array a line, in twips from the window's
// client area (controls inside a frame count from the frame's corner in the
// layout, here from the window's), such as
//   Form1_Command2=(240 4560 1575 375)
// Usage: eval "$(vlmax_layout_places)"
#include <cstdio>
#include <map>
#include <string>

#include "desktop/window_layout.h"
#include "ui/program.h"

int main() {
  for (const vlmax::WindowId window : {vlmax::WindowId::Form1, vlmax::WindowId::Form2, vlmax::WindowId::Form3}) {
    const vlmax::WindowLayout& layout = vlmax::LayoutOf(window);
    std::map<std::string, const vlmax::ControlLayout*> byName;
    for (const vlmax::ControlLayout& control : layout.controls) byName[control.name] = &control;
    for (const vlmax::ControlLayout& control : layout.controls) {
      int left = control.left, top = control.top;
      for (std::string parent = control.parent; !parent.empty();) {
        const auto frame = byName.find(parent);
        if (frame == byName.end()) {
          std::fprintf(stderr, "vlmax_layout_places: %s names a frame %s that %s lacks\n", control.name.c_str(),
                       parent.c_str(), layout.name.c_str());
          return 1;
        }
        left += frame->second->left;
        top += frame->second->top;
        parent = frame->second->parent;
      }
      std::printf("%s_%s=(%d %d %d %d)\n", layout.name.c_str(), control.name.c_str(), left, top, control.width,
                  control.height);
    }
  }
  return 0;
}
