// The labels in the fonts at hand, each showing its whole text, at the
// system's DPI and on a monitor of another.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "desktop/win32/test_support.h"

namespace vlmax::win32_tests {
namespace {

// --- Labels

// Where a label's text draws in the label's own font at its width, broken
// into lines as the STATIC control breaks it: the rows from the top of its
// letters (below the font's internal leading, the room for accents over
// capitals, which these texts have none of) to the bottom of its last line.
struct TextRows {
  int top = 0, bottom = 0;
};
TextRows TextRowsIn(HWND label) {
  const UString text = WindowText(label);
  RECT box{};
  GetClientRect(label, &box);
  RECT needed{0, 0, box.right, 0};
  HDC dc = GetDC(label);
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  return {static_cast<int>(metrics.tmInternalLeading), static_cast<int>(needed.bottom)};
}

// Where a control's pixels can show in the window's client area: its place,
// cut by its window region.
HRGN ShownRegion(HWND window, HWND control) {
  const RECT r = PlaceIn(window, control);
  HRGN shown = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(control, shown) == ERROR) {
    SetRectRgn(shown, r.left, r.top, r.right, r.bottom);
  } else {
    OffsetRgn(shown, r.left, r.top);
  }
  return shown;
}

// Every label of the window shows its whole text: the text fits the label's
// box in the label's font, lies inside the client area, and no control drawn
// over the label covers any of it. Each label keeps its left edge and is
// never narrower or shorter than its layout.
// Prints what each label needs beside what its layout gives it.
void ExpectWholeTexts(const Win32Desktop& desktop, WindowId id) {
  HWND window = desktop.WindowHandle(id);
  const int dpi = desktop.DpiOf(id);
  RECT client{};
  GetClientRect(window, &client);
  for (const ControlLayout& c : LayoutOf(id).controls) {
    HWND control = desktop.ControlHandle(id, c.id);
    const RECT r = PlaceIn(window, control);
    RECT inside{};
    IntersectRect(&inside, &r, &client);
    EXPECT_TRUE(EqualRect(&inside, &r)) << Name(id) << " " << c.name << " reaches out of the window";
    if (c.kind != ControlKind::Label) continue;
    SCOPED_TRACE(Name(id) + " " + c.name);
    const TextRows rows = TextRowsIn(control);
    const int needed = rows.bottom;
    const int given = MulDiv(c.height, dpi, 1440);
    if (needed > given) {
      std::printf("%s %s at %d DPI needs %d px where the layout gives %d: the label has %d\n",
                  Name(id).c_str(), c.name.c_str(), dpi, needed, given, static_cast<int>(r.bottom - r.top));
    }
    EXPECT_EQ(r.left, MulDiv(c.left, dpi, 1440));
    EXPECT_GE(r.right - r.left, MulDiv(c.width, dpi, 1440));
    EXPECT_GE(r.bottom - r.top, given);
    EXPECT_LE(needed, r.bottom - r.top);
    // The boxes of the labels above reach into this one by a pixel or two,
    // as the layouts have them; the letters stand below that.
    const RECT text{r.left, r.top + rows.top, r.right, r.top + needed};
    HRGN textRegion = CreateRectRgnIndirect(&text);
    HRGN covered = CreateRectRgn(0, 0, 0, 0);
    for (HWND h = GetWindow(window, GW_CHILD); h && h != control; h = GetWindow(h, GW_HWNDNEXT)) {
      HRGN shown = ShownRegion(window, h);
      EXPECT_EQ(CombineRgn(covered, textRegion, shown, RGN_AND), NULLREGION)
          << "covered by the control with id " << GetDlgCtrlID(h);
      DeleteObject(shown);
    }
    DeleteObject(covered);
    DeleteObject(textRegion);
  }
}

TEST_F(Win32DesktopTest, EveryLabelShowsItsWholeTextInTheFontsAtHand) {
  for (WindowId id : AllWindows) desktop_->LoadWindow(id);
  std::printf("the windows draw in %ls\n", FaceDrawn(Control(WindowId::Form1, ControlId::Label1)).c_str());
  for (WindowId id : AllWindows) ExpectWholeTexts(*desktop_, id);
}

TEST_F(Win32DesktopTest, ThePagesKeepOneShapeWithTheirWholeTexts) {
  // Whatever their labels needed, turning a page keeps its size and its
  // buttons: Next where Back is on the page it turns to, Close where Close
  // is on every page.
  const std::vector<WindowId>& pages = InstructionPages();
  ASSERT_FALSE(pages.empty());
  for (WindowId page : pages) desktop_->LoadWindow(page);
  const auto clientOf = [&](WindowId page) {
    RECT client{};
    GetClientRect(Form(page), &client);
    return client;
  };
  const auto placeOf = [&](WindowId page, PageButton does) {
    const ControlLayout* button = PageButtonOf(page, does);
    return button ? PlaceIn(Form(page), Control(page, button->id)) : RECT{};
  };
  const RECT first = clientOf(pages.front());
  const RECT close = placeOf(pages.front(), PageButton::Close);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const WindowId page = pages[i];
    SCOPED_TRACE(Name(page));
    const RECT client = clientOf(page);
    std::printf("%s in %ls: %ld x %ld\n", Name(page).c_str(),
                FaceDrawn(Control(page, LayoutOf(page).controls.front().id)).c_str(), client.right,
                client.bottom);
    // One height; the widths are the layouts' (Form3 is 15 twips wider).
    EXPECT_EQ(client.bottom, first.bottom);
    EXPECT_EQ(client.right, MulDiv(LayoutOf(page).width, desktop_->DpiOf(page), 1440));
    const RECT closeHere = placeOf(page, PageButton::Close);
    EXPECT_TRUE(EqualRect(&closeHere, &close));
    if (i + 1 < pages.size()) {
      const RECT next = placeOf(page, PageButton::Next), back = placeOf(pages[i + 1], PageButton::Back);
      EXPECT_TRUE(EqualRect(&next, &back));
    }
    ExpectWholeTexts(*desktop_, page);
  }
}

