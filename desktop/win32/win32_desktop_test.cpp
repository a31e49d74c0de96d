// The Win32 desktop in this process, on real windows: the layouts as standard
// controls, focus and keys, box texts, option buttons, message boxes, the
// clipboard, the pointer and the program's end.
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui/layouts.h"
#include "desktop/core/screen_lines.h"
#include "desktop/win32/text_boxes.h"
#include "desktop/win32/win32_desktop.h"

namespace vlmax {
namespace {

using namespace std::string_literals;

std::string Name(WindowId window) { return std::string(NameOf(window)); }

UString WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  return UString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(got));
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The face that the control's font draws in, after the system's substitutions
// (MS Shell Dlg is Tahoma on Windows and in Wine with its own fonts); a
// bitmap face (MS Sans Serif at some sizes) by the name it has.
std::wstring FaceDrawn(HWND control) {
  HDC dc = GetDC(control);
  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  std::wstring face;
  if (const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr)) {
    std::vector<char> metrics(size);
    auto* m = reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data());
    if (GetOutlineTextMetricsW(dc, size, m)) {
      face = reinterpret_cast<const wchar_t*>(metrics.data() +
                                              reinterpret_cast<std::uintptr_t>(m->otmpFamilyName));
    }
  }
  if (face.empty()) {
    wchar_t name[LF_FACESIZE] = {};
    if (GetTextFaceW(dc, LF_FACESIZE, name) > 0) face = name;
  }
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return face;
}

// The events the desktop raises, as "Form1 Load" and "Form1 Option1".
class RecordingSink : public EventSink {
 public:
  std::vector<std::string> events;
  std::function<void(WindowId, ControlId)> onClick;

  void Load(WindowId window) override { events.push_back(Name(window) + " Load"); }
  void Click(WindowId window, ControlId control) override {
    events.push_back(Name(window) + " " + std::string(NameOf(control)));
    if (onClick) onClick(window, control);
  }
  // What a program does with a failed handler is its own affair: the sink
  // records the failure and runs onFailed.
  void Failed(std::exception_ptr failure) override {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      events.push_back(std::string("Failed: ") + e.what());
    }
    if (onFailed) onFailed();
  }
  std::function<void()> onFailed;
};

// Message boxes of this thread, answered from a timer while they are up.
struct SeenBox {
  std::wstring title;
  std::wstring text;
  bool ok = false;
  bool cancel = false;
  bool okIsDefault = false;
  bool icon = false;
  bool unexpected = false;
  HWND owner = nullptr;
  std::map<HWND, bool> othersEnabled;  // the thread's other top-level windows
  // In screen pixels: the frame, its client area, the text, the OK button
  // and the work area of the box's monitor; the title bar's minimum, the
  // title in the bold caption font beside the close button; the size the
  // text needs at the text control's width.
  RECT frame{}, client{}, textPlace{}, okPlace{}, workArea{};
  int titleShows = 0;
  SIZE textNeeds{};
};

RECT ScreenPlace(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

std::deque<int> answers;  // IDOK, IDCANCEL, or 0 for the close box
std::vector<SeenBox> seenBoxes;
HWND lastBox = nullptr;

std::vector<HWND> ThreadWindows() {
  std::vector<HWND> found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

SeenBox Inspect(HWND box) {
  SeenBox seen;
  wchar_t buffer[1024] = {};
  GetWindowTextW(box, buffer, 1024);
  seen.title = buffer;
  GetDlgItemTextW(box, 0xFFFF, buffer, 1024);
  seen.text = buffer;
  auto shown = [&](int id) {
    HWND item = GetDlgItem(box, id);
    return item && IsWindowVisible(item);
  };
  seen.ok = shown(IDOK);
  seen.cancel = shown(IDCANCEL);
  const LRESULT defId = SendMessageW(box, DM_GETDEFID, 0, 0);
  seen.okIsDefault = HIWORD(defId) == DC_HASDEFID && LOWORD(defId) == IDOK;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Static" || ClassOf(child) == L"STATIC") {
      const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
      if ((style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
          SendMessageW(child, STM_GETICON, 0, 0) != 0) {
        seen.icon = true;
      }
    }
  }
  seen.owner = GetWindow(box, GW_OWNER);
  seen.frame = ScreenPlace(box);
  GetClientRect(box, &seen.client);
  MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&seen.client), 2);
  if (HWND ok = GetDlgItem(box, IDOK)) seen.okPlace = ScreenPlace(ok);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
  seen.workArea = monitor.rcWork;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  metrics.lfCaptionFont.lfWeight = FW_BOLD;
  HFONT caption = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = GetDC(box);
  HGDIOBJ previous = SelectObject(dc, caption);
  SIZE title{};
  GetTextExtentPoint32W(dc, seen.title.c_str(), static_cast<int>(seen.title.size()), &title);
  seen.titleShows = static_cast<int>(title.cx) + GetSystemMetrics(SM_CXSIZE) +
                    (seen.frame.right - seen.frame.left) - (seen.client.right - seen.client.left);
  if (HWND text = GetDlgItem(box, 0xFFFF)) {
    seen.textPlace = ScreenPlace(text);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0)));
    RECT needed{0, 0, seen.textPlace.right - seen.textPlace.left, 0};
    DrawTextW(dc, seen.text.c_str(), static_cast<int>(seen.text.size()), &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
    seen.textNeeds = {needed.right - needed.left, needed.bottom - needed.top};
  }
  SelectObject(dc, previous);
  ReleaseDC(box, dc);
  DeleteObject(caption);
  for (HWND other : ThreadWindows()) {
    if (other != box && IsWindowVisible(other)) seen.othersEnabled[other] = IsWindowEnabled(other);
  }
  return seen;
}

void CALLBACK AnswerBoxes(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  for (HWND hwnd : ThreadWindows()) {
    if (ClassOf(hwnd) == L"#32770" && IsWindowVisible(hwnd)) box = hwnd;
  }
  if (!box || box == lastBox) return;
  lastBox = box;
  SeenBox seen = Inspect(box);
  int answer = 0;
  if (answers.empty()) {
    seen.unexpected = true;
  } else {
    answer = answers.front();
    answers.pop_front();
  }
  seenBoxes.push_back(seen);
  if (answer == 0) {
    PostMessageW(box, WM_CLOSE, 0, 0);
  } else {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
  }
}

