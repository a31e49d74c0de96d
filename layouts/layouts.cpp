// The layouts of the windows: the main window Form1 and the instruction
// pages Form2 and Form3, in twips, as the backends build them.
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "layouts/layouts.h"
#include "words/catalogue.h"
#include "words/format.h"
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include "io/key_file.h"
#include "text/unicode.h"
#endif

namespace vlmax {
namespace {

// A control with its text named from the catalogue (words/catalogue.h); the
// caption is filled in once the window is made (Captioned).
ControlLayout Label(ControlId id, int left, int top, int width, int height, int tab,
                    std::optional<TextId> text, std::optional<FontSpec> font = std::nullopt) {
  ControlLayout c;
  c.id = id;
  c.name = std::string(NameOf(id));
  c.kind = ControlKind::Label;
  c.text = text;
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.tabPlace = tab;
  c.font = std::move(font);
  return c;
}

ControlLayout Control(ControlId id, ControlKind kind, std::optional<TextId> text, int left, int top,
                      int width, int height, int tab) {
  // Every control starts as a Label, which sets all the fields the kinds share, and only the kind
  // is changed afterwards. The font stays unset, so the control takes the window's default. Note
  // that text comes before the place here, but after the tab place in Label.
  ControlLayout c = Label(id, left, top, width, height, tab, text);
  c.kind = kind;
  return c;
}

// A button of a page, with what it does there.
ControlLayout PageCommand(ControlId id, PageButton does, TextId text, int left, int top, int width,
                          int height, int tab) {
  ControlLayout c = Control(id, ControlKind::Button, text, left, top, width, height, tab);
  // PageButtonOf finds the button by this mark, so a page button built with plain Control would
  // not be found there.
  c.pageButton = does;
  return c;
}

// The caption of a text for edition. The Linux program's Label5 on Form2
// names the data folder that the key file lookup uses (io::DataFolder): the
// package's, where it puts the sample key, another install's, or the build
// folder; VLMax.exe and the web page (which has no folders) say it as it
// always was.
UString CaptionOf(TextId text, Edition edition) {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  // KeyFolder is the one text that takes an argument, the folder turned from UTF-8 into UTF-16.
  // The web edition's layouts are built in the Linux program too, so the edition is tested here as
  // well as the platform.
  if (text == TextId::KeyFolder && edition == Edition::Desktop)
    return Format(Utf16TextOf(text, edition), {Utf8ToUtf16(io::DataFolder())});
#endif
  return Utf16TextOf(text, edition);
}

// The window with its title and every caption in the words of edition.
WindowLayout Captioned(WindowLayout w, Edition edition) {
  w.title = Utf16TextOf(TextId::WindowTitle, edition);
  for (ControlLayout& c : w.controls) {
    // Controls without a text, such as Text1 or Frame1's neighbour Text3, keep an empty caption.
    if (c.text) c.caption = CaptionOf(*c.text, edition);
  }
  return w;
}

// The bold faces of the page headings.
FontSpec Heading(double points) { return FontSpec{DesignFace, points, 700}; }

// Controls that need more than Control can set (a buddy, a parent, a scroll bar) are built first
// as locals and then copied into the list. Captioned must come last, as it fills in only the
// controls already in the list.
WindowLayout MakeForm1(Edition edition) {
  WindowLayout w;
  w.id = WindowId::Form1;
  w.name = std::string(NameOf(w.id));
  w.left = 3225;
  w.top = 3480;
  w.width = 8295;
  w.height = 5250;
  w.controlBox = true;
  w.minimizeButton = true;
  w.maximizeButton = false;
  w.whiteBackground = false;

  ControlLayout text1 = Control(ControlId::Text1, ControlKind::TextBox, std::nullopt, 0, 0, 8295, 3015, 3);
  text1.multiLine = true;
  text1.verticalScrollBar = true;
  // No label has Text1 as its buddy, so it carries a name of its own for screen readers. Text2 and
  // Text3 are named by Label1 and Label2.
  text1.accessibleName = std::string(TextOf(TextId::MainTextName, edition));

  ControlLayout label2 = Label(ControlId::Label2, 2280, 3240, 975, 255, 10, TextId::FileNameLabel);
  label2.buddy = ControlId::Text3;

  ControlLayout option1 =
      Control(ControlId::Option1, ControlKind::OptionButton, TextId::EncryptOption, 120, 360, 1695, 375, 4);
  // With a parent, left and top count from the frame and not from the window: 120, 360 inside
  // Frame1 at 4920, 3360 is about 5040, 3720 in the window.
  option1.parent = ControlId::Frame1;
  ControlLayout option2 =
      Control(ControlId::Option2, ControlKind::OptionButton, TextId::DecodeOption, 120, 840, 1695, 375, 5);
  option2.parent = ControlId::Frame1;

  ControlLayout text3 =
      Control(ControlId::Text3, ControlKind::TextBox, std::nullopt, 2280, 3480, 2295, 285, 0);

  ControlLayout label1 = Label(ControlId::Label1, 2280, 3840, 1455, 255, 8, TextId::KeyLabel);
  label1.buddy = ControlId::Text2;

  ControlLayout text2 =
      Control(ControlId::Text2, ControlKind::TextBox, std::nullopt, 2280, 4080, 2295, 735, 7);
  text2.multiLine = true;

  // The order of this list is not the tab order, which tabPlace alone gives: Text3 has place 0 but
  // stands seventh. The places run from 0 to 11, each used once, so a new control needs a place
  // that is still free. Frame1 stands before the two option buttons that name it as their parent.
  w.controls = {
      text1,
      label2,
      Control(ControlId::Command3, ControlKind::Button, TextId::ViewInstructions, 240, 3360, 1575, 375, 11),
      Control(ControlId::Frame1, ControlKind::Frame, TextId::SelectFrame, 4920, 3360, 1935, 1455, 6),
      option1,
      option2,
      text3,
      label1,
      Control(ControlId::Command4, ControlKind::Button, TextId::GetKey, 240, 3960, 1575, 375, 1),
      text2,
      Control(ControlId::Command1, ControlKind::Button, TextId::ExitButton, 7320, 4440, 615, 375, 9),
      Control(ControlId::Command2, ControlKind::Button, TextId::GetClipboard, 240, 4560, 1575, 375, 2),
  };
  return Captioned(std::move(w), edition);
}

// The frame the pages share: the same place, no buttons in the title bar,
// white inside.
WindowLayout PageWindow(WindowId id, int width) {
  WindowLayout w;
  w.id = id;
  w.name = std::string(NameOf(id));
  w.left = 1155;
  w.top = 2565;
  w.width = width;
  w.height = 5700;
  w.controlBox = false;
  w.minimizeButton = false;
  w.maximizeButton = false;
  w.whiteBackground = true;
  // This mark is what puts a window into InstructionPages. The title and the controls are left to
  // the caller.
  w.page = true;
  return w;
}

// The first page, so it has Next and Close but no Back. Control ids are unique only within one
// window: Command1 closes the page here, but is the exit button on Form1.
WindowLayout MakeForm2(Edition edition) {
  WindowLayout w = PageWindow(WindowId::Form2, 7155);
  w.controls = {
      Label(ControlId::Label1, 120, 120, 1575, 255, 0, TextId::InstructionsHeading, Heading(12)),
      Label(ControlId::Label2, 240, 480, 2415, 375, 2, TextId::SetKeyHeading, Heading(9.75)),
      Label(ControlId::Label3, 240, 720, 2535, 255, 3, TextId::KeyMethods),
      Label(ControlId::Label4, 240, 960, 6375, 255, 4, TextId::KeyTyped),
      Label(ControlId::Label7, 240, 1200, 6615, 255, 7, TextId::KeyFileName),
      Label(ControlId::Label5, 240, 1440, 6735, 255, 5, TextId::KeyFolder),
      Label(ControlId::Label6, 240, 1920, 6615, 255, 6, TextId::KeyNotesHeading),
      Label(ControlId::Label8, 240, 2160, 6135, 615, 8, TextId::KeyEditor),
      Label(ControlId::Label9, 240, 2880, 6375, 855, 9, TextId::KeyCharacters),
      Label(ControlId::Label10, 240, 3840, 6495, 855, 11, TextId::KeyLength),
      PageCommand(ControlId::Command2, PageButton::Next, TextId::PageNext, 4560, 5280, 975, 375, 10),
      PageCommand(ControlId::Command1, PageButton::Close, TextId::PageClose, 5880, 5280, 975, 375, 1),
  };
  return Captioned(std::move(w), edition);
}

// The last page, with Back in place of Next. Command2 turns forward on Form2 and back here, so
// code that handles the pages should go by pageButton and not by the id.
WindowLayout MakeForm3(Edition edition) {
  WindowLayout w = PageWindow(WindowId::Form3, 7170);
  w.controls = {
      Label(ControlId::Label1, 240, 240, 1935, 255, 2, TextId::EncodeHeading, Heading(9.75)),
      Label(ControlId::Label2, 240, 480, 6375, 615, 3, TextId::EncodeSteps),
      Label(ControlId::Label3, 240, 1200, 2055, 255, 4, TextId::DecodeHeading, Heading(9.75)),
      Label(ControlId::Label4, 240, 1440, 6615, 375, 5, TextId::DecodeSteps),
      Label(ControlId::Label5, 240, 2040, 735, 255, 6, TextId::CodingNotesHeading),
      Label(ControlId::Label6, 240, 2280, 6615, 1215, 7, TextId::CodingAlgorithm),
      Label(ControlId::Label7, 240, 3600, 6735, 1215, 8, TextId::CodingWrongKey),
      Label(ControlId::Label8, 240, 4680, 5655, 255, 9, TextId::CodingExit),
      PageCommand(ControlId::Command2, PageButton::Back, TextId::PageBack, 4560, 5280, 975, 375, 1),
      PageCommand(ControlId::Command1, PageButton::Close, TextId::PageClose, 5880, 5280, 975, 375, 0),
  };
  return Captioned(std::move(w), edition);
}

// Each window with its name and its layout, in the order of AllWindows.
struct WindowEntry {
  WindowId id;
  std::string_view name;
  // A function and not a finished layout, so that the table can be constexpr while the strings and
  // vectors are made at run time, once for each edition.
  WindowLayout (*make)(Edition edition);
};
constexpr WindowEntry Windows[] = {
    {WindowId::Form1, "Form1", MakeForm1},
    {WindowId::Form2, "Form2", MakeForm2},
    {WindowId::Form3, "Form3", MakeForm3},
};

// The sizes are compared first, so that the loop never indexes past the end of Windows.
constexpr bool OneEntryForEachWindow() {
  if (std::size(Windows) != WindowCount) return false;
  for (std::size_t i = 0; i < WindowCount; ++i) {
    if (Windows[i].id != AllWindows[i]) return false;
  }
  return true;
}
// NameOf and LayoutOf index by the window's place without searching, so an entry out of order
// would give one window the name and layout of another. This stops the build instead.
static_assert(OneEntryForEachWindow(), "one entry for each window, in the order of AllWindows");

std::array<WindowLayout, WindowCount> LayoutsFor(Edition edition) {
  std::array<WindowLayout, WindowCount> layouts;
  for (std::size_t i = 0; i < WindowCount; ++i) layouts[i] = Windows[i].make(edition);
  return layouts;
}

}  // namespace

// The name comes from the constexpr table and not from LayoutOf: the Make functions call this
// while LayoutOf is still building its arrays, and asking it then would enter that initialization
// again.
std::string_view NameOf(WindowId window) { return Windows[IndexOf(window)].name; }

std::string_view NameOf(ControlId control) {
  // In the order of ControlId, as the id's value is the index: Text1 is 0 and Command4 is 19.
  static constexpr std::string_view Names[] = {
      "Text1",   "Text2",   "Text3",    "Label1",   "Label2",   "Label3",   "Label4",
      "Label5",  "Label6",  "Label7",   "Label8",   "Label9",   "Label10",  "Frame1",
      "Option1", "Option2", "Command1", "Command2", "Command3", "Command4",
  };
  // This counts the names but cannot see two that are swapped. It takes Command4 as the last
  // ControlId, so an id added after it must be named here instead.
  static_assert(std::size(Names) == static_cast<std::size_t>(ControlId::Command4) + 1,
                "one name for each control");
  return Names[static_cast<std::size_t>(control)];
}

std::string_view NameOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return "Label";
    case ControlKind::TextBox:
      return "TextBox";
    case ControlKind::Button:
      return "Button";
    case ControlKind::Frame:
      return "Frame";
    case ControlKind::OptionButton:
      return "OptionButton";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new kind is not handled.
  return "?";
}