TEST_F(Win32DesktopTest, AMonitorOfAnotherDpiScalesTheLayoutAndTheFonts) {
  ASSERT_EQ(desktop_->DpiOf(WindowId::Form1), 96);
  Open(WindowId::Form2);
  HWND form1 = Form(WindowId::Form1);
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  HWND option1 = Control(WindowId::Form1, ControlId::Option1);
  auto fontHeight = [](HWND control) {
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    return lf.lfHeight;
  };
  // As the system tells a window that has moved to a monitor of 144 DPI,
  // with the place it proposes.
  const RECT proposed{100, 80, 100 + 860, 80 + 560};
  for (WindowId id : {WindowId::Form1, WindowId::Form2}) {
    SendMessageW(Form(id), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&proposed));
  }
  EXPECT_EQ(desktop_->DpiOf(WindowId::Form1), 144);
  RECT frame{};
  GetWindowRect(form1, &frame);
  EXPECT_EQ(frame.left, 100);
  EXPECT_EQ(frame.top, 80);
  RECT client{};
  GetClientRect(form1, &client);
  EXPECT_EQ(client.right, 830);   // 8295 twips
  EXPECT_EQ(client.bottom, 525);  // 5250 twips
  ExpectRect(PlaceIn(form1, text1), {0, 0, 830, 302});
  ExpectRect(PlaceIn(form1, option1), {504, 372, 504 + 170, 372 + 38});     // in Frame1
  EXPECT_EQ(fontHeight(text1), -16);                                        // 8 points
  EXPECT_EQ(fontHeight(Control(WindowId::Form2, ControlId::Label1)), -24);  // 12 points
  for (WindowId id : {WindowId::Form1, WindowId::Form2}) ExpectWholeTexts(*desktop_, id);

  SendMessageW(form1, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&proposed));
  EXPECT_EQ(desktop_->DpiOf(WindowId::Form1), 96);
  GetClientRect(form1, &client);
  EXPECT_EQ(client.right, 553);
  EXPECT_EQ(client.bottom, 350);
  ExpectRect(PlaceIn(form1, text1), {0, 0, 553, 201});
  EXPECT_EQ(fontHeight(text1), -11);
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form2 Load"}));
}

}  // namespace
}  // namespace vlmax::win32_tests
