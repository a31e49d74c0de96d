// The program's windows as standard controls at their layouts' places, with
// their frames, titles and icons; the controls' drawing order and their names
// for screen readers.
#include <gtest/gtest.h>
#include <oleacc.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "desktop/win32/test_support.h"

namespace vlmax::win32_tests {
namespace {

// --- Windows and controls

struct FrameCase {
  // The frame of one window: its client area in screen coordinates, and whether its style carries
  // WS_SYSMENU, WS_MINIMIZEBOX and WS_MAXIMIZEBOX.
  WindowId window;
  RECT client;  // screen pixels at 96 DPI
  bool systemMenu, minimize, maximize;
};

// GetClientRect reports a rectangle starting at 0,0, so both corners are moved to screen
// coordinates, the RECT being passed as two points. The result leaves out the border and the title
// bar.
RECT ScreenClientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST_F(Win32DesktopTest, WindowsHaveTheirClientAreasFramesAndTitles) {
  ASSERT_EQ(desktop_->Dpi(), 96) << "the test prefix runs at 96 DPI";
  std::vector<std::string> loads;
  std::vector<FrameCase> cases;
  for (WindowId id : AllWindows) {
    desktop_->LoadWindow(id);
    loads.push_back(Name(id) + " Load");
    const WindowLayout& layout = LayoutOf(id);
    const int left = PixelsAt(layout.left, DesignDpi), top = PixelsAt(layout.top, DesignDpi);
    cases.push_back(
        {id,
         {left, top, left + PixelsAt(layout.width, DesignDpi), top + PixelsAt(layout.height, DesignDpi)},
         layout.controlBox,
         layout.minimizeButton,
         layout.maximizeButton});
  }
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(Name(c.window));
    HWND hwnd = Form(c.window);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(ClassOf(hwnd), WindowClassName(c.window));
    EXPECT_EQ(WindowText(hwnd), u"Velmira Max");
    ExpectRect(ScreenClientOf(hwnd), c.client);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    EXPECT_EQ((style & WS_SYSMENU) != 0, c.systemMenu);
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.minimize);
    EXPECT_EQ((style & WS_MAXIMIZEBOX) != 0, c.maximize);
    EXPECT_NE(style & WS_THICKFRAME, 0);
  }
  EXPECT_EQ(sink_.events, loads);
}