// Handles what is waiting in the queue, outside the desktop's own loop.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Runs the desktop's event loop while the steps run one after the other,
// each as a message of its own, after everything posted before it. The steps
// stop when the program has no window left; after the last step whatever is
// still open is closed, so that the loop ends.
class StepRunner {
 public:
  StepRunner(Win32Desktop& desktop, std::vector<std::function<void()>> steps)
      : desktop_(desktop), steps_(std::move(steps)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VelmiraMaxTests.Steps";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~StepRunner() { DestroyWindow(hwnd_); }

  // The loop's exit status.
  int Run() {
    PostMessageW(hwnd_, WM_APP, 0, 0);
    SetTimer(hwnd_, 1, 20000, nullptr);
    const int status = desktop_.Run();
    KillTimer(hwnd_, 1);
    EXPECT_FALSE(timedOut_) << "the event loop did not end";
    return status;
  }
  std::size_t StepsRun() const { return next_; }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<StepRunner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_APP) {
      if (!self->AnyWindow()) return 0;
      if (self->next_ < self->steps_.size()) {
        self->steps_[self->next_++]();
        PostMessageW(hwnd, WM_APP, 0, 0);
      } else {
        self->CloseAll();
      }
      return 0;
    }
    if (self && message == WM_TIMER) {
      self->timedOut_ = true;
      self->CloseAll();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  bool AnyWindow() const {
    for (WindowId id : AllWindows) {
      if (desktop_.WindowHandle(id)) return true;
    }
    return false;
  }
  void CloseAll() {
    for (WindowId id : AllWindows) {
      desktop_.UnloadWindow(id);
    }
  }

  Win32Desktop& desktop_;
  std::vector<std::function<void()>> steps_;
  std::size_t next_ = 0;
  bool timedOut_ = false;
  HWND hwnd_ = nullptr;
};

void PostKey(HWND target, WORD key) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  PostMessageW(target, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
}

void Type(HWND box, std::u16string_view text) {
  for (char16_t c : text) SendMessageW(box, WM_CHAR, c, 1);
}

class Win32DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    answers.clear();
    seenBoxes.clear();
    lastBox = nullptr;
    timer_ = SetTimer(nullptr, 0, 10, AnswerBoxes);
    desktop_ = std::make_unique<Win32Desktop>(GetModuleHandleW(nullptr));
    desktop_->Connect(sink_);
    desktop_->Start();
    Pump();
  }
  void TearDown() override {
    desktop_.reset();
    KillTimer(nullptr, timer_);
    Pump();
    for (const SeenBox& box : seenBoxes) EXPECT_FALSE(box.unexpected) << "unexpected box";
  }

  HWND Form(WindowId window) const { return desktop_->WindowHandle(window); }
  HWND Control(WindowId window, ControlId control) const {
    return desktop_->ControlHandle(window, control);
  }
  void Open(WindowId page) {
    desktop_->LoadWindow(page);
    desktop_->ShowWindow(page);
    Pump();
  }
  // "Form1 Text3" for the control that has the focus.
  std::string FocusName() const {
    HWND focus = GetFocus();
    for (WindowId id : AllWindows) {
      for (const ControlLayout& c : LayoutOf(id).controls) {
        if (Control(id, c.id) == focus && focus) return Name(id) + " " + c.name;
      }
    }
    return "none";
  }

  RecordingSink sink_;
  std::unique_ptr<Win32Desktop> desktop_;
  UINT_PTR timer_ = 0;
};

// --- Windows and controls

struct FrameCase {
  WindowId window;
  RECT client;  // screen pixels at 96 DPI
  bool systemMenu, minimize, maximize;
};

