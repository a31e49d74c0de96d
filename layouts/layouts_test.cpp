/*
 * Checks the window layouts as plain data, without opening a window. The tests fetch a window's
 * layout with LayoutOf, pick single controls from it with Find, and compare fields through const
 * references, so no test changes what another reads and they can run in any order. One group
 * states rules that hold between controls: tab order, containment, overlap and page turning.
 * Another compares the layouts with tables of positions and texts written out here, so a
 * deliberate change to the design has to be made in those tables too. The last ones set the web
 * edition against the desktop one and check the heading fonts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "layouts/layouts.h"
#include "io/key_file.h"
#include "text/unicode.h"

namespace vlmax {

// GoogleTest finds this by argument-dependent lookup when it prints a WindowId, so it has to stand
// in vlmax itself: in the unnamed namespace below, that lookup would miss it. Failures then show
// the layout's name instead of a number.
void PrintTo(WindowId window, std::ostream* out) { *out << LayoutOf(window).name; }

namespace {

// Searches the window's layout from front to back and hands out a reference into it, not a copy.
// The window is needed along with the id because ids repeat: Form1, Form2 and Form3 each have a
// Command1. LayoutOf is called without an edition, so tests that need the web texts must go
// another way.
const ControlLayout& Find(WindowId window, ControlId id) {
  const auto& controls = LayoutOf(window).controls;
  const auto found =
      std::find_if(controls.begin(), controls.end(), [&](const ControlLayout& c) { return c.id == id; });
  // The ASSERT macros work only in functions that return void, so a missing control is reported by
  // an exception. GoogleTest turns it into a failure of the running test, and the message names
  // the control.
  if (found == controls.end()) throw std::out_of_range(std::string(NameOf(id)));
  return *found;
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one ending
// at 3495 and one starting at 3495 are apart, while a start at 3480 overlaps by 15. Both controls
// must be measured from the same origin, or the answer means nothing.
bool Overlap(const ControlLayout& a, const ControlLayout& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// Holds no state of its own; it only carries the WindowId, so each TEST_P below runs once for each
// window as a test of its own.
class EveryWindow : public ::testing::TestWithParam<WindowId> {};

TEST_P(EveryWindow, TabPlacesAreOneSequenceAndNamesUnique) {
  const WindowLayout& layout = LayoutOf(GetParam());
  EXPECT_EQ(layout.id, GetParam());
  EXPECT_EQ(LayoutOf(GetParam(), Edition::Web).id, GetParam());
  EXPECT_EQ(layout.name, NameOf(GetParam()));
  EXPECT_EQ(layout.title, u"Velmira Max");
  std::vector<int> places;
  std::set<std::string> names;
  for (const ControlLayout& c : layout.controls) {
    places.push_back(c.tabPlace);
    // insert returns false in second when the name is already in the set, so the failure names the
    // later of two controls that share a name.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
  }
  std::sort(places.begin(), places.end());
  // Once sorted, n places must read 0 to n-1, which rules out gaps and duplicates together.
  // Form1's twelve controls have to give 0 to 11; places 0, 1, 1, 3 would fail at index 2, where 1
  // stands instead of 2.
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i));
}

TEST_P(EveryWindow, EveryControlLiesInsideItsParent) {
  const WindowLayout& layout = LayoutOf(GetParam());
  for (const ControlLayout& c : layout.controls) {
    // The limits start as the client area and are replaced by the frame's size for a control with
    // a parent, since such a control is placed relative to its frame. Option2 in Frame1 reaches
    // 840 + 375 = 1215, within the frame's height of 1455.
    int width = layout.width, height = layout.height;
    if (c.parent) {
      // The parent is looked up in the same window, so a parent id from elsewhere ends the test
      // with Find's exception. The frame's own position is checked when the loop comes to it as a
      // control.
      const ControlLayout& frame = Find(GetParam(), *c.parent);
      EXPECT_EQ(frame.kind, ControlKind::Frame);
      width = frame.width;
      height = frame.height;
    }
    EXPECT_GE(c.left, 0) << c.name;
    EXPECT_GE(c.top, 0) << c.name;
    // Touching the far edge is allowed: Text1 starts at 0 and is exactly as wide as Form1, 8295.
    EXPECT_LE(c.left + c.width, width) << c.name;
    EXPECT_LE(c.top + c.height, height) << c.name;
  }
}

// The parameters come from AllWindows, so a new window gets these tests without a change here. The
// lambda makes the layout's name part of the test's name, so names have to be unique and made of
// characters GoogleTest accepts there: ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, EveryWindow, ::testing::ValuesIn(AllWindows),
                         [](const auto& test) { return LayoutOf(test.param).name; });

TEST(Form1Layout, FocusStartsInTheFileNameBoxAndOnlyTheLabelsMeetTheirBoxes) {
  const WindowLayout& form1 = LayoutOf(WindowId::Form1);
  EXPECT_TRUE(form1.controlBox);
  EXPECT_TRUE(form1.minimizeButton);
  EXPECT_FALSE(form1.maximizeButton);
  EXPECT_FALSE(form1.whiteBackground);
  EXPECT_FALSE(form1.page);
  EXPECT_EQ(Find(WindowId::Form1, ControlId::Text3).tabPlace, 0);

  // Each label reaches 15 twips into the box it names; nothing else overlaps.
  for (const auto& [label, box] :
       {std::pair{ControlId::Label2, ControlId::Text3}, std::pair{ControlId::Label1, ControlId::Text2}}) {
    // The numbers of a label and its box do not match: Label2 belongs to Text3 and Label1 to
    // Text2.
    const ControlLayout& l = Find(WindowId::Form1, label);
    const ControlLayout& b = Find(WindowId::Form1, box);
    EXPECT_EQ(l.buddy, box);
    // For Label2 and Text3 this is 3240 + 255 - 3480 = 15, and for Label1 and Text2 it is 3840 +
    // 255 - 4080 = 15.
    EXPECT_EQ(l.top + l.height - b.top, 15) << l.name;
  }
  for (const ControlLayout& a : form1.controls) {
    for (const ControlLayout& b : form1.controls) {
      // Controls inside a frame are skipped because their coordinates start at the frame's corner.
      // Option1 at 120, 360 would otherwise seem to lie on Text1, which covers the top of the
      // window. The addresses are compared so that a control is not tested against itself.
      if (&a == &b || a.parent || b.parent) continue;
      const bool labelOnItsBox = a.buddy == b.id || b.buddy == a.id;
      // The equality works in both directions: a pair that should be apart fails when it overlaps,
      // and a label moved off its box fails because it no longer does. Every pair comes up twice,
      // once in each order, which is why the buddy is looked for on both sides.
      EXPECT_EQ(Overlap(a, b), labelOnItsBox) << a.name << " " << b.name;
    }
  }
  const ControlLayout& text1 = Find(WindowId::Form1, ControlId::Text1);
  EXPECT_EQ(text1.width, form1.width);
  // No label stands on Text1 as the other two boxes have one, so it needs a name of its own for
  // accessibility.
  EXPECT_FALSE(text1.accessibleName.empty());
}

// Every page of the list lies at the first one's place, with no buttons in
// its title bar and white inside. Its buttons close it and turn the pages:
// Close on every page, first in the tab order and at one place on all;
// Back on every page but the first and Next on every page but the last,
// each where the other stands on the page it turns to. No label lies under
// a button.
TEST(PageLayouts, EveryPageClosesAndTurnsToTheNextAndThePreviousPage) {
  const std::vector<WindowId>& pages = InstructionPages();
  // Fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(pages.empty());
  const WindowLayout& first = LayoutOf(pages.front());
  // std::tie gives a tuple of references into the control, which compares by value. The control
  // must outlive the tuple, as those in the layouts do here.
  const auto place = [](const ControlLayout& c) { return std::tie(c.left, c.top, c.width, c.height); };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const WindowLayout& page = LayoutOf(pages[i]);
    // Adds the page's name to every failure in this pass of the loop, since many of the checks
    // below do not say which page they are on.
    SCOPED_TRACE(page.name);
    EXPECT_TRUE(page.page);
    EXPECT_FALSE(page.controlBox);
    EXPECT_FALSE(page.minimizeButton);
    EXPECT_FALSE(page.maximizeButton);
    EXPECT_TRUE(page.whiteBackground);
    EXPECT_EQ(std::tie(page.left, page.top), std::tie(first.left, first.top));
    // A multiset keeps duplicates, so a page with two Close buttons counts 2 and fails; a plain
    // set would hide the second.
    std::multiset<PageButton> marked;
    for (const ControlLayout& c : page.controls) {
      // Checked in both directions: a button without a mark fails, and so does a marked control
      // that is not a button.
      EXPECT_EQ(c.kind == ControlKind::Button, c.pageButton != PageButton::None) << c.name;
      if (c.pageButton != PageButton::None) marked.insert(c.pageButton);
    }
    EXPECT_EQ(marked.count(PageButton::Close), 1u);
    // With the two pages Form2 and Form3, the first must have no Back and one Next, and the second
    // one Back and no Next.
    EXPECT_EQ(marked.count(PageButton::Back), i > 0 ? 1u : 0u);
    EXPECT_EQ(marked.count(PageButton::Next), i + 1 < pages.size() ? 1u : 0u);
    const ControlLayout* close = PageButtonOf(pages[i], PageButton::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->caption, u"Close");
    // The first page's Close can be dereferenced here because the first pass of the loop has
    // already looked it up and would have ended the test on null.
    EXPECT_EQ(place(*close), place(*PageButtonOf(pages.front(), PageButton::Close)));
    if (const ControlLayout* next = PageButtonOf(pages[i], PageButton::Next)) {
      EXPECT_EQ(next->caption, u"Next");
      const ControlLayout* back = PageButtonOf(pages[i + 1], PageButton::Back);
      ASSERT_NE(back, nullptr);
      // Form2's Next and Form3's Back both stand at 4560, 5280 with size 975 by 375, so the
      // pointer rests on the way back after turning a page.
      EXPECT_EQ(place(*next), place(*back));
    }
    if (const ControlLayout* back = PageButtonOf(pages[i], PageButton::Back)) {
      EXPECT_EQ(back->caption, u"Back");
    }
    for (const ControlLayout& button : page.controls) {
      if (button.kind != ControlKind::Button) continue;
      // Close comes first among the buttons, not among all controls: on Form2 it has tab place 1,
      // behind Label1 at 0. The comparison allows equality because the loop also meets Close
      // itself.
      EXPECT_LE(close->tabPlace, button.tabPlace) << button.name;
      for (const ControlLayout& c : page.controls) {
        if (c.kind != ControlKind::Label) continue;
        // Only labels against buttons are tested. Labels may run into each other: Form3's Label7
        // ends at 3600 + 1215 = 4815, below the top of Label8 at 4680.
        EXPECT_FALSE(Overlap(c, button)) << c.name << " " << button.name;
      }
    }
  }
  // The main window has no page's buttons.
  for (const ControlLayout& c : LayoutOf(WindowId::Form1).controls) {
    EXPECT_EQ(c.pageButton, PageButton::None) << c.name;
  }
}

// The design as it was drawn, in twips: every window's client area, and
// every control's place, size and tab place. The one place where they are
// written out for the tests; the others compare the layouts with each other.
TEST(Layouts, EveryWindowAndControlStandsWhereTheDesignPutsIt) {
  // One row of the table. left and top count from the parent, so the rows of Option1 and Option2
  // are relative to Frame1 and not to the window.
  struct Placed {
    ControlId control;
    int left, top, width, height, tab;
  };
  const struct {
    WindowId window;
    struct {
      int left, top, width, height;
    } area;
    std::vector<Placed> controls;
  } design[] = {
      {WindowId::Form1,
       {3225, 3480, 8295, 5250},
       {
           {ControlId::Text1, 0, 0, 8295, 3015, 3},
           {ControlId::Label2, 2280, 3240, 975, 255, 10},
           {ControlId::Command3, 240, 3360, 1575, 375, 11},
           {ControlId::Frame1, 4920, 3360, 1935, 1455, 6},
           {ControlId::Option1, 120, 360, 1695, 375, 4},  // in Frame1
           {ControlId::Option2, 120, 840, 1695, 375, 5},  // in Frame1
           {ControlId::Text3, 2280, 3480, 2295, 285, 0},
           {ControlId::Label1, 2280, 3840, 1455, 255, 8},
           {ControlId::Command4, 240, 3960, 1575, 375, 1},
           {ControlId::Text2, 2280, 4080, 2295, 735, 7},
           {ControlId::Command1, 7320, 4440, 615, 375, 9},
           {ControlId::Command2, 240, 4560, 1575, 375, 2},
       }},
      {WindowId::Form2,
       {1155, 2565, 7155, 5700},
       {
           {ControlId::Label1, 120, 120, 1575, 255, 0},
           {ControlId::Label2, 240, 480, 2415, 375, 2},
           {ControlId::Label3, 240, 720, 2535, 255, 3},
           {ControlId::Label4, 240, 960, 6375, 255, 4},
           {ControlId::Label7, 240, 1200, 6615, 255, 7},
           {ControlId::Label5, 240, 1440, 6735, 255, 5},
           {ControlId::Label6, 240, 1920, 6615, 255, 6},
           {ControlId::Label8, 240, 2160, 6135, 615, 8},
           {ControlId::Label9, 240, 2880, 6375, 855, 9},
           {ControlId::Label10, 240, 3840, 6495, 855, 11},
           {ControlId::Command2, 4560, 5280, 975, 375, 10},
           {ControlId::Command1, 5880, 5280, 975, 375, 1},
       }},
      {WindowId::Form3,
       {1155, 2565, 7170, 5700},
       {
           {ControlId::Label1, 240, 240, 1935, 255, 2},
           {ControlId::Label2, 240, 480, 6375, 615, 3},
           {ControlId::Label3, 240, 1200, 2055, 255, 4},
           {ControlId::Label4, 240, 1440, 6615, 375, 5},
           {ControlId::Label5, 240, 2040, 735, 255, 6},
           {ControlId::Label6, 240, 2280, 6615, 1215, 7},
           {ControlId::Label7, 240, 3600, 6735, 1215, 8},
           {ControlId::Label8, 240, 4680, 5655, 255, 9},
           {ControlId::Command2, 4560, 5280, 975, 375, 1},
           {ControlId::Command1, 5880, 5280, 975, 375, 0},
       }},
  };
  // Every window is in the design, a new one too.
  for (WindowId window : AllWindows) {
    // The entry is searched for by its id, so the order of the table does not matter and a window
    // without an entry is reported by name.
    const auto designed =
        std::find_if(std::begin(design), std::end(design), [&](const auto& d) { return d.window == window; });
    ASSERT_NE(designed, std::end(design)) << NameOf(window) << " has no place in the design";
    const WindowLayout& layout = LayoutOf(window);
    const auto& area = designed->area;
    // Comparing whole tuples puts all four numbers into one failure message instead of stopping at
    // a single field.
    EXPECT_EQ(std::tuple(layout.left, layout.top, layout.width, layout.height),
              std::tuple(area.left, area.top, area.width, area.height))
        << layout.name;
    // The loop below only proves that each designed control exists. The equal count adds the other
    // direction: a control that was added to the layout but not to the table shows up here.
    EXPECT_EQ(layout.controls.size(), designed->controls.size()) << layout.name;
    for (const Placed& p : designed->controls) {
      const ControlLayout& c = Find(window, p.control);
      EXPECT_EQ(std::tuple(c.left, c.top, c.width, c.height, c.tabPlace),
                std::tuple(p.left, p.top, p.width, p.height, p.tab))
          << layout.name << " " << c.name;
      const bool inFrame1 =
          window == WindowId::Form1 && (p.control == ControlId::Option1 || p.control == ControlId::Option2);
      // Every control but the two option buttons must have no parent. Without this check, a
      // control moved into or out of a frame could keep its numbers and still stand somewhere else
      // on the screen.
      EXPECT_EQ(c.parent, inFrame1 ? std::optional{ControlId::Frame1} : std::nullopt)
          << layout.name << " " << c.name;
    }
  }
}

// The one sentence that says where a key file is looked for: VLMax.exe's
// folder on Windows, the working folder and the data folder on Linux. This
// test runs in the build folder, where the data folder is the program's own
// folder, not the one it would be installed in.
std::u16string KeyFolderSentence() {
#ifdef _WIN32
  return u"and click \"Get Key\". The file must be in the same folder as VLMax.exe.  ";
#else
  // The folder is known only at run time, so the sentence is put together here, with the path
  // converted because captions are UTF-16. The two blanks at the end belong to the expected text,
  // as in the Windows sentence.
  return u"and click \"Get Key\". The file must be in the current folder or in " +
         Utf8ToUtf16(io::ProgramFolder()) + u".  ";
#endif
}

// Every text of every window, character for character: two blanks stay two
// blanks, and trailing blanks stay. The one place where they are written out
// for the tests; the others compare with the layouts.
TEST(Layouts, EveryTitleAndCaptionIsExact) {
  struct Case {
    WindowId window;
    ControlId label;
    std::u16string_view text;
  };
  // Kept in a named variable because the table holds string views, which do not own their
  // characters. A temporary placed directly in the row for Form2's Label5 would be gone before the
  // comparison.
  const std::u16string keyFolderSentence = KeyFolderSentence();
  const Case cases[] = {
      {WindowId::Form1, ControlId::Label2, u"File Name"},
      {WindowId::Form1, ControlId::Option1, u"Encrypt / Encode"},
      {WindowId::Form1, ControlId::Option2, u"Decode / Decrypt"},
      {WindowId::Form1, ControlId::Label1, u"Encryption Key"},
      {WindowId::Form1, ControlId::Command3, u"View Instructions"},
      {WindowId::Form1, ControlId::Frame1, u"Select"},
      {WindowId::Form1, ControlId::Command4, u"Get Key"},
      {WindowId::Form1, ControlId::Command1, u"Exit"},
      {WindowId::Form1, ControlId::Command2, u"Get Clipboard"},
      {WindowId::Form2, ControlId::Label1, u"Instructions:"},
      {WindowId::Form2, ControlId::Label2, u"Set the Encryption Key"},
      {WindowId::Form2, ControlId::Label3, u"Use one of the following methods."},
      {WindowId::Form2, ControlId::Label4, u"Type the Key directly into the Encryption Key Box."},
      {WindowId::Form2, ControlId::Command2, u"Next"},
      {WindowId::Form2, ControlId::Command1, u"Close"},
      {WindowId::Form3, ControlId::Label1, u"Encrypt/Encode"},
      {WindowId::Form3, ControlId::Label3, u"Decode/Decrypt"},
      {WindowId::Form3, ControlId::Label5, u"Notes:"},
      {WindowId::Form3, ControlId::Command2, u"Back"},
      {WindowId::Form3, ControlId::Command1, u"Close"},
      {WindowId::Form2, ControlId::Label7,
       u"OR  In the File Name box, type the name of a text file (without the \".txt\" "
       u"extension) "},
      {WindowId::Form2, ControlId::Label5, keyFolderSentence},
      {WindowId::Form2, ControlId::Label6, u"Notes: "},
      {WindowId::Form2, ControlId::Label8,
       u"You can use Notepad (or any text editor) to create Keys. The file \"fox.txt\" "
       u"is provided as a sample Key. To see how it works, type \"fox\" (without the "
       u"quotes) in the File Name box and click Get Key. "},
      {WindowId::Form2, ControlId::Label9,
       u"When creating text files to use as Keys, you may use any character that "
       u"Windows recognizes. The file names should be short and descriptive of the "
       u"group of people using the same Key. If you use the file fox.txt, anyone with "
       u"the software will be able to decode and decrypt your messages."},
      {WindowId::Form2, ControlId::Label10,
       u"Short encryption keys are less secure than longer ones. I recommend at least "
       u"fifteen characters. The Key that I use for truly sensitive stuff sent between "
       u"my partners is stored on a floppy disk and locked away.  I copy the file to "
       u"the Velmira folder only when I need it. And I delete it when I'm finished."},
      {WindowId::Form3, ControlId::Label2,
       u"Put some text into the main text box by either typing directly in the box or "
       u"clicking 'Get Clipboard' to retrieve text previously cut or copied from some "
       u"other application. Click on the 'Encrypt/Encode' button."},
      {WindowId::Form3, ControlId::Label4,
       u"In the application that contains the code, cut or copy the code to the "
       u"clipboard. In Velmira Max, click 'Get Clipboard' and then click the "
       u"'Decode/Decrypt' button."},
      {WindowId::Form3, ControlId::Label6,
       u"The coding/decoding algorithm that allows the data to be transmitted via "
       u"E-mail and to be decoded at the other end without any loss of text or "
       u"formatting is pretty straightforward and takes very little time. The results "
       u"this algorithm is a text string that is significantly more than twice the "
       u"length of the original text. However, the encrypting/decrypting algorithm "
       u"does take time. While Velmira Max will handle large blocks of text, I "
       u"recommend encrypting either short messages or only the confidential portions "
       u"of longer ones."},
      {WindowId::Form3, ControlId::Label7,
       u"When decoding / decrypting a message with the wrong Key there are two "
       u"possible results.  One is that you get something that doesn't make sense.  In "
       u"this case, immediately click 'Encrypt/Encode' to get back to the original "
       u"code and change the Key to the correct one.  The other possibility is an "
       u"error message.  In this case, nothing is changed and the code is still on the "
       u"clipboard.  Change the Key to the correct one and decode again."},
      {WindowId::Form3, ControlId::Label8,
       u"By default, closing the program via the 'Exit' button will clear the "
       u"clipboard.  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Find(c.window, c.label).caption, c.text) << NameOf(c.label);
  }
  // Nothing else shows a text: every other control's caption is empty.
  for (WindowId window : AllWindows) {
    EXPECT_EQ(LayoutOf(window).title, u"Velmira Max");
    for (const ControlLayout& c : LayoutOf(window).controls) {
      // Window and id must both match, since the same id carries different texts in different
      // windows. In the layouts as designed, only Form1's three text boxes have no row, so a
      // caption given to one of them, or to a new control, fails until it is listed.
      const bool pinned = std::any_of(std::begin(cases), std::end(cases),
                                      [&](const auto& p) { return p.window == window && p.label == c.id; });
      EXPECT_TRUE(pinned || c.caption.empty()) << LayoutOf(window).name << " " << c.name;
      // Text1 of Form1 must be called "Message", and every other control must leave this empty.
      EXPECT_EQ(c.accessibleName, c.id == ControlId::Text1 && window == WindowId::Form1 ? "Message" : "")
          << c.name;
    }
  }
}

// The web page's layouts differ from the desktop's in the sentences that
// would be false in a browser, and in nothing else.
TEST(WebLayouts, DifferOnlyInTheSentencesThatAreFalseInABrowser) {
  // Each row gives the full web text of one control. Whatever has no row must read the same in
  // both editions.
  const struct {
    WindowId window;
    ControlId control;
    std::u16string_view text;
  } differ[] = {
      {WindowId::Form1, ControlId::Command1, u"Clear"},
      {WindowId::Form2, ControlId::Label7, u"OR  Click \"Get Key\" and pick a text file (a \".txt\" file) "},
      {WindowId::Form2, ControlId::Label5,
       u"on this device. The whole file becomes the Key, and its name shows in the File "
       u"Name box.  "},
      {WindowId::Form2, ControlId::Label8,
       u"You can use any text editor to create Keys. The file \"fox.txt\" comes with the "
       u"desktop program as a sample Key; it holds the line \"The quick brown fox jumps "
       u"over the lazy dog.\" and a line break. To see how it works, click \"Sample Key\" "
       u"below, or copy fox.txt to this device, click Get Key and pick it. "},
      {WindowId::Form2, ControlId::Label9,
       u"When creating text files to use as Keys, you may use any character. The file "
       u"names should be short and descriptive of the group of people using the same "
       u"Key. If you use the file fox.txt, anyone with the software will be able to "
       u"decode and decrypt your messages."},
      {WindowId::Form2, ControlId::Label10,
       u"Short encryption keys are less secure than longer ones. I recommend at least "
       u"fifteen characters. The Key that I use for truly sensitive stuff sent between "
       u"my partners is stored on a floppy disk and locked away.  I copy the file to "
       u"this device only when I need it. And I delete it when I'm finished."},
      {WindowId::Form3, ControlId::Label8,
       u"The 'Clear' button clears the clipboard and empties the boxes.  "},
  };
  for (WindowId window : AllWindows) {
    const WindowLayout& desktop = LayoutOf(window);
    const WindowLayout& web = LayoutOf(window, Edition::Web);
    EXPECT_EQ(std::tie(web.title, web.page), std::tie(desktop.title, desktop.page));
    // Fatal, because the loop uses one index for both lists. It also means both editions must keep
    // their controls in the same order.
    ASSERT_EQ(web.controls.size(), desktop.controls.size());
    for (std::size_t i = 0; i < web.controls.size(); ++i) {
      const ControlLayout& d = desktop.controls[i];
      const ControlLayout& w = web.controls[i];
      // The id is compared along with the geometry, so two controls that swapped places in one
      // edition's list are noticed here.
      EXPECT_EQ(std::tie(w.id, w.kind, w.left, w.top, w.width, w.height, w.tabPlace, w.pageButton),
                std::tie(d.id, d.kind, d.left, d.top, d.width, d.height, d.tabPlace, d.pageButton));
      const auto changed = std::find_if(std::begin(differ), std::end(differ), [&](const auto& c) {
        return c.window == window && c.control == w.id;
      });
      if (changed == std::end(differ)) {
        EXPECT_EQ(w.caption, d.caption) << w.name;
      } else {
        EXPECT_EQ(w.caption, changed->text) << w.name;
        // Keeps the table honest: a row whose text has become equal to the desktop's fails, and
        // must be taken out.
        EXPECT_NE(w.caption, d.caption) << w.name;
      }
    }
  }
}

TEST(PageLayouts, HeadingsAreBold) {
  const struct {
    WindowId window;
    ControlId label;
    // Sizes are compared exactly, which works because 12 and 9.75 have exact binary forms as
    // double.
    double points;
  } cases[] = {
      {WindowId::Form2, ControlId::Label1, 12},
      {WindowId::Form2, ControlId::Label2, 9.75},
      {WindowId::Form3, ControlId::Label1, 9.75},
      {WindowId::Form3, ControlId::Label3, 9.75},
  };
  for (const auto& c : cases) {
    const ControlLayout& label = Find(c.window, c.label);
    // Fatal, because the lines below reach into the optional, which is undefined when it is empty.
    ASSERT_TRUE(label.font.has_value()) << label.name;
    EXPECT_EQ(label.font->face, "MS Sans Serif");
    EXPECT_EQ(label.font->points, c.points);
    // 700 is the usual weight number for bold; 400 is normal.
    EXPECT_EQ(label.font->weight, 700);
  }
}

}  // namespace
}  // namespace vlmax