TEST_F(Win32DesktopTest, TheMainWindowMinimizesAndRestoresButDoesNotMaximize) {
  HWND form1 = Form(WindowId::Form1);
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  // Taken in screen coordinates before the window changes state. It can be compared with the later
  // rectangle only because the restore puts the window back in place and SWP_NOMOVE keeps its
  // corner there.
  RECT before{};
  GetWindowRect(text1, &before);
  // SendMessageW returns after the window has handled the command, so the state can be read on the
  // next line without pumping messages.
  SendMessageW(form1, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(form1));
  SendMessageW(form1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(form1));
  SendMessageW(form1, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(form1));
  ExpectRect(ScreenClientOf(form1), {215, 232, 215 + 553, 232 + 350});
  // Resizing the frame moves and sizes nothing inside it.
  SetWindowPos(form1, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  // The new outer size of 300 by 200 is smaller than the old client area. GetWindowRect still
  // gives the full size of a child that its parent clips, so a box that kept its size reads the
  // same as before.
  RECT after{};
  GetWindowRect(text1, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // Minimizing, restoring and resizing must report nothing to the program; only the first Load
  // remains in the list.
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Form1 Load"});
}

TEST_F(Win32DesktopTest, EveryWindowCarriesTheProgramsIconInBothSizes) {
  for (WindowId id : AllWindows) desktop_->LoadWindow(id);
  for (WindowId id : AllWindows) {
    SCOPED_TRACE(Name(id));
    for (auto [which, size] :
         {std::pair<WPARAM, int>{ICON_BIG, 32}, std::pair<WPARAM, int>{ICON_SMALL, 16}}) {
      HICON icon = reinterpret_cast<HICON>(SendMessageW(Form(id), WM_GETICON, which, 0));
      ICONINFO info{};
      ASSERT_TRUE(icon && GetIconInfo(icon, &info));
      BITMAP mask{};
      GetObjectW(info.hbmMask, sizeof(mask), &mask);
      EXPECT_EQ(mask.bmWidth, size);
      EXPECT_NE(info.hbmColor, nullptr);
      if (info.hbmColor) DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    }
  }
}

// Places in the loop below are tested against whatever PixelsAt returns; the literal pixel numbers
// at the end of the test pin the conversion itself.
int ExpectedPixels(int twips) { return PixelsAt(twips, DesignDpi); }

TEST_F(Win32DesktopTest, ControlsAreStandardControlsAtTheirLayoutPlaces) {
  for (WindowId id : AllWindows) desktop_->LoadWindow(id);
  // In the face that the test prefix draws, every text fits its layout box,
  // so no label grows and nothing moves (other faces:
  // EveryLabelShowsItsWholeTextInTheFontsAtHand).
  ASSERT_EQ(FaceDrawn(Control(WindowId::Form1, ControlId::Label1)), L"Liberation Sans")
      << "the test prefix draws Liberation Sans";
  // Declared outside both loops so that the first control without a font of its own sets the
  // handle, and later ones on all windows are compared with it.
  HFONT defaultFont = nullptr;
  for (WindowId id : AllWindows) {
    const WindowLayout& layout = LayoutOf(id);
    for (const ControlLayout& c : layout.controls) {
      SCOPED_TRACE(Name(id) + " " + c.name);
      HWND hwnd = Control(id, c.id);
      ASSERT_NE(hwnd, nullptr);
      int left = ExpectedPixels(c.left), top = ExpectedPixels(c.top);
      // A child's layout place counts from its parent, so the parent's place is added, each part
      // converted to pixels before the sum. Only one level is followed: a parent inside another
      // parent would need more. If no control matches c.parent, the place counts from the window.
      for (const ControlLayout& parent : layout.controls) {
        if (parent.id == c.parent) {
          left += ExpectedPixels(parent.left);
          top += ExpectedPixels(parent.top);
        }
      }
      RECT r{};
      GetWindowRect(hwnd, &r);
      MapWindowPoints(nullptr, Form(id), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_EQ(r.left, left);
      EXPECT_EQ(r.top, top);
      EXPECT_EQ(r.right - r.left, ExpectedPixels(c.width));
      EXPECT_EQ(r.bottom - r.top, ExpectedPixels(c.height));
      EXPECT_EQ(GetDlgCtrlID(hwnd), *ControlIdFor(layout, c.id));

      const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
      const std::wstring cls = ClassOf(hwnd);
      switch (c.kind) {
        case ControlKind::Label:
          EXPECT_EQ(cls, L"Static");
          // Without SS_NOPREFIX a static control would take "&" in a caption as an underline mark
          // instead of showing it.
          EXPECT_NE(style & SS_NOPREFIX, 0);
          break;
        case ControlKind::TextBox:
          EXPECT_EQ(cls, L"Edit");
          EXPECT_EQ((style & ES_MULTILINE) != 0, c.multiLine);
          EXPECT_EQ((style & WS_VSCROLL) != 0, c.verticalScrollBar);
          EXPECT_EQ((style & WS_HSCROLL) != 0, false);
          // ES_WANTRETURN lets Enter start a new line in a multiline box instead of pressing the
          // default button.
          EXPECT_EQ((style & ES_WANTRETURN) != 0, c.multiLine);
          break;
        case ControlKind::Button:
          EXPECT_EQ(cls, L"Button");
          // The default button only while it has the focus (none has yet).
          EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
          break;
        case ControlKind::OptionButton:
          EXPECT_EQ(cls, L"Button");
          // The button type is a number in the low bits, not a set of flags, so it is masked and
          // compared whole. BS_RADIOBUTTON, unlike BS_AUTORADIOBUTTON, does not check itself when
          // clicked; the program has to set the mark.
          EXPECT_EQ(style & BS_TYPEMASK, BS_RADIOBUTTON);
          EXPECT_EQ(SendMessageW(hwnd, BM_GETCHECK, 0, 0), BST_UNCHECKED);
          break;
        case ControlKind::Frame:
          EXPECT_EQ(cls, L"Button");
          EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX);
          break;
      }
      const bool takesFocus = c.kind == ControlKind::TextBox || c.kind == ControlKind::Button ||
                              c.kind == ControlKind::OptionButton;
      // For a child window this bit means a Tab stop. It has the same value as WS_MAXIMIZEBOX,
      // which applies to top-level windows.
      EXPECT_EQ((style & WS_TABSTOP) != 0, takesFocus);
      EXPECT_EQ(WindowText(hwnd), c.kind == ControlKind::TextBox ? UString() : c.caption);

      HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
      LOGFONTW lf{};
      ASSERT_TRUE(font && GetObjectW(font, sizeof(lf), &lf));
      if (c.font) {
        // A negative lfHeight asks for a character height, not a cell height. At 96 DPI, 12 points
        // give 12 * 96 / 72 = 16, so -16.
        EXPECT_EQ(lf.lfHeight, -static_cast<LONG>(std::lround(c.font->points * 96 / 72)));
        EXPECT_EQ(lf.lfWeight, c.font->weight);
        EXPECT_EQ(std::wstring(lf.lfFaceName), std::wstring(c.font->face.begin(), c.font->face.end()));
      } else {
        // One default font on every window.
        if (!defaultFont) defaultFont = font;
        EXPECT_EQ(font, defaultFont);
        // 8 * 96 / 72 is 10.67, which rounds to 11.
        EXPECT_EQ(lf.lfHeight, -11);  // 8 points
        EXPECT_EQ(lf.lfWeight, FW_NORMAL);
      }
    }
  }
  // Spot checks of the conversion itself: the main text box spans the
  // window's top, and the first option button stands inside the frame.
  RECT text1{}, option1{};
  GetWindowRect(Control(WindowId::Form1, ControlId::Text1), &text1);
  GetWindowRect(Control(WindowId::Form1, ControlId::Option1), &option1);
  MapWindowPoints(nullptr, Form(WindowId::Form1), reinterpret_cast<POINT*>(&text1), 2);
  MapWindowPoints(nullptr, Form(WindowId::Form1), reinterpret_cast<POINT*>(&option1), 2);
  EXPECT_EQ(text1.left, 0);
  EXPECT_EQ(text1.top, 0);
  EXPECT_EQ(text1.right, 553);
  EXPECT_EQ(text1.bottom, 201);
  // The frame's place in the window plus the button's place in the frame: 336 across and, below,
  // 248 down.
  EXPECT_EQ(option1.left, 328 + 8);
  EXPECT_EQ(option1.top, 224 + 24);
  EXPECT_EQ(option1.right - option1.left, 113);
}

// --- Drawing order and names for screen readers

// The control whose pixels show at a point of the window's client area:
// children draw from the last sibling up, each clipped by the siblings
// before it (WS_CLIPSIBLINGS) and by its own window region.
HWND DrawnAt(HWND window, POINT at) {
  // GW_CHILD gives the topmost child and GW_HWNDNEXT goes down from there, so the first child that
  // covers the point is the one that shows.
  for (HWND h = GetWindow(window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    // Reads the child's own style bit. IsWindowVisible would also depend on the parent being
    // shown.
    if ((GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) == 0) continue;
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    if (!PtInRect(&r, at)) continue;
    // GetWindowRgn copies into a region that must already exist, and returns ERROR when the window
    // has none; then the full rectangle counts. Region coordinates start at the window's own
    // corner, hence the subtraction of r.left and r.top.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool cut = GetWindowRgn(h, region) != ERROR;
    const bool inside = !cut || PtInRegion(region, at.x - r.left, at.y - r.top);
    DeleteObject(region);
    if (inside) return h;
  }
  // No child covers the point. The caller compares with a real control, so this fails the test.
  return nullptr;
}

TEST_F(Win32DesktopTest, OverlappingControlsDrawInTheirOrder) {
  desktop_->LoadWindow(WindowId::Form2);
  desktop_->LoadWindow(WindowId::Form3);
  struct Overlap {
    WindowId window;
    ControlId front;
    ControlId behind;
  };
  const Overlap cases[] = {
      {WindowId::Form1, ControlId::Text3, ControlId::Label2},
      {WindowId::Form1, ControlId::Text2, ControlId::Label1},
      {WindowId::Form1, ControlId::Option1, ControlId::Frame1},
      {WindowId::Form1, ControlId::Option2, ControlId::Frame1},
      {WindowId::Form2, ControlId::Label3, ControlId::Label2},
      {WindowId::Form2, ControlId::Label7, ControlId::Label4},
      {WindowId::Form2, ControlId::Label7, ControlId::Label5},
      {WindowId::Form3, ControlId::Label8, ControlId::Label7},
  };
  for (const Overlap& c : cases) {
    SCOPED_TRACE(Name(c.window) + " " + std::string(NameOf(c.front)) + " over " +
                 std::string(NameOf(c.behind)));
    HWND form = Form(c.window);
    HWND front = Control(c.window, c.front);
    HWND behind = Control(c.window, c.behind);
    RECT a{}, b{}, both{};
    GetWindowRect(front, &a);
    GetWindowRect(behind, &b);
    // Without a common area the corner points below would mean nothing, so the test stops here.
    ASSERT_TRUE(IntersectRect(&both, &a, &b)) << "the two do not overlap";
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&both), 2);
    // DrawnAt takes clipping by siblings for granted. A control without this style could paint
    // over the one in front of it.
    EXPECT_NE(GetWindowLongPtrW(behind, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
    EXPECT_NE(GetWindowLongPtrW(front, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
    // The right and bottom edges lie outside a RECT, so the last pixel is one less: an overlap
    // from 100 to 110 ends at pixel 109.
    for (POINT at : {POINT{both.left, both.top}, POINT{both.right - 1, both.bottom - 1}}) {
      EXPECT_EQ(DrawnAt(form, at), front) << "at " << at.x << "," << at.y;
    }
  }
}

TEST_F(Win32DesktopTest, EachBoxComesRightAfterTheLabelThatNamesIt) {
  // Screen readers name an edit box after the static text right before it.
  HWND form1 = Form(WindowId::Form1);
  for (auto [box, label] :
       {std::pair{ControlId::Text3, ControlId::Label2}, std::pair{ControlId::Text2, ControlId::Label1}}) {
    SCOPED_TRACE(std::string(NameOf(box)));
    HWND named = Control(WindowId::Form1, box);
    // GW_HWNDPREV is the sibling just above in the stacking order, so the label lies above its
    // box. Yet OverlappingControlsDrawInTheirOrder wants the box to show where they overlap. Both
    // hold only if the label's window region leaves those points out; changing the order or the
    // region alone breaks one of the two tests.
    EXPECT_EQ(GetWindow(named, GW_HWNDPREV), Control(WindowId::Form1, label));
    // Reached by the Tab key, the label never is.
    EXPECT_EQ(GetWindowLongPtrW(Control(WindowId::Form1, label), GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(GetParent(named), form1);
  }
}

TEST_F(Win32DesktopTest, TheMainTextBoxHasTheLayoutsNameForScreenReaders) {
  // Text1 has no label: its name comes through the system's annotations.
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&services)))) {
    GTEST_SKIP() << "the system keeps no annotations";
  }
  // The probe writes to a button, so the annotation under test on Text1 is neither overwritten nor
  // cleared.
  HWND scratch = Control(WindowId::Form1, ControlId::Command1);
  const HRESULT kept = services->SetHwndPropStr(scratch, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                PROPID_ACC_NAME, L"Exit");
  const MSAAPROPID name = PROPID_ACC_NAME;
  // Takes the trial name off again. This and the Release come before the result is looked at, so
  // the skip below leaves nothing behind.
  services->ClearHwndProps(scratch, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
  services->Release();
  if (kept == E_NOTIMPL) GTEST_SKIP() << "the system keeps no annotations (Wine)";

  IAccessible* accessible = nullptr;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(Control(WindowId::Form1, ControlId::Text1),
                                                   static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                   reinterpret_cast<void**>(&accessible))));
  // CHILDID_SELF asks for the name of the box itself, not of an element inside it.
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR read = nullptr;
  // An object without a name answers S_FALSE, which SUCCEEDED would let pass, so S_OK is required
  // exactly.
  EXPECT_EQ(accessible->get_accName(self, &read), S_OK);
  // A wstring cannot be built from a null pointer, so a missing name is compared as an empty text.
  EXPECT_EQ(std::wstring(read ? read : L""), L"Message");
  // The caller owns the returned string; SysFreeString accepts null.
  SysFreeString(read);
  accessible->Release();
}

}  // namespace
}  // namespace vlmax::win32_tests