const WindowLayout& LayoutOf(WindowId window, Edition edition) {
  // Both editions are built on the first call, whichever is asked for, and kept until the program
  // ends, so callers may hold on to the reference. The captions, the data folder's name among
  // them, are fixed from then on.
  static const std::array<WindowLayout, WindowCount> desktop = LayoutsFor(Edition::Desktop);
  static const std::array<WindowLayout, WindowCount> web = LayoutsFor(Edition::Web);
  return (edition == Edition::Web ? web : desktop)[IndexOf(window)];
}

const ControlLayout* PageButtonOf(WindowId page, PageButton does) {
  // Searches the desktop layout, which serves for both editions because they differ in words and
  // not in buttons; the caption of the control returned is the desktop one. For Form2, Next gives
  // Command2 and Back gives nullptr. None would match the first control without a mark, here
  // Label1, so it is not a useful question.
  for (const ControlLayout& c : LayoutOf(page).controls) {
    if (c.pageButton == does) return &c;
  }
  return nullptr;
}

const std::vector<WindowId>& InstructionPages() {
  // Gathered once, on the first call, which also builds the layouts if nothing has asked for them
  // yet. Form1 is not marked, so the result is Form2, Form3.
  static const std::vector<WindowId> pages = [] {
    std::vector<WindowId> marked;
    for (WindowId window : AllWindows) {
      if (LayoutOf(window).page) marked.push_back(window);
    }
    return marked;
  }();
  return pages;
}

}  // namespace vlmax
