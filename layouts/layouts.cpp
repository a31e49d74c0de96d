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
#include "words/format.h"
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include "io/key_file.h"
#include "text/unicode.h"
#endif

namespace vlmax {
namespace {

// The texts of the instruction pages. Two blanks stay two blanks: the pages
// show every text character for character.
// Form2, Label7
constexpr std::u16string_view PageText1 =
    u"OR  In the File Name box, type the name of a text file (without the "
    u"\".txt\" extension) ";
// Form2, Label5: where the program looks for a name without a folder. VLMax.exe
// and the web page (which has no folders) say it as it always was; the Linux
// program names the data folder that the lookup uses (io::DataFolder): the
// package's, where it puts the sample key, another install's, or the build
// folder.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
constexpr std::u16string_view PageText2 =
    u"and click \"Get Key\". The file must be in the same folder as "
    u"VLMax.exe.  ";
#else
// {1}: the data folder.
constexpr std::u16string_view PageText2 =
    u"and click \"Get Key\". The file must be in the current folder or in {1}.  ";
#endif
// Form2, Label6
constexpr std::u16string_view PageText3 = u"Notes: ";
// Form2, Label8
constexpr std::u16string_view PageText4 =
    u"You can use Notepad (or any text editor) to create Keys. The file "
    u"\"fox.txt\" is provided as a sample Key. To see how it works, type "
    u"\"fox\" (without the quotes) in the File Name box and click Get Key. ";
// Form2, Label9
constexpr std::u16string_view PageText5 =
    u"When creating text files to use as Keys, you may use any character "
    u"that Windows recognizes. The file names should be short and "
    u"descriptive of the group of people using the same Key. If you use the "
    u"file fox.txt, anyone with the software will be able to decode and "
    u"decrypt your messages.";
// Form2, Label10
constexpr std::u16string_view PageText6 =
    u"Short encryption keys are less secure than longer ones. I recommend "
    u"at least fifteen characters. The Key that I use for truly sensitive "
    u"stuff sent between my partners is stored on a floppy disk and locked "
    u"away.  I copy the file to the Velmira folder only when I need it. And "
    u"I delete it when I'm finished.";
// Form3, Label2
constexpr std::u16string_view PageText7 =
    u"Put some text into the main text box by either typing directly in the "
    u"box or clicking 'Get Clipboard' to retrieve text previously cut or "
    u"copied from some other application. Click on the 'Encrypt/Encode' "
    u"button.";
// Form3, Label4
constexpr std::u16string_view PageText8 =
    u"In the application that contains the code, cut or copy the code to "
    u"the clipboard. In Velmira Max, click 'Get Clipboard' and then click "
    u"the 'Decode/Decrypt' button.";
// Form3, Label6
constexpr std::u16string_view PageText9 =
    u"The coding/decoding algorithm that allows the data to be transmitted "
    u"via E-mail and to be decoded at the other end without any loss of "
    u"text or formatting is pretty straightforward and takes very little "
    u"time. The results this algorithm is a text string that is "
    u"significantly more than twice the length of the original text. "
    u"However, the encrypting/decrypting algorithm does take time. While "
    u"Velmira Max will handle large blocks of text, I recommend encrypting "
    u"either short messages or only the confidential portions of longer "
    u"ones.";
// Form3, Label7
constexpr std::u16string_view PageText10 =
    u"When decoding / decrypting a message with the wrong Key there are two "
    u"possible results.  One is that you get something that doesn't make "
    u"sense.  In this case, immediately click 'Encrypt/Encode' to get back "
    u"to the original code and change the Key to the correct one.  The "
    u"other possibility is an error message.  In this case, nothing is "
    u"changed and the code is still on the clipboard.  Change the Key to "
    u"the correct one and decode again.";
// Form3, Label8
constexpr std::u16string_view PageText11 =
    u"By default, closing the program via the 'Exit' button will clear the "
    u"clipboard.  ";

// The web page's variants of the sentences that would be false there.
// Form2, Label7: Get Key picks a file instead of reading a typed name.
constexpr std::u16string_view WebPageText1 = u"OR  Click \"Get Key\" and pick a text file (a \".txt\" file) ";
// Form2, Label5
constexpr std::u16string_view WebPageText2 =
    u"on this device. The whole file becomes the Key, and its name shows in "
    u"the File Name box.  ";
// Form2, Label8: a phone or a Mac has no Notepad, and the page carries the
// sample key itself (its "Sample Key" button, below the sentence); a fox.txt
// saved by hand would end in the editor's line break, not in fox.txt's CR LF.
constexpr std::u16string_view WebPageText4 =
    u"You can use any text editor to create Keys. The file "
    u"\"fox.txt\" comes with the desktop program as a sample Key; it holds "
    u"the line \"The quick brown fox jumps over the lazy dog.\" and a line "
    u"break. To see how it works, click \"Sample Key\" below, or copy fox.txt "
    u"to this device, click Get Key and pick it. ";
// Form2, Label9: a key file is read byte for byte, whatever system made it.
constexpr std::u16string_view WebPageText5 =
    u"When creating text files to use as Keys, you may use any character. "
    u"The file names should be short and descriptive of the group of people "
    u"using the same Key. If you use the file fox.txt, anyone with the "
    u"software will be able to decode and decrypt your messages.";
// Form2, Label10: the page has no folder of its own.
constexpr std::u16string_view WebPageText6 =
    u"Short encryption keys are less secure than longer ones. I recommend "
    u"at least fifteen characters. The Key that I use for truly sensitive "
    u"stuff sent between my partners is stored on a floppy disk and locked "
    u"away.  I copy the file to this device only when I need it. And "
    u"I delete it when I'm finished.";
// Form3, Label8: the page has Clear where the desktop has Exit.
constexpr std::u16string_view WebPageText11 =
    u"The 'Clear' button clears the clipboard and empties the boxes.  ";

ControlLayout Label(ControlId id, int left, int top, int width, int height, int tab, std::u16string_view text,
                    std::optional<FontSpec> font = std::nullopt) {
  ControlLayout c;
  c.id = id;
  c.name = std::string(NameOf(id));
  c.kind = ControlKind::Label;
  c.caption = UString(text);
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.tabPlace = tab;
  c.font = std::move(font);
  return c;
}

ControlLayout Control(ControlId id, ControlKind kind, std::u16string_view caption, int left, int top,
                      int width, int height, int tab) {
  ControlLayout c = Label(id, left, top, width, height, tab, caption);
  c.kind = kind;
  return c;
}

// A button of a page, with what it does there.
ControlLayout PageCommand(ControlId id, PageButton does, std::u16string_view caption, int left, int top,
                          int width, int height, int tab) {
  ControlLayout c = Control(id, ControlKind::Button, caption, left, top, width, height, tab);
  c.pageButton = does;
  return c;
}

// The bold faces of the page headings.
FontSpec Heading(double points) { return FontSpec{DesignFace, points, 700}; }

WindowLayout MakeForm1(Edition edition) {
  const bool web = edition == Edition::Web;
  WindowLayout w;
  w.id = WindowId::Form1;
  w.name = std::string(NameOf(w.id));
  w.title = u"Velmira Max";
  w.left = 3225;
  w.top = 3480;
  w.width = 8295;
  w.height = 5250;
  w.controlBox = true;
  w.minimizeButton = true;
  w.maximizeButton = false;
  w.whiteBackground = false;

  ControlLayout text1 = Control(ControlId::Text1, ControlKind::TextBox, u"", 0, 0, 8295, 3015, 3);
  text1.multiLine = true;
  text1.verticalScrollBar = true;
  text1.accessibleName = "Message";

  ControlLayout label2 = Label(ControlId::Label2, 2280, 3240, 975, 255, 10, u"File Name");
  label2.buddy = ControlId::Text3;

  ControlLayout option1 =
      Control(ControlId::Option1, ControlKind::OptionButton, u"Encrypt / Encode", 120, 360, 1695, 375, 4);
  option1.parent = ControlId::Frame1;
  ControlLayout option2 =
      Control(ControlId::Option2, ControlKind::OptionButton, u"Decode / Decrypt", 120, 840, 1695, 375, 5);
  option2.parent = ControlId::Frame1;

  ControlLayout text3 = Control(ControlId::Text3, ControlKind::TextBox, u"", 2280, 3480, 2295, 285, 0);

  ControlLayout label1 = Label(ControlId::Label1, 2280, 3840, 1455, 255, 8, u"Encryption Key");
  label1.buddy = ControlId::Text2;

  ControlLayout text2 = Control(ControlId::Text2, ControlKind::TextBox, u"", 2280, 4080, 2295, 735, 7);
  text2.multiLine = true;

  w.controls = {
      text1,
      label2,
      Control(ControlId::Command3, ControlKind::Button, u"View Instructions", 240, 3360, 1575, 375, 11),
      Control(ControlId::Frame1, ControlKind::Frame, u"Select", 4920, 3360, 1935, 1455, 6),
      option1,
      option2,
      text3,
      label1,
      Control(ControlId::Command4, ControlKind::Button, u"Get Key", 240, 3960, 1575, 375, 1),
      text2,
      Control(ControlId::Command1, ControlKind::Button, web ? u"Clear" : u"Exit", 7320, 4440, 615, 375, 9),
      Control(ControlId::Command2, ControlKind::Button, u"Get Clipboard", 240, 4560, 1575, 375, 2),
  };
  return w;
}

// The frame the pages share: the same place, no buttons in the title bar,
// white inside.
WindowLayout PageWindow(WindowId id, int width) {
  WindowLayout w;
  w.id = id;
  w.name = std::string(NameOf(id));
  w.title = u"Velmira Max";
  w.left = 1155;
  w.top = 2565;
  w.width = width;
  w.height = 5700;
  w.controlBox = false;
  w.minimizeButton = false;
  w.maximizeButton = false;
  w.whiteBackground = true;
  w.page = true;
  return w;
}

// The desktop's Label5 on Form2.
UString KeyFolderText() {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  return UString(PageText2);
#else
  return Format(PageText2, {Utf8ToUtf16(io::DataFolder())});
#endif
}

WindowLayout MakeForm2(Edition edition) {
  const bool web = edition == Edition::Web;
  WindowLayout w = PageWindow(WindowId::Form2, 7155);
  w.controls = {
      Label(ControlId::Label1, 120, 120, 1575, 255, 0, u"Instructions:", Heading(12)),
      Label(ControlId::Label2, 240, 480, 2415, 375, 2, u"Set the Encryption Key", Heading(9.75)),
      Label(ControlId::Label3, 240, 720, 2535, 255, 3, u"Use one of the following methods."),
      Label(ControlId::Label4, 240, 960, 6375, 255, 4, u"Type the Key directly into the Encryption Key Box."),
      Label(ControlId::Label7, 240, 1200, 6615, 255, 7, web ? WebPageText1 : PageText1),
      Label(ControlId::Label5, 240, 1440, 6735, 255, 5, web ? UString(WebPageText2) : KeyFolderText()),
      Label(ControlId::Label6, 240, 1920, 6615, 255, 6, PageText3),
      Label(ControlId::Label8, 240, 2160, 6135, 615, 8, web ? WebPageText4 : PageText4),
      Label(ControlId::Label9, 240, 2880, 6375, 855, 9, web ? WebPageText5 : PageText5),
      Label(ControlId::Label10, 240, 3840, 6495, 855, 11, web ? WebPageText6 : PageText6),
      PageCommand(ControlId::Command2, PageButton::Next, u"Next", 4560, 5280, 975, 375, 10),
      PageCommand(ControlId::Command1, PageButton::Close, u"Close", 5880, 5280, 975, 375, 1),
  };
  return w;
}

WindowLayout MakeForm3(Edition edition) {
  const bool web = edition == Edition::Web;
  WindowLayout w = PageWindow(WindowId::Form3, 7170);
  w.controls = {
      Label(ControlId::Label1, 240, 240, 1935, 255, 2, u"Encrypt/Encode", Heading(9.75)),
      Label(ControlId::Label2, 240, 480, 6375, 615, 3, PageText7),
      Label(ControlId::Label3, 240, 1200, 2055, 255, 4, u"Decode/Decrypt", Heading(9.75)),
      Label(ControlId::Label4, 240, 1440, 6615, 375, 5, PageText8),
      Label(ControlId::Label5, 240, 2040, 735, 255, 6, u"Notes:"),
      Label(ControlId::Label6, 240, 2280, 6615, 1215, 7, PageText9),
      Label(ControlId::Label7, 240, 3600, 6735, 1215, 8, PageText10),
      Label(ControlId::Label8, 240, 4680, 5655, 255, 9, web ? WebPageText11 : PageText11),
      PageCommand(ControlId::Command2, PageButton::Back, u"Back", 4560, 5280, 975, 375, 1),
      PageCommand(ControlId::Command1, PageButton::Close, u"Close", 5880, 5280, 975, 375, 0),
  };
  return w;
}

// Each window with its name and its layout, in the order of AllWindows.
struct WindowEntry {
  WindowId id;
  std::string_view name;
  WindowLayout (*make)(Edition edition);
};
constexpr WindowEntry Windows[] = {
    {WindowId::Form1, "Form1", MakeForm1},
    {WindowId::Form2, "Form2", MakeForm2},
    {WindowId::Form3, "Form3", MakeForm3},
};

constexpr bool OneEntryForEachWindow() {
  if (std::size(Windows) != WindowCount) return false;
  for (std::size_t i = 0; i < WindowCount; ++i) {
    if (Windows[i].id != AllWindows[i]) return false;
  }
  return true;
}
static_assert(OneEntryForEachWindow(), "one entry for each window, in the order of AllWindows");

std::array<WindowLayout, WindowCount> LayoutsFor(Edition edition) {
  std::array<WindowLayout, WindowCount> layouts;
  for (std::size_t i = 0; i < WindowCount; ++i) layouts[i] = Windows[i].make(edition);
  return layouts;
}

}  // namespace

std::string_view NameOf(WindowId window) { return Windows[IndexOf(window)].name; }

std::string_view NameOf(ControlId control) {
  static constexpr std::string_view Names[] = {
      "Text1",   "Text2",   "Text3",    "Label1",   "Label2",   "Label3",   "Label4",
      "Label5",  "Label6",  "Label7",   "Label8",   "Label9",   "Label10",  "Frame1",
      "Option1", "Option2", "Command1", "Command2", "Command3", "Command4",
  };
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
  return "?";
}

const WindowLayout& LayoutOf(WindowId window, Edition edition) {
  static const std::array<WindowLayout, WindowCount> desktop = LayoutsFor(Edition::Desktop);
  static const std::array<WindowLayout, WindowCount> web = LayoutsFor(Edition::Web);
  return (edition == Edition::Web ? web : desktop)[IndexOf(window)];
}

const ControlLayout* PageButtonOf(WindowId page, PageButton does) {
  for (const ControlLayout& c : LayoutOf(page).controls) {
    if (c.pageButton == does) return &c;
  }
  return nullptr;
}

const std::vector<WindowId>& InstructionPages() {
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
