// A window described as data: its frame and every control with its kind,
// caption, place and size in twips (1440 to the inch, 15 to a pixel at 96 DPI)
// and its tab place. Backends build their windows from these descriptions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop_services.h"

namespace vlmax {

enum class ControlKind { Label, TextBox, Button, Frame, OptionButton };

struct FontSpec {
  std::string face;     // the face the layout asks for, such as "MS Sans Serif"
  double points = 8.0;  // size in points
  int weight = 400;     // 400 normal, 700 bold
};

struct ControlLayout {
  std::string name;     // the designer's name: "Text1", "Command3", "Label7"
  ControlKind kind = ControlKind::Label;
  UString caption;      // label text, button caption, frame title; empty for boxes
  int left = 0, top = 0, width = 0, height = 0;  // twips, from the parent's client area
  int tabPlace = 0;
  std::string parent;   // "" for the window itself, or the frame's name
  bool multiLine = false;          // text boxes
  bool verticalScrollBar = false;  // text boxes
  std::optional<FontSpec> font;    // nothing: the window's default font
  std::string accessibleName;      // for boxes without a label (screen readers)
  std::string buddy;               // labels: the box they name
};

struct WindowLayout {
  WindowId id = WindowId::Form1;
  std::string name;     // "Form1"
  UString title;
  int left = 0, top = 0, width = 0, height = 0;  // client area, twips
  bool controlBox = true;      // window menu and close button
  bool minimizeButton = true;
  bool maximizeButton = false;
  bool whiteBackground = false;
  std::vector<ControlLayout> controls;
};

// The pixels (at 96 DPI) of a length in twips.
constexpr int TwipsToPixels(int twips) { return (twips + 7) / 15; }

}  // namespace vlmax