RECT ScreenClientOf(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST_F(Win32DesktopTest, WindowsHaveTheirClientAreasFramesAndTitles) {
  ASSERT_EQ(desktop_->Dpi(), 96) << "the test prefix runs at 96 DPI";
  desktop_->LoadWindow(WindowId::Form2);
  desktop_->LoadWindow(WindowId::Form3);
  const FrameCase cases[] = {
      {WindowId::Form1, {215, 232, 215 + 553, 232 + 350}, true, true, false},
      {WindowId::Form2, {77, 171, 77 + 477, 171 + 380}, false, false, false},
      {WindowId::Form3, {77, 171, 77 + 478, 171 + 380}, false, false, false},
  };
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
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form2 Load", "Form3 Load"}));
}

TEST_F(Win32DesktopTest, TheMainWindowMinimizesAndRestoresButDoesNotMaximize) {
  HWND form1 = Form(WindowId::Form1);
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  RECT before{};
  GetWindowRect(text1, &before);
  SendMessageW(form1, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(form1));
  SendMessageW(form1, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(form1));
  SendMessageW(form1, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(form1));
  ExpectRect(ScreenClientOf(form1), {215, 232, 215 + 553, 232 + 350});
  // Resizing the frame moves and sizes nothing inside it.
  SetWindowPos(form1, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  RECT after{};
  GetWindowRect(text1, &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Form1 Load"});
}

TEST_F(Win32DesktopTest, EveryWindowCarriesTheProgramsIconInBothSizes) {
  desktop_->LoadWindow(WindowId::Form2);
  desktop_->LoadWindow(WindowId::Form3);
  for (WindowId id : AllWindows) {
    SCOPED_TRACE(Name(id));
    for (auto [which, size] : {std::pair<WPARAM, int>{ICON_BIG, 32}, std::pair<WPARAM, int>{ICON_SMALL, 16}}) {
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

int ExpectedPixels(int twips) { return PixelsAt(twips, DesignDpi); }

TEST_F(Win32DesktopTest, ControlsAreStandardControlsAtTheirLayoutPlaces) {
  for (WindowId id : AllWindows) desktop_->LoadWindow(id);
  // In the face that the test prefix draws, every text fits its layout box,
  // so no label grows and nothing moves (other faces:
  // EveryLabelShowsItsWholeTextInTheFontsAtHand).
  ASSERT_EQ(FaceDrawn(Control(WindowId::Form1, ControlId::Label1)), L"Liberation Sans")
      << "the test prefix draws Liberation Sans";
  HFONT defaultFont = nullptr;
  for (WindowId id : AllWindows) {
    const WindowLayout& layout = LayoutOf(id);
    for (const ControlLayout& c : layout.controls) {
      SCOPED_TRACE(Name(id) + " " + c.name);
      HWND hwnd = Control(id, c.id);
      ASSERT_NE(hwnd, nullptr);
      int left = ExpectedPixels(c.left), top = ExpectedPixels(c.top);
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
          EXPECT_NE(style & SS_NOPREFIX, 0);
          break;
        case ControlKind::TextBox:
          EXPECT_EQ(cls, L"Edit");
          EXPECT_EQ((style & ES_MULTILINE) != 0, c.multiLine);
          EXPECT_EQ((style & WS_VSCROLL) != 0, c.verticalScrollBar);
          EXPECT_EQ((style & WS_HSCROLL) != 0, false);
          EXPECT_EQ((style & ES_WANTRETURN) != 0, c.multiLine);
          break;
        case ControlKind::Button:
          EXPECT_EQ(cls, L"Button");
          // The default button only while it has the focus (none has yet).
          EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
          break;
        case ControlKind::OptionButton:
          EXPECT_EQ(cls, L"Button");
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
      EXPECT_EQ((style & WS_TABSTOP) != 0, takesFocus);
      EXPECT_EQ(WindowText(hwnd), c.kind == ControlKind::TextBox ? UString() : c.caption);

      HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
      LOGFONTW lf{};
      ASSERT_TRUE(font && GetObjectW(font, sizeof(lf), &lf));
      if (c.font) {
        EXPECT_EQ(lf.lfHeight, -static_cast<LONG>(std::lround(c.font->points * 96 / 72)));
        EXPECT_EQ(lf.lfWeight, c.font->weight);
        EXPECT_EQ(std::wstring(lf.lfFaceName),
                  std::wstring(c.font->face.begin(), c.font->face.end()));
      } else {
        // One default font on every window.
        if (!defaultFont) defaultFont = font;
        EXPECT_EQ(font, defaultFont);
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
  EXPECT_EQ(option1.left, 328 + 8);
  EXPECT_EQ(option1.top, 224 + 24);
  EXPECT_EQ(option1.right - option1.left, 113);
}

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
  HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  DrawTextW(dc, reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(text.size()),
            &needed, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  return {static_cast<int>(metrics.tmInternalLeading), static_cast<int>(needed.bottom)};
}

RECT PlaceIn(HWND window, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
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
    EXPECT_TRUE(EqualRect(&inside, &r))
        << Name(id) << " " << c.name << " reaches out of the window";
    if (c.kind != ControlKind::Label) continue;
    SCOPED_TRACE(Name(id) + " " + c.name);
    const TextRows rows = TextRowsIn(control);
    const int needed = rows.bottom;
    const int given = MulDiv(c.height, dpi, 1440);
    if (needed > given) {
      std::printf("%s %s at %d DPI needs %d px where the layout gives %d: the label has %d\n",
                  Name(id).c_str(), c.name.c_str(), dpi, needed, given,
                  static_cast<int>(r.bottom - r.top));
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
  desktop_->LoadWindow(WindowId::Form2);
  desktop_->LoadWindow(WindowId::Form3);
  std::printf("the windows draw in %ls\n",
              FaceDrawn(Control(WindowId::Form1, ControlId::Label1)).c_str());
  for (WindowId id : AllWindows) ExpectWholeTexts(*desktop_, id);
}

TEST_F(Win32DesktopTest, ThePagesKeepOneShapeWithTheirWholeTexts) {
  // Whatever their labels needed, turning a page keeps its size and its
  // buttons: Next where Back is, Close where Close is.
  desktop_->LoadWindow(WindowId::Form2);
  desktop_->LoadWindow(WindowId::Form3);
  RECT client2{}, client3{};
  GetClientRect(Form(WindowId::Form2), &client2);
  GetClientRect(Form(WindowId::Form3), &client3);
  std::printf("the pages in %ls: %ld x %ld and %ld x %ld\n",
              FaceDrawn(Control(WindowId::Form2, ControlId::Label3)).c_str(), client2.right,
              client2.bottom, client3.right, client3.bottom);
  // One height; the widths are the layouts' (Form3 is 15 twips wider).
  EXPECT_EQ(client2.bottom, client3.bottom);
  EXPECT_EQ(client2.right, MulDiv(LayoutOf(WindowId::Form2).width, desktop_->DpiOf(WindowId::Form2), 1440));
  for (ControlId button : {ControlId::Command1, ControlId::Command2}) {
    const RECT on2 = PlaceIn(Form(WindowId::Form2), Control(WindowId::Form2, button));
    const RECT on3 = PlaceIn(Form(WindowId::Form3), Control(WindowId::Form3, button));
    EXPECT_TRUE(EqualRect(&on2, &on3)) << static_cast<int>(button);
  }
  for (WindowId id : {WindowId::Form2, WindowId::Form3}) ExpectWholeTexts(*desktop_, id);
}

TEST_F(Win32DesktopTest, TheMainTextBoxHasTheLayoutsNameForScreenReaders) {
  // Text1 has no label: its name comes through the system's annotations.
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IAccPropServices, reinterpret_cast<void**>(&services)))) {
    GTEST_SKIP() << "the system keeps no annotations";
  }
  HWND scratch = Control(WindowId::Form1, ControlId::Command1);
  const HRESULT kept = services->SetHwndPropStr(scratch, static_cast<DWORD>(OBJID_CLIENT),
                                                CHILDID_SELF, PROPID_ACC_NAME, L"Exit");
  const MSAAPROPID name = PROPID_ACC_NAME;
  services->ClearHwndProps(scratch, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &name, 1);
  services->Release();
  if (kept == E_NOTIMPL) GTEST_SKIP() << "the system keeps no annotations (Wine)";

  IAccessible* accessible = nullptr;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(Control(WindowId::Form1, ControlId::Text1),
                                                   static_cast<DWORD>(OBJID_CLIENT),
                                                   IID_IAccessible,
                                                   reinterpret_cast<void**>(&accessible))));
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR read = nullptr;
  EXPECT_EQ(accessible->get_accName(self, &read), S_OK);
  EXPECT_EQ(std::wstring(read ? read : L""), L"Message");
  SysFreeString(read);
  accessible->Release();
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
    SendMessageW(Form(id), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&proposed));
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
  ExpectRect(PlaceIn(form1, option1), {504, 372, 504 + 170, 372 + 38});  // in Frame1
  EXPECT_EQ(fontHeight(text1), -16);  // 8 points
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

// --- The instruction pages' colours

TEST(PageColours, WhiteWhereTheSystemsTextIsReadableOnItTheSystemsOwnPairOtherwise) {
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
  const struct {
    const char* name;
    COLORREF windowText, window;
    bool highContrast;
    COLORREF text, background;
  } cases[] = {
      {"the standard light scheme", black, white, false, black, white},
      {"grey text, readable on white (7:1)", RGB(89, 89, 89), RGB(240, 240, 240), false,
       RGB(89, 89, 89), white},
      {"a high-contrast-like scheme, white on black", white, black, false, white, black},
      {"a dark scheme", RGB(224, 224, 224), RGB(32, 32, 32), false, RGB(224, 224, 224),
       RGB(32, 32, 32)},
      {"high contrast on: the system's pair, black on white", black, white, true, black, white},
      {"high contrast on: the system's pair, even where white would do", RGB(0, 0, 128),
       RGB(255, 255, 0), true, RGB(0, 0, 128), RGB(255, 255, 0)},
      {"unreadable on white and on its own window: black on white", RGB(200, 200, 200),
       RGB(230, 230, 230), false, black, white},
      {"high contrast on, its pair unreadable: black on white", RGB(200, 200, 200),
       RGB(230, 230, 230), true, black, white},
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
  SystemColours(COLORREF windowText, COLORREF window) {
    const COLORREF colours[] = {windowText, window};
    SetSysColors(2, Elements, colours);
  }
  ~SystemColours() { SetSysColors(2, Elements, saved_); }
  SystemColours(const SystemColours&) = delete;
  SystemColours& operator=(const SystemColours&) = delete;

 private:
  static constexpr INT Elements[] = {COLOR_WINDOWTEXT, COLOR_WINDOW};
  const COLORREF saved_[2] = {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_WINDOW)};
};

// What the page paints as its background and gives its labels, in a DC of
// its own.
struct Painted {
  COLORREF background, labelBackground, labelText;
};
Painted PaintedBy(HWND page, HWND label) {
  HDC screen = GetDC(page);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  SendMessageW(page, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  Painted painted{GetPixel(dc, 1, 1), CLR_INVALID, CLR_INVALID};
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(page, WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(label)));
  LOGBRUSH lb{};
  if (brush && GetObjectW(brush, sizeof(lb), &lb)) painted.labelBackground = lb.lbColor;
  painted.labelText = GetTextColor(dc);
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
  const COLORREF before = PaintedBy(page, label).background;
  {
    SystemColours light(black, white);
    const Painted p = PaintedBy(page, label);
    EXPECT_EQ(p.background, white);
    EXPECT_EQ(p.labelBackground, white);
    EXPECT_EQ(p.labelText, black);
  }
  {
    SystemColours inverted(white, black);
    Pump();
    const Painted p = PaintedBy(page, label);
    EXPECT_EQ(p.background, black);
    EXPECT_EQ(p.labelBackground, black);
    EXPECT_EQ(p.labelText, white);
    // A page opened now comes up in them too.
    Open(WindowId::Form3);
    const Painted second =
        PaintedBy(Form(WindowId::Form3), Control(WindowId::Form3, ControlId::Label2));
    EXPECT_EQ(second.background, black);
    EXPECT_EQ(second.labelText, white);
  }
  // The system's colours back, the page's with them.
  Pump();
  EXPECT_EQ(PaintedBy(page, label).background, before);
  EXPECT_EQ(desktop_->PageColoursNow().background, before);
}

// The control whose pixels show at a point of the window's client area:
// children draw from the last sibling up, each clipped by the siblings
// before it (WS_CLIPSIBLINGS) and by its own window region.
HWND DrawnAt(HWND window, POINT at) {
  for (HWND h = GetWindow(window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if ((GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) == 0) continue;
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    if (!PtInRect(&r, at)) continue;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool cut = GetWindowRgn(h, region) != ERROR;
    const bool inside = !cut || PtInRegion(region, at.x - r.left, at.y - r.top);
    DeleteObject(region);
    if (inside) return h;
  }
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
    ASSERT_TRUE(IntersectRect(&both, &a, &b)) << "the two do not overlap";
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&both), 2);
    EXPECT_NE(GetWindowLongPtrW(behind, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
    EXPECT_NE(GetWindowLongPtrW(front, GWL_STYLE) & WS_CLIPSIBLINGS, 0);
    for (POINT at : {POINT{both.left, both.top}, POINT{both.right - 1, both.bottom - 1}}) {
      EXPECT_EQ(DrawnAt(form, at), front) << "at " << at.x << "," << at.y;
    }
  }
}

TEST_F(Win32DesktopTest, EachBoxComesRightAfterTheLabelThatNamesIt) {
  // Screen readers name an edit box after the static text right before it.
  HWND form1 = Form(WindowId::Form1);
  for (auto [box, label] : {std::pair{ControlId::Text3, ControlId::Label2},
                            std::pair{ControlId::Text2, ControlId::Label1}}) {
    SCOPED_TRACE(std::string(NameOf(box)));
    HWND named = Control(WindowId::Form1, box);
    EXPECT_EQ(GetWindow(named, GW_HWNDPREV), Control(WindowId::Form1, label));
    // Reached by the Tab key, the label never is.
    EXPECT_EQ(GetWindowLongPtrW(Control(WindowId::Form1, label), GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(GetParent(named), form1);
  }
}

// --- Focus and keys, through the event loop

TEST_F(Win32DesktopTest, FocusStartsInFileNameBoxAndTabFollowsTabPlaces) {
  const std::vector<std::string> form1Order = {
      "Form1 Command4", "Form1 Command2", "Form1 Text1",    "Form1 Option1", "Form1 Option2",
      "Form1 Text2",    "Form1 Command1", "Form1 Command3", "Form1 Text3"};
  std::vector<std::string> reached;
  std::vector<std::function<void()>> steps;
  steps.push_back([&] { EXPECT_EQ(FocusName(), "Form1 Text3"); });
  for (std::size_t i = 0; i < form1Order.size(); ++i) {
    steps.push_back([] { PostKey(GetFocus(), VK_TAB); });
    steps.push_back([&] { reached.push_back(FocusName()); });
  }
  for (WindowId page : {WindowId::Form2, WindowId::Form3}) {
    steps.push_back([this, page] {
      desktop_->LoadWindow(page);
      desktop_->ShowWindow(page);
    });
    steps.push_back([&] { reached.push_back(FocusName()); });
    for (int i = 0; i < 2; ++i) {
      steps.push_back([] { PostKey(GetFocus(), VK_TAB); });
      steps.push_back([&] { reached.push_back(FocusName()); });
    }
    steps.push_back([this, page] { desktop_->UnloadWindow(page); });
  }
  StepRunner runner(*desktop_, std::move(steps));
  EXPECT_EQ(runner.Run(), 0);

  std::vector<std::string> expected = form1Order;
  for (const char* page : {"Form2", "Form3"}) {
    const std::string close = page + " Command1"s, other = page + " Command2"s;
    expected.insert(expected.end(), {close, other, close});
  }
  EXPECT_EQ(reached, expected);
  // Reaching an option button with the Tab key does not select it.
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form2 Load", "Form3 Load"}));
}

TEST_F(Win32DesktopTest, ArrowKeysMoveBetweenTheOptionButtonsAlone) {
  // The label of the key box comes right after the option buttons among the
  // siblings; it starts a group of its own, so the arrows never reach it.
  std::vector<std::string> reached;
  StepRunner runner(*desktop_, {
      [&] { SetFocus(Control(WindowId::Form1, ControlId::Option2)); },
      [] { PostKey(GetFocus(), VK_DOWN); },
      [&] { reached.push_back(FocusName()); },
      [] { PostKey(GetFocus(), VK_DOWN); },
      [&] { reached.push_back(FocusName()); },
      [] { PostKey(GetFocus(), VK_UP); },
      [&] { reached.push_back(FocusName()); },
  });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(reached, (std::vector<std::string>{"Form1 Option1", "Form1 Option2", "Form1 Option1"}));
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Form1 Load"});
}

TEST_F(Win32DesktopTest, EnterInABoxPressesNoButtonAndEscapeNothing) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  HWND text3 = Control(WindowId::Form1, ControlId::Text3);
  StepRunner runner(*desktop_, {
      [&] { PostKey(text3, VK_RETURN); PostKey(text3, VK_ESCAPE); },
      [&] { SetFocus(text1); PostKey(text1, VK_ESCAPE); PostKey(text1, VK_RETURN); },
      [] {},  // the characters of the keys come as messages of their own
      [&] {
        EXPECT_NE(Form(WindowId::Form1), nullptr);
        EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text1), u"\r\n");
        EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text3), u"");
        // No button shows as the default while a box has the focus.
        for (ControlId button : {ControlId::Command1, ControlId::Command2, ControlId::Command3,
                                 ControlId::Command4}) {
          EXPECT_EQ(GetWindowLongPtrW(Control(WindowId::Form1, button), GWL_STYLE) & BS_TYPEMASK,
                    BS_PUSHBUTTON);
        }
      },
  });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 4u);
  EXPECT_EQ(sink_.events, std::vector<std::string>{"Form1 Load"});
}

TEST_F(Win32DesktopTest, EnterAndSpacePressTheFocusedButtonEscapeClosesNoPage) {
  sink_.onClick = [&](WindowId window, ControlId control) {
    if (window == WindowId::Form1 && control == ControlId::Command3) {
      desktop_->LoadWindow(WindowId::Form2);
      desktop_->ShowWindow(WindowId::Form2);
    } else if (window == WindowId::Form2 && control == ControlId::Command1) {
      desktop_->UnloadWindow(WindowId::Form2);
    }
  };
  auto style = [&](ControlId button) {
    return GetWindowLongPtrW(Control(WindowId::Form1, button), GWL_STYLE) & BS_TYPEMASK;
  };
  StepRunner runner(*desktop_, {
      [] { PostKey(GetFocus(), VK_TAB); },
      [&] {
        ASSERT_EQ(FocusName(), "Form1 Command4");
        // The focused button shows as the one that Enter presses.
        EXPECT_EQ(style(ControlId::Command4), BS_DEFPUSHBUTTON);
        EXPECT_EQ(style(ControlId::Command2), BS_PUSHBUTTON);
        PostKey(GetFocus(), VK_RETURN);
      },
      [] { PostKey(GetFocus(), VK_TAB); },
      [&] {
        ASSERT_EQ(FocusName(), "Form1 Command2");
        EXPECT_EQ(style(ControlId::Command4), BS_PUSHBUTTON);
        EXPECT_EQ(style(ControlId::Command2), BS_DEFPUSHBUTTON);
        PostKey(GetFocus(), VK_SPACE);
      },
      [&] { SetFocus(Control(WindowId::Form1, ControlId::Command3)); },
      [] { PostKey(GetFocus(), VK_RETURN); },
      [&] {
        ASSERT_EQ(FocusName(), "Form2 Command1");
        PostKey(GetFocus(), VK_ESCAPE);
      },
      [&] {
        // Escape: the pages have no cancel button, and the page stays.
        EXPECT_TRUE(IsWindowVisible(Form(WindowId::Form2)));
        EXPECT_EQ(FocusName(), "Form2 Command1");
        PostKey(GetFocus(), VK_RETURN);
      },
      [&] { EXPECT_EQ(Form(WindowId::Form2), nullptr); },
  });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 9u);
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form1 Command4",
                                                    "Form1 Command2", "Form1 Command3",
                                                    "Form2 Load", "Form2 Command1"}));
}

