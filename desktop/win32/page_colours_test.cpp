// The instruction pages' colours, chosen and followed as the system's
// colours change.
#include <gtest/gtest.h>

#include "desktop/win32/test_support.h"

namespace vlmax::win32_tests {
namespace {

// --- The instruction pages' colours

TEST(PageColours, WhiteWhereTheSystemsTextIsReadableOnItTheSystemsOwnPairOtherwise) {
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // Each row gives the arguments of ChoosePageColours, then the pair expected back. The last two
  // rows hold the contrast limit from both sides: white text on grey 117 gives 4.61:1 and keeps
  // the system's pair, while on grey 120 it gives 4.42:1, so the choice falls to ColoursOnWhite,
  // and black on white is expected.
  const struct {
    const char* name;
    COLORREF windowText, window;
    bool highContrast;
    COLORREF text, background;
  } cases[] = {
      {"the standard light scheme", black, white, false, black, white},
      {"grey text, readable on white (7:1)", RGB(89, 89, 89), RGB(240, 240, 240), false, RGB(89, 89, 89),
       white},
      {"a high-contrast-like scheme, white on black", white, black, false, white, black},
      {"a dark scheme", RGB(224, 224, 224), RGB(32, 32, 32), false, RGB(224, 224, 224), RGB(32, 32, 32)},
      {"high contrast on: the system's pair, black on white", black, white, true, black, white},
      {"high contrast on: the system's pair, even where white would do", RGB(0, 0, 128), RGB(255, 255, 0),
       true, RGB(0, 0, 128), RGB(255, 255, 0)},
      {"unreadable on white and on its own window: black on white", RGB(200, 200, 200), RGB(230, 230, 230),
       false, black, white},
      {"high contrast on, its pair unreadable: black on white", RGB(200, 200, 200), RGB(230, 230, 230), true,
       black, white},
      {"high contrast on, its pair at 4.61:1: the system's pair", white, RGB(117, 117, 117), true, white,
       RGB(117, 117, 117)},
      {"high contrast on, its pair at 4.42:1: black on white", white, RGB(120, 120, 120), true, black, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PageColours chosen = ChoosePageColours(c.windowText, c.window, c.highContrast);
    EXPECT_EQ(chosen.text, c.text);
    EXPECT_EQ(chosen.background, c.background);
  }
}

// Sets the system's window and window text colours for the life of the
// scope, as the control panel does (every top-level window hears of it).
class SystemColours {
 public:
  // The order of the two colours must match Elements, since SetSysColors pairs the arrays by
  // index.
  SystemColours(COLORREF windowText, COLORREF window) {
    const COLORREF colours[] = {windowText, window};
    SetSysColors(2, Elements, colours);
  }
  ~SystemColours() { SetSysColors(2, Elements, saved_); }
  SystemColours(const SystemColours&) = delete;
  SystemColours& operator=(const SystemColours&) = delete;

 private:
  static constexpr INT Elements[] = {COLOR_WINDOWTEXT, COLOR_WINDOW};
  // Initialised before the constructor's body runs, so it holds the colours from before the
  // change, which the destructor puts back.
  const COLORREF saved_[2] = {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)};
};

// What the page paints as its background and gives its labels, in a DC of
// its own.
struct Painted {
  COLORREF background, labelBackground, labelText;
};
// Asks the page to paint into a memory DC, so the result doesn't depend on the window being
// visible or uncovered on the screen.
Painted PaintedBy(HWND page, HWND label) {
  HDC screen = GetDC(page);
  HDC dc = CreateCompatibleDC(screen);
  // Made compatible with the screen's DC, not the memory DC: a new memory DC holds a monochrome
  // bitmap, and one made to match it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  SendMessageW(page, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  Painted painted{GetPixel(dc, 1, 1), CLR_INVALID, CLR_INVALID};
  // The page answers with the brush for the label's background and sets the text colour in the DC
  // itself, hence GetTextColor below. Without a brush, labelBackground stays CLR_INVALID and
  // matches no expected colour.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
  LOGBRUSH lb{};
  if (brush && GetObjectW(brush, sizeof(lb), &lb)) painted.labelBackground = lb.lbColor;
  painted.labelText = GetTextColor(dc);
  // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(page, screen);
  return painted;
}

TEST_F(Win32DesktopTest, ThePagesFollowTheSystemsColoursWhereWhiteWouldBeUnreadable) {
  Open(WindowId::Form2);
  HWND page = Form(WindowId::Form2);
  HWND label = Control(WindowId::Form2, ControlId::Label4);
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  // Kept for the end of the test, as the machine's own scheme need not give a white page.
  const COLORREF before = PaintedBy(page, label).background;
  {
    SystemColours light(black, white);
    const Painted p = PaintedBy(page, label);
    EXPECT_EQ(p.background, white);
    EXPECT_EQ(p.labelBackground, white);
    EXPECT_EQ(p.labelText, black);
  }
  {
    // The scope above has ended, so this one again saves the machine's own colours.
    SystemColours inverted(white, black);
    Pump();
    const Painted p = PaintedBy(page, label);
    EXPECT_EQ(p.background, black);
    EXPECT_EQ(p.labelBackground, black);
    EXPECT_EQ(p.labelText, white);
    // Every other page opened now comes up in them too, its texts as its
    // headings.
    for (WindowId other : InstructionPages()) {
      // Form2 is already open and was checked above.
      if (other == WindowId::Form2) continue;
      Open(other);
      for (const ControlLayout& c : LayoutOf(other).controls) {
        if (c.kind != ControlKind::Label) continue;
        SCOPED_TRACE(std::string(NameOf(other)) + " " + c.name);
        const Painted opened = PaintedBy(Form(other), Control(other, c.id));
        EXPECT_EQ(opened.background, black);
        EXPECT_EQ(opened.labelText, white);
      }
    }
  }
  // The system's colours back, the page's with them.
  Pump();
  EXPECT_EQ(PaintedBy(page, label).background, before);
  // The colours the desktop reports must agree with what the page paints.
  EXPECT_EQ(desktop_->PageColoursNow().background, before);
}

}  // namespace
}  // namespace vlmax::win32_tests
