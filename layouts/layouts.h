// The program's windows (AllWindows, services/ids.h) as data, and the names
// of their controls.
//
// A window is its frame and every control with its kind, caption, place and
// size in twips (1440 to the inch; pixels at a DPI by PixelsAt,
// desktop/core/layout_plan.h) and its tab place. The backends build their
// windows from these descriptions and raise the events of EventSink
// (services/event_sink.h); nothing here knows a platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/desktop_services.h"
#include "services/ids.h"
#include "words/catalogue.h"

namespace vlmax {

// "Form1", "Command3": the names as the designer wrote them.
std::string_view NameOf(WindowId window);
std::string_view NameOf(ControlId control);

enum class ControlKind { Label, TextBox, Button, Frame, OptionButton };
// "OptionButton": the kind's name, for programs that read the layouts.
std::string_view NameOf(ControlKind kind);

// What a button of an instruction page does when it is clicked.
enum class PageButton {
  None,   // no button of a page
  Close,  // closes its page
  Next,   // turns to the page after it in InstructionPages
  Back,   // turns to the page before it
};

// The font the layouts were drawn for: every text without a font of its own
// is in it, and the headings are in its face.
inline constexpr char DesignFace[] = "MS Sans Serif";
inline constexpr double DesignPoints = 8.0;

struct FontSpec {
  std::string face = DesignFace;  // the face the layout asks for
  double points = DesignPoints;   // size in points
  int weight = 400;               // 400 normal, 700 bold
};

struct ControlLayout {
  ControlId id = ControlId::Label1;
  std::string name;  // NameOf(id), for programs that read the layouts by name
  ControlKind kind = ControlKind::Label;
  std::optional<TextId> text;                    // the caption's text in the catalogue; nothing for boxes
  UString caption;                               // label text, button caption, frame title; empty for boxes
  int left = 0, top = 0, width = 0, height = 0;  // twips, from the parent's client area
  int tabPlace = 0;
  std::optional<ControlId> parent;  // the frame it stands in; nothing for the window itself
  bool multiLine = false;           // text boxes
  bool verticalScrollBar = false;   // text boxes
  std::optional<FontSpec> font;     // nothing: the window's default font
  std::string accessibleName;       // for boxes without a label (screen readers)
  std::optional<ControlId> buddy;   // labels: the box they name
  PageButton pageButton = PageButton::None;
};

struct WindowLayout {
  WindowId id = WindowId::Form1;
  std::string name;  // "Form1"
  UString title;
  int left = 0, top = 0, width = 0, height = 0;  // client area, twips
  bool controlBox = true;                        // window menu and close button
  bool minimizeButton = true;
  bool maximizeButton = false;
  bool whiteBackground = false;
  // An instruction page: its buttons (pageButton) close it and turn to the
  // pages beside it in InstructionPages, which MatchPages (desktop/core)
  // makes alike.
  bool page = false;
  std::vector<ControlLayout> controls;
};

// The layout of each of the program's windows, its title and captions in
// the words of edition (words/catalogue.h): the desktop programs', or the
// web page's where a sentence would be false in a browser.
const WindowLayout& LayoutOf(WindowId window, Edition edition = Edition::Desktop);

// The button of a page that does what is asked; nullptr where the window
// has none (the last page has no Next, the first no Back).
const ControlLayout* PageButtonOf(WindowId page, PageButton does);

// The windows whose layouts are marked page, in the order of AllWindows: the
// order Next turns them. "View Instructions" opens the first.
const std::vector<WindowId>& InstructionPages();

}  // namespace vlmax