// --- Box texts

struct BoxCase {
  const char* name;
  UString set;
  UString shown;  // what the EDIT control holds
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

// The code text of a long message: groups of five letters, each followed by
// a blank; all on one line, or in lines of 75 characters as a mail program
// breaks it. The long one is longer than an EDIT control takes by default.
UString CodeTextOf(std::size_t length, bool mailLines) {
  UString text = u"VLMax ";
  while (text.size() < length) text += u"\u00c7\u00e5\u00c8\u00f3\u00c9 ";
  if (!mailLines) return text;
  UString broken;
  for (std::size_t i = 0; i < text.size(); i += 75) broken += text.substr(i, 75) + u"\r\n";
  return broken;
}

class BoxTextTest : public Win32DesktopTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxTextTest, ReadsBackTheSetTextWithTheUsersEditsInIt) {
  const BoxCase& c = GetParam();
  for (BoxId box : {BoxId::Text1, BoxId::Text2}) {
    HWND hwnd = Control(WindowId::Form1, box == BoxId::Text1 ? ControlId::Text1 : ControlId::Text2);
    desktop_->SetBoxText(box, u"something before");
    desktop_->SetBoxText(box, c.set);
    EXPECT_EQ(desktop_->ReadBoxText(box), c.set);
    EXPECT_EQ(WindowText(hwnd), c.shown);
    // The user types at the caret, which stands at the start: the rest keeps
    // its line breaks and characters as they were set.
    Type(hwnd, u"Z");
    EXPECT_EQ(WindowText(hwnd), u"Z" + c.shown);
    EXPECT_EQ(desktop_->ReadBoxText(box), u"Z" + c.set);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BoxTextTest,
    ::testing::Values(
        BoxCase{"Plain", u"Hello, world", u"Hello, world"},
        BoxCase{"Empty", u"", u""},
        BoxCase{"LineBreaks", u"one\r\ntwo\r\n", u"one\r\ntwo\r\n"},
        BoxCase{"LoneLineFeeds", u"one\ntwo\n", u"one\r\ntwo\r\n"},
        BoxCase{"LoneCarriageReturn", u"one\rtwo", u"one\r\ntwo"},
        BoxCase{"Nul", UString(u"a\0b", 3), u"a\u2400b"},
        BoxCase{"CodeText", u"VLMax \u00c7\u00e5\u00c8\u00f3\u00c9 \u00eb\u00c8\u00f1\u00c9\u00e5 ",
                u"VLMax \u00c7\u00e5\u00c8\u00f3\u00c9 \u00eb\u00c8\u00f1\u00c9\u00e5 "},
        BoxCase{"OutsideTheBasicPlane", u"\U0001F600 \u00e9", u"\U0001F600 \u00e9"},
        BoxCase{"LongLine", CodeTextOf(6000, false), CodeTextOf(6000, false)},
        BoxCase{"LongInMailLines", CodeTextOf(40000, true), CodeTextOf(40000, true)}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

TEST_F(Win32DesktopTest, ATextChangedFromOutsideIsReadAsShown) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  desktop_->SetBoxText(BoxId::Text1, u"one\ntwo");
  SetWindowTextW(text1, L"from another program");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text1), u"from another program");
}

