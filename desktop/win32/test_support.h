// What the tests of the Win32 desktop share: the desktop in this process, on
// real windows, with its events recorded; its event loop run step by step;
// the message boxes it shows answered and inspected; keys, texts and what a
// test reads back from the windows.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>  // as vlmax_win32_api configures it

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/win32/test_message_boxes.h"
#include "desktop/win32/test_message_window.h"
#include "desktop/win32/win32_desktop.h"
#include "layouts/layouts.h"

namespace vlmax::win32_tests {

std::string Name(WindowId window);
UString WindowText(HWND hwnd);

// The face that the control's font draws in, after the system's substitutions
// (MS Shell Dlg is Tahoma on Windows and in Wine with its own fonts); a
// bitmap face (MS Sans Serif at some sizes) by the name it has.
std::wstring FaceDrawn(HWND control);

// The control's place in the window's client area.
RECT PlaceIn(HWND window, HWND control);
void ExpectRect(const RECT& actual, const RECT& expected);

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

// Message boxes of this thread, answered from a timer while they are up
// (Win32DesktopTest starts and stops it): each takes the next of answers
// and is recorded in seenBoxes as it was when it came up. One that comes
// when no answer is left is closed, and fails the test.
struct SeenBox : MessageBoxShown {
  bool unexpected = false;
  std::map<HWND, bool> othersEnabled;  // the thread's other top-level windows
  // In screen pixels: the frame, its client area, the text, the OK button
  // and the work area of the box's monitor; the title bar's minimum, the
  // title in the bold caption font beside the close button; the size the
  // text needs at the text control's width.
  RECT frame{}, client{}, textPlace{}, okPlace{}, workArea{};
  int titleShows = 0;
  SIZE textNeeds{};
};

extern std::deque<int> answers;  // IDOK, IDCANCEL, or 0 for the close box
extern std::vector<SeenBox> seenBoxes;

// Handles what is waiting in the queue, outside the desktop's own loop.
void Pump();

// Runs the desktop's event loop while the steps run one after the other,
// each as a message of its own, after everything posted before it. The steps
// stop when the program has no window left; after the last step whatever is
// still open is closed, so that the loop ends.
class StepRunner {
 public:
  StepRunner(Win32Desktop& desktop, std::vector<std::function<void()>> steps)
      : desktop_(desktop),
        steps_(std::move(steps)),
        hwnd_(MakeMessageWindow(L"VelmiraMaxTests.Steps", Procedure, this)) {}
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

void PostKey(HWND target, WORD key);
void Type(HWND box, std::u16string_view text);
// Presses the key in the box with the modifier keys held, as the box sees
// them.
void PressWith(HWND box, WORD key, std::initializer_list<int> held);

// The code text of a long message: groups of five letters, each followed by
// a blank; all on one line, or in lines of 75 characters as a mail program
// breaks it. The long one is longer than an EDIT control takes by default.
UString CodeTextOf(std::size_t length, bool mailLines);

// Where two long texts first differ, briefly.
std::string FirstDifference(const UString& got, const UString& expected);

// The desktop in this process with its main window loaded and shown, its
// message boxes answered while it lives.
class Win32DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HWND Form(WindowId window) const { return desktop_->WindowHandle(window); }
  HWND Control(WindowId window, ControlId control) const { return desktop_->ControlHandle(window, control); }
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

}  // namespace vlmax::win32_tests