TEST_F(Win32DesktopTest, EditsKeepTheFormOfTheLineBreaksTheyLeaveAlone) {
  HWND text2 = Control(WindowId::Form1, ControlId::Text2);
  desktop_->SetBoxText(BoxId::Text2, u"one\ntwo\r");
  Type(text2, u"Z\b");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text2), u"one\ntwo\r");
  // A line break typed is CR LF.
  Type(text2, u"new\r");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text2), u"new\r\none\ntwo\r");
}

TEST_F(Win32DesktopTest, UndoTakesASetTextBack) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  SetFocus(text1);
  Type(text1, u"draft");
  desktop_->SetBoxText(BoxId::Text1, u"VLMax \u00c7\u00e5");
  EXPECT_EQ(WindowText(text1), u"VLMax \u00c7\u00e5");
  Type(text1, u"\x1a");  // Ctrl+Z
  EXPECT_EQ(WindowText(text1), u"draft");
  EXPECT_EQ(desktop_->ReadBoxText(BoxId::Text1), u"draft");
}

// --- Long lines in pieces

// Presses the key in the box with the modifier keys held, as the box sees
// them.
void PressWith(HWND box, WORD key, std::initializer_list<int> held) {
  std::array<BYTE, 256> state{};
  GetKeyboardState(state.data());
  const std::array<BYTE, 256> before = state;
  for (int modifier : held) state[static_cast<std::size_t>(modifier)] = 0x80;
  SetKeyboardState(state.data());
  SendMessageW(box, WM_KEYDOWN, key, 1);
  SendMessageW(box, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
  std::array<BYTE, 256> restored = before;
  SetKeyboardState(restored.data());
}

// Every character one unit wide; nothing joins the one before it.
CharacterWidths UnitWidths() {
  return CharacterWidths([](std::u16string_view) { return 1.0; }, [](char16_t) { return false; });
}

// The length of the longest line of held, a soft break ending a line too.
std::size_t LongestLine(std::u16string_view held) {
  std::size_t longest = 0, length = 0;
  for (char16_t c : held) {
    length = (c == u'\r' || c == u'\n') ? 0 : length + 1;
    longest = std::max(longest, length);
  }
  return longest;
}

TEST(SoftBreaks, LinesTheBoxWouldWrapAreBrokenWhereItWould) {
  const UString longLine = CodeTextOf(LongLine + 200, false);
  const UString shortLines = u"abc def ghi\r\njkl mno";
  UString longText;
  while (longText.size() <= LongText) longText += shortLines + u"\r\n";
  const struct {
    const char* name;
    UString shown;
    bool broken;
  } cases[] = {
      {"short lines of a short text are the control's", shortLines, false},
      {"a line longer than LongLine", u"first\r\n" + longLine + u"\r\nlast", true},
      {"every line of a text longer than LongText", longText, true},
      {"no line", u"", false},
  };
  for (const auto& c : cases) {
    CharacterWidths widths = UnitWidths();
    const UString held = WithSoftBreaks(c.shown, 8, widths);
    EXPECT_EQ(held.find(SoftBreak) != UString::npos, c.broken) << c.name;
    EXPECT_EQ(WithoutSoftBreaks(held), c.shown) << c.name;
    // Each piece fits the width, its blank included.
    if (c.broken) {
      EXPECT_LE(LongestLine(held), 8u) << c.name;
    }
  }
}

TEST(SoftBreaks, NoTextIsShownWithOne) {
  // A CR before a line break is a line break of its own, not a soft break.
  EXPECT_EQ(Displayable(u"a\r\r\nb", true), u"a\r\n\r\nb");
  EXPECT_EQ(WithoutSoftBreaks(u"a\r\r\nb\r\nc\r\r\n"), u"ab\r\nc");
}

// Where two long texts first differ, briefly.
std::string FirstDifference(const UString& got, const UString& expected) {
  const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  if (g == got.end() && e == expected.end()) return "none";
  return "at " + std::to_string(g - got.begin()) + " of " + std::to_string(got.size()) + " (expected " +
         std::to_string(expected.size()) + "): " +
         (g == got.end() ? std::string("end") : std::to_string(static_cast<int>(*g))) + " instead of " +
         (e == expected.end() ? std::string("end") : std::to_string(static_cast<int>(*e)));
}

// The lines of the box as the control holds them: where each starts and
// how the control ended it, "soft" (CR CR LF), "hard" (CR LF) or "wrap"
// (it wrapped the line itself).
std::vector<std::string> LineEnds(HWND box) {
  std::vector<std::string> ends;
  const auto lines = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
  for (int i = 0; i + 1 < lines; ++i) {
    const auto start = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    const auto gap = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(i) + 1, 0) - start -
                     SendMessageW(box, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    ends.push_back(gap == 3 ? "soft" : gap == 2 ? "hard" : "wrap");
  }
  return ends;
}

// A code text of groups of letters of different widths, as the cipher's
// alphabets give them: capitals and small letters with and without accents.
UString VariedCodeTextOf(std::size_t length) {
  const std::u16string_view letters = u"\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u00c6\u00c7\u00c8\u00c9\u00ca"
                                      u"\u00cb\u00cc\u00cd\u00ce\u00cf\u00d0\u00d1\u00d2\u00d3\u00d4\u00d5"
                                      u"\u00d6\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9"
                                      u"\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f0\u00f1\u00f2\u00f3\u00f4"
                                      u"\u00f5\u00f6\u00f8";
  UString text = u"VLMax ";
  std::uint32_t state = 7;
  while (text.size() < length) {
    for (int i = 0; i < 5; ++i) {
      state = state * 1103515245u + 12345u;
      text += letters[(state >> 8) % letters.size()];
    }
    text += u' ';
  }
  return text;
}

// A line of the box as the control holds it, without its end.
UString LineOf(HWND box, std::size_t line) {
  std::array<wchar_t, 4096> buffer{};
  *reinterpret_cast<WORD*>(buffer.data()) = static_cast<WORD>(buffer.size());
  const LRESULT got = SendMessageW(box, EM_GETLINE, line, reinterpret_cast<LPARAM>(buffer.data()));
  return UString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(got));
}

TEST_F(Win32DesktopTest, ALongLineIsShownAsOneLineOfTheBoxPerScreenLine) {
  for (BoxId box : {BoxId::Text1, BoxId::Text2}) {
    HWND hwnd = Control(WindowId::Form1, box == BoxId::Text1 ? ControlId::Text1 : ControlId::Text2);
    const UString code = VariedCodeTextOf(20000) + u"\r\nlast";
    desktop_->SetBoxText(box, code);
    const std::vector<std::string> ends = LineEnds(hwnd);
    ASSERT_GT(ends.size(), 100u);
    // Every piece fits the box: the control wraps none of them.
    EXPECT_EQ(std::count(ends.begin(), ends.end(), "soft"), static_cast<long>(ends.size()) - 1);
    EXPECT_EQ(ends.back(), "hard");
    // Each breaks after a blank, as the box breaks a line of words.
    for (std::size_t i = 0; i < ends.size(); ++i) {
      const UString line = LineOf(hwnd, i);
      ASSERT_FALSE(line.empty()) << "line " << i;
      EXPECT_NE(line.front(), u' ') << "line " << i << " starts with a blank";
      if (ends[i] == "soft") {
        EXPECT_EQ(line.back(), u' ') << "line " << i << " ends in a word";
      }
    }
    // Other programs read the text without the soft breaks.
    EXPECT_EQ(WindowText(hwnd), code);
    EXPECT_EQ(GetWindowTextLengthW(hwnd), static_cast<int>(code.size()));
    // So does another program that sets such a text.
    SetWindowTextW(hwnd, reinterpret_cast<const wchar_t*>(code.c_str()));
    EXPECT_EQ(LineEnds(hwnd), ends);
    EXPECT_EQ(desktop_->ReadBoxText(box), code);
  }
}

TEST_F(Win32DesktopTest, AWordLongerThanTheBoxBreaksBetweenCharactersNotBeforeAMark) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  UString word;
  while (word.size() < 3000) word += u"e\u0301o\U0001F600";
  desktop_->SetBoxText(BoxId::Text1, word);
  const std::vector<std::string> ends = LineEnds(text1);
  ASSERT_GT(ends.size(), 10u);
  for (std::size_t i = 0; i <= ends.size(); ++i) {
    const UString line = LineOf(text1, i);
    ASSERT_FALSE(line.empty()) << "line " << i;
    EXPECT_TRUE(line.front() == u'e' || line.front() == u'o' || line.front() == 0xD83D)
        << "line " << i << " starts inside a character: " << static_cast<int>(line.front());
  }
  EXPECT_EQ(WindowText(text1), word);
}

TEST_F(Win32DesktopTest, WordsEndAtBlanksForWrappingAndTheWordKeys) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  SetFocus(text1);
  // Typed, the line is the control's to wrap: after a blank.
  UString typed;
  while (typed.size() < 300) typed += u"Gr\u00fc\u00dfe aus K\u00f6ln, ";
  Type(text1, typed);
  const std::vector<std::string> ends = LineEnds(text1);
  ASSERT_GE(ends.size(), 2u);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    EXPECT_EQ(ends[i], "wrap");
    EXPECT_EQ(LineOf(text1, i).back(), u' ') << "line " << i;
  }
  // Ctrl+Right and Ctrl+Left go from word to word.
  SendMessageW(text1, EM_SETSEL, 0, 0);
  PressWith(text1, VK_RIGHT, {VK_CONTROL});
  PressWith(text1, VK_RIGHT, {VK_CONTROL});
  DWORD start = 0, end = 0;
  SendMessageW(text1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 10u);  // before "Köln"
  PressWith(text1, VK_LEFT, {VK_CONTROL});
  SendMessageW(text1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 6u);  // before "aus"
}

TEST_F(Win32DesktopTest, KeysBesideASoftBreakWorkOnTheCharactersAroundIt) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  const UString code = CodeTextOf(3000, false);
  desktop_->SetBoxText(BoxId::Text1, code);
  SetFocus(text1);
  const auto lineStart = [&](WPARAM line) { return SendMessageW(text1, EM_LINEINDEX, line, 0); };
  const auto caretAt = [&](LRESULT at) { SendMessageW(text1, EM_SETSEL, static_cast<WPARAM>(at), at); };
  UString expected = code;
  const auto expectText = [&](const char* after) {
    EXPECT_EQ(FirstDifference(WindowText(text1), expected), "none") << after;
    EXPECT_EQ(FirstDifference(desktop_->ReadBoxText(BoxId::Text1), expected), "none") << after;
  };

  // Backspace at the start of the third line: the blank before the soft
  // break goes, not the soft break.
  const LRESULT third = lineStart(2);
  caretAt(third);
  Type(text1, u"\b");
  expected.erase(static_cast<std::size_t>(third) - 2 * SoftBreak.size() - 1, 1);
  expectText("Backspace");
  // Delete at the end of the first line: the character after the soft break.
  const LRESULT firstEnd = SendMessageW(text1, EM_LINELENGTH, 0, 0);
  caretAt(firstEnd);
  PostKey(text1, VK_DELETE);
  Pump();
  expected.erase(static_cast<std::size_t>(firstEnd), 1);
  expectText("Delete");
  // Enter at the end of the fifth line: the new line takes the place of the
  // soft break, so that no empty line stands between the two.
  const std::vector<std::string> before = LineEnds(text1);
  const LRESULT fifthEnd =
      lineStart(4) + SendMessageW(text1, EM_LINELENGTH, static_cast<WPARAM>(lineStart(4)), 0);
  caretAt(fifthEnd);
  Type(text1, u"\r");
  const std::size_t broken = static_cast<std::size_t>(fifthEnd) - 4 * SoftBreak.size();
  expected.insert(broken, u"\r\n");
  expectText("Enter");
  std::vector<std::string> ends = before;
  ends[4] = "hard";
  EXPECT_EQ(LineEnds(text1), ends);
  // Ctrl+Z takes the Enter back, and the soft break with it.
  Type(text1, u"\x1a");
  expected.erase(broken, 2);
  expectText("Ctrl+Z");
  EXPECT_EQ(LineEnds(text1), before);
}

TEST_F(Win32DesktopTest, GiveFocusPutsTheCaretInTheBox) {
  for (BoxId box : {BoxId::Text1, BoxId::Text2, BoxId::Text3}) {
    desktop_->GiveFocus(box);
    EXPECT_EQ(FocusName(), "Form1 Text"s + std::to_string(static_cast<int>(box) + 1));
  }
}

// --- Option buttons

TEST_F(Win32DesktopTest, AnOptionShowsSelectedDuringItsClickAndDeselectingRaisesNothing) {
  HWND option1 = Control(WindowId::Form1, ControlId::Option1);
  HWND option2 = Control(WindowId::Form1, ControlId::Option2);
  std::vector<LRESULT> checkDuringClick;
  sink_.onClick = [&](WindowId, ControlId control) {
    checkDuringClick.push_back(SendMessageW(control == ControlId::Option1 ? option1 : option2,
                                            BM_GETCHECK, 0, 0));
    desktop_->DeselectOption(control == ControlId::Option1 ? OptionId::Option1 : OptionId::Option2);
  };
  SendMessageW(option1, BM_CLICK, 0, 0);
  SendMessageW(option1, BM_CLICK, 0, 0);
  SendMessageW(option2, BM_CLICK, 0, 0);
  // The focus coming to an option button, as after a message box, selects
  // nothing.
  SetFocus(option1);
  SetFocus(option2);
  Pump();
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form1 Option1",
                                                    "Form1 Option1", "Form1 Option2"}));
  EXPECT_EQ(checkDuringClick, (std::vector<LRESULT>{BST_CHECKED, BST_CHECKED, BST_CHECKED}));
  for (HWND option : {option1, option2}) {
    EXPECT_EQ(SendMessageW(option, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_NE(GetWindowLongPtrW(option, GWL_STYLE) & WS_TABSTOP, 0);
  }
}

// --- Message boxes

struct MessageCase {
  const char* name;
  Buttons buttons;
  int answer;  // IDOK, IDCANCEL or 0 for the close box
  bool ok;
};
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class MessageBoxTest : public Win32DesktopTest,
                       public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageBoxTest, IsModalToTheProgramWithoutIconAndOkAsDefault) {
  const MessageCase& c = GetParam();
  Open(WindowId::Form2);
  HWND form1 = Form(WindowId::Form1), form2 = Form(WindowId::Form2);
  answers.push_back(c.answer);
  const int answer =
      desktop_->ShowMessage(u"If you Exit, the Clipboard will be\r\ncleared.", c.buttons, u"VelmiraMax");
  EXPECT_EQ(answer == AnswerOk, c.ok);
  ASSERT_EQ(seenBoxes.size(), 1u);
  const SeenBox& box = seenBoxes[0];
  EXPECT_EQ(box.title, L"VelmiraMax");
  EXPECT_EQ(box.text, L"If you Exit, the Clipboard will be\r\ncleared.");
  EXPECT_TRUE(box.ok);
  EXPECT_EQ(box.cancel, c.buttons == Buttons::OkCancel);
  EXPECT_TRUE(box.okIsDefault);
  EXPECT_FALSE(box.icon);
  // It belongs to the active window, the page; the main window is disabled.
  EXPECT_EQ(box.owner, form2);
  EXPECT_EQ(box.othersEnabled.at(form1), false);
  EXPECT_TRUE(IsWindowEnabled(form1));
  EXPECT_TRUE(IsWindowEnabled(form2));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MessageBoxTest,
    ::testing::Values(MessageCase{"OkAloneAnsweredOk", Buttons::Ok, IDOK, true},
                      MessageCase{"OkCancelAnsweredOk", Buttons::OkCancel, IDOK, true},
                      MessageCase{"OkCancelAnsweredCancel", Buttons::OkCancel, IDCANCEL, false},
                      MessageCase{"OkCancelClosed", Buttons::OkCancel, 0, false}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.name); });

TEST_F(Win32DesktopTest, NoticesShowTheirWholeTitleAndFitTheWorkArea) {
  Open(WindowId::Form1);
  const std::u16string longName(300, u'x');
  for (const std::u16string& prompt :
       {std::u16string(u"There is no Key"),
        u"The Key file \"" + longName + u".txt\" or \"C:\\" + longName +
            u".txt\" cannot be read: File not found"}) {
    SCOPED_TRACE(std::string(prompt.begin(), prompt.begin() + 15));
    seenBoxes.clear();
    answers.push_back(IDOK);
    desktop_->ShowMessage(prompt, Buttons::Ok, u"VelmiraMax");
    ASSERT_EQ(seenBoxes.size(), 1u);
    const SeenBox& box = seenBoxes[0];
    EXPECT_GE(box.frame.right - box.frame.left, box.titleShows) << "the title is cut";
    EXPECT_GE(box.frame.left, box.workArea.left);
    EXPECT_GE(box.frame.top, box.workArea.top);
    EXPECT_LE(box.frame.right, box.workArea.right);
    EXPECT_LE(box.frame.bottom, box.workArea.bottom);
    // The whole text shows, inside the box, above the OK button, which lies
    // inside the box too.
    EXPECT_LE(box.textNeeds.cx, box.textPlace.right - box.textPlace.left);
    EXPECT_LE(box.textNeeds.cy, box.textPlace.bottom - box.textPlace.top);
    EXPECT_GE(box.textPlace.left, box.client.left);
    EXPECT_LE(box.textPlace.right, box.client.right);
    EXPECT_LE(box.textPlace.bottom, box.okPlace.top);
    EXPECT_GE(box.okPlace.left, box.client.left);
    EXPECT_LE(box.okPlace.right, box.client.right);
    EXPECT_LE(box.okPlace.bottom, box.client.bottom);
  }
}

// --- The clipboard

std::optional<std::vector<char>> RawClipboard(UINT format) {
  std::optional<std::vector<char>> bytes;
  if (!OpenClipboard(nullptr)) return bytes;
  if (HANDLE data = GetClipboardData(format)) {
    const char* p = static_cast<const char*>(GlobalLock(data));
    bytes.emplace(p, p + GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return bytes;
}

UString RawClipboardText() {
  auto bytes = RawClipboard(CF_UNICODETEXT);
  if (!bytes) return u"<none>";
  return UString(reinterpret_cast<const char16_t*>(bytes->data()));
}

void SetRawClipboard(UINT format, const void* data, std::size_t size) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  if (format) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(memory), data, size);
    GlobalUnlock(memory);
    SetClipboardData(format, memory);
  }
  CloseClipboard();
}

bool Marked(const wchar_t* format) {
  return IsClipboardFormatAvailable(RegisterClipboardFormatW(format)) != FALSE;
}

const UString CodeText = u"VLMax \u00c7\u00e5\u00c8\u00f3\u00c9 \r\n\u00eb\u00c8\u00f1\u00c9\u00e5 ";

TEST_F(Win32DesktopTest, AnOrdinaryTextIsPutAloneWithNoMarks) {
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Ordinary));
  EXPECT_EQ(RawClipboardText(), CodeText);
  EXPECT_FALSE(Marked(ExcludeFromMonitorsFormat));
  EXPECT_FALSE(Marked(IncludeInHistoryFormat));
  EXPECT_FALSE(Marked(UploadToCloudFormat));
  EXPECT_EQ(desktop_->ReadClipboardText(), CodeText);
}

TEST_F(Win32DesktopTest, ASecretTextIsMarkedForMonitorsHistoryAndCloud) {
  const UString plain = u"Gr\u00fc\u00dfe\r\nmeet at noon";
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(desktop_->PutClipboardText(plain, ClipboardSensitivity::Secret));
  EXPECT_EQ(RawClipboardText(), plain);
  EXPECT_TRUE(Marked(ExcludeFromMonitorsFormat));
  for (const wchar_t* format : {IncludeInHistoryFormat, UploadToCloudFormat}) {
    auto bytes = RawClipboard(RegisterClipboardFormatW(format));
    ASSERT_TRUE(bytes && bytes->size() >= sizeof(DWORD));
    DWORD value = 1;
    std::memcpy(&value, bytes->data(), sizeof(value));
    EXPECT_EQ(value, 0u);
  }
  // The next ordinary text carries no marks.
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Ordinary));
  EXPECT_FALSE(Marked(ExcludeFromMonitorsFormat));
}

TEST_F(Win32DesktopTest, ReadsTheClipboardTextOrNothingAsEmpty) {
  const wchar_t text[] = L"from a mail\r\n\u00c7\u00e5";
  SetRawClipboard(CF_UNICODETEXT, text, sizeof(text));
  EXPECT_EQ(desktop_->ReadClipboardText(), u"from a mail\r\n\u00c7\u00e5");

  SetRawClipboard(0, nullptr, 0);
  EXPECT_EQ(desktop_->ReadClipboardText(), u"");

  const DWORD picture = 42;
  SetRawClipboard(RegisterClipboardFormatW(L"VelmiraMaxTests.NotText"), &picture, sizeof(picture));
  EXPECT_EQ(desktop_->ReadClipboardText(), u"");
}

TEST_F(Win32DesktopTest, ClearingEmptiesTheClipboard) {
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Secret));
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(CountClipboardFormats(), 0);
  CloseClipboard();
}


TEST_F(Win32DesktopTest, CutCopyAndPasteCarryALongLineWithoutSoftBreaks) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  const UString text = CodeTextOf(3000, false) + u"\r\nthe end";
  desktop_->SetBoxText(BoxId::Text1, text);
  SetFocus(text1);
  const auto selectAll = [&] { SendMessageW(text1, EM_SETSEL, 0, -1); };
  const auto lines = [&] { return SendMessageW(text1, EM_GETLINECOUNT, 0, 0); };
  const LRESULT shownIn = lines();
  ASSERT_GT(shownIn, 30);

  // Copying, from the keyboard and from the box's menu: the text.
  selectAll();
  Type(text1, u"\x03");  // Ctrl+C
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  ASSERT_TRUE(desktop_->ClearClipboard());
  PressWith(text1, VK_INSERT, {VK_CONTROL});
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  ASSERT_TRUE(desktop_->ClearClipboard());
  SendMessageW(text1, WM_COPY, 0, 0);
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  // A part of it.
  SendMessageW(text1, EM_SETSEL, 0, SendMessageW(text1, EM_LINEINDEX, 2, 0) + 5);
  Type(text1, u"\x03");
  const std::size_t partLength = static_cast<std::size_t>(SendMessageW(text1, EM_LINEINDEX, 2, 0)) + 5 -
                                 2 * SoftBreak.size();
  EXPECT_EQ(FirstDifference(RawClipboardText(), text.substr(0, partLength)), "none");

  // Cutting: the text on the clipboard, the box empty.
  ASSERT_TRUE(desktop_->ClearClipboard());
  selectAll();
  PressWith(text1, VK_DELETE, {VK_SHIFT});
  EXPECT_EQ(FirstDifference(RawClipboardText(), text), "none");
  EXPECT_EQ(WindowText(text1), u"");
  // Pasting it back: shown in pieces as when it was set, read back the same.
  PressWith(text1, VK_INSERT, {VK_SHIFT});
  EXPECT_EQ(lines(), shownIn);
  EXPECT_EQ(FirstDifference(desktop_->ReadBoxText(BoxId::Text1), text), "none");
  selectAll();
  SendMessageW(text1, WM_CUT, 0, 0);
  Type(text1, u"\x16");  // Ctrl+V
  EXPECT_EQ(lines(), shownIn);
  EXPECT_EQ(FirstDifference(WindowText(text1), text), "none");
}

TEST_F(Win32DesktopTest, AClipboardHeldByAnotherProgramFailsAndChangesNothing) {
  ASSERT_TRUE(desktop_->ClearClipboard());
  ASSERT_TRUE(desktop_->PutClipboardText(CodeText, ClipboardSensitivity::Ordinary));
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    const bool held = OpenClipboard(nullptr) != FALSE;
    SetEvent(opened);
    WaitForSingleObject(release, 30000);
    if (held) CloseClipboard();
  });
  WaitForSingleObject(opened, 30000);
  EXPECT_EQ(desktop_->ReadClipboardText(), std::nullopt);
  EXPECT_FALSE(desktop_->ClearClipboard());
  EXPECT_FALSE(desktop_->PutClipboardText(u"lost?", ClipboardSensitivity::Secret));
  SetEvent(release);
  holder.join();
  CloseHandle(opened);
  CloseHandle(release);
  EXPECT_EQ(desktop_->ReadClipboardText(), CodeText);
}

// --- The pointer

TEST_F(Win32DesktopTest, TheHourglassShowsAtOnceOverTheMainWindow) {
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  RECT r{};
  GetWindowRect(text1, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump();
  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  desktop_->SetPointer(WindowId::Form1, Pointer::Hourglass);
  EXPECT_EQ(GetCursor(), wait);
  // It stays while the mouse moves over the window.
  POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  SendMessageW(text1, WM_SETCURSOR, reinterpret_cast<WPARAM>(text1),
               MAKELPARAM(SendMessageW(text1, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), wait);
  desktop_->SetPointer(WindowId::Form1, Pointer::Default);
  EXPECT_NE(GetCursor(), wait);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));  // the main text box's own pointer
}

// --- The program's end

TEST_F(Win32DesktopTest, EndProgramClosesEveryWindowAndTheLoopEndsWithZero) {
  bool afterEnd = false;
  sink_.onClick = [&](WindowId, ControlId) {
    desktop_->EndProgram();
    afterEnd = true;
  };
  StepRunner runner(*desktop_, {
      [&] { Open(WindowId::Form2); },
      [&] { PostMessageW(Control(WindowId::Form1, ControlId::Command1), BM_CLICK, 0, 0); },
      [&] { ADD_FAILURE() << "a step ran after the end"; },
  });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 2u);
  EXPECT_FALSE(afterEnd);
  EXPECT_TRUE(desktop_->Ended());
  for (WindowId id : AllWindows) EXPECT_EQ(Form(id), nullptr);
}

TEST_F(Win32DesktopTest, ClosingTheMainWindowLeavesPagesUntilTheLastCloses) {
  sink_.onClick = [&](WindowId window, ControlId control) {
    if (window == WindowId::Form2 && control == ControlId::Command2) {
      desktop_->LoadWindow(WindowId::Form3);
      desktop_->ShowWindow(WindowId::Form3);
      desktop_->UnloadWindow(WindowId::Form2);
    } else if (control == ControlId::Command1) {
      desktop_->UnloadWindow(window);
    }
  };
  StepRunner runner(*desktop_, {
      [&] { Open(WindowId::Form2); },
      [&] { PostMessageW(Form(WindowId::Form1), WM_SYSCOMMAND, SC_CLOSE, 0); },
      [&] {
        EXPECT_EQ(Form(WindowId::Form1), nullptr);
        EXPECT_TRUE(IsWindowVisible(Form(WindowId::Form2)));
        PostMessageW(Control(WindowId::Form2, ControlId::Command2), BM_CLICK, 0, 0);
      },
      [&] {
        EXPECT_EQ(Form(WindowId::Form2), nullptr);
        ASSERT_NE(Form(WindowId::Form3), nullptr);
        EXPECT_EQ(FocusName(), "Form3 Command1");
        PostMessageW(Control(WindowId::Form3, ControlId::Command1), BM_CLICK, 0, 0);
      },
      [&] { ADD_FAILURE() << "the program went on without a window"; },
  });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 4u);
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form2 Load", "Form2 Command2",
                                                    "Form3 Load", "Form3 Command1"}));
  EXPECT_FALSE(desktop_->Ended());
}

TEST_F(Win32DesktopTest, AFailingHandlerIsReportedAndTheProgramGoesOn) {
  HWND option1 = Control(WindowId::Form1, ControlId::Option1);
  sink_.onClick = [&](WindowId, ControlId control) {
    if (control != ControlId::Option1) return;
    desktop_->SetPointer(WindowId::Form1, Pointer::Hourglass);
    throw std::length_error("the text is too long");
  };
  // The program's notice, shown while the failed handler still counts as
  // running.
  LRESULT checkedAtNotice = BST_CHECKED;
  sink_.onFailed = [&] {
    checkedAtNotice = SendMessageW(option1, BM_GETCHECK, 0, 0);
    answers.push_back(IDOK);
    desktop_->ShowMessage(u"the text is too long", Buttons::Ok, u"VelmiraMax");
  };
  HWND text1 = Control(WindowId::Form1, ControlId::Text1);
  RECT r{};
  GetWindowRect(text1, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // Each click is handled, notice and all, before the next step.
  StepRunner runner(*desktop_, {
      [&] {
        SendMessageW(option1, BM_CLICK, 0, 0);
        ASSERT_EQ(seenBoxes.size(), 1u);
        EXPECT_EQ(seenBoxes[0].text, L"the text is too long");
        EXPECT_EQ(checkedAtNotice, BST_UNCHECKED);
        EXPECT_NE(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
        EXPECT_NE(Form(WindowId::Form1), nullptr);
      },
      [&] { SendMessageW(Control(WindowId::Form1, ControlId::Command3), BM_CLICK, 0, 0); },
  });
  EXPECT_EQ(runner.Run(), 0);
  EXPECT_EQ(runner.StepsRun(), 2u);
  EXPECT_FALSE(desktop_->Ended());
  EXPECT_EQ(sink_.events, (std::vector<std::string>{"Form1 Load", "Form1 Option1",
                                                    "Failed: the text is too long",
                                                    "Form1 Command3"}));
}

}  // namespace
}  // namespace vlmax
