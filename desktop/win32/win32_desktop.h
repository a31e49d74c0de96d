// The desktop on the Win32 API: the program's windows built from their
// layouts with the standard controls (EDIT, BUTTON, STATIC; the multi-line
// boxes in desktop/win32/text_boxes.h, the labels' fonts in fonts.h), modal
// message boxes (notices.h), the clipboard (clipboard.h), the mouse pointer
// and the event loop. No toolkit: user32, gdi32, comctl32, and ole32 for the
// names that screen readers read.
//
// Every window is laid out at the DPI of its monitor, and again when it moves
// to a monitor with another DPI; a window that would not fit is moved into
// the monitor's work area. The instruction pages take the system's colours
// where their white background would not be readable (page_colours.h).
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/desktop_host.h"
#include "desktop/core/layout_plan.h"
#include "desktop/win32/clipboard.h"  // the clipboard's waits and the formats that mark a secret
#include "desktop/win32/fonts.h"
#include "desktop/win32/notices.h"  // ShowStartFailure
#include "desktop/win32/page_colours.h"
#include "desktop/win32/text_boxes.h"
#include "layouts/layouts.h"

struct IAccPropServices;

namespace vlmax {

// The window class of each of the program's windows, so that other programs
// (and the tests) can tell them apart: "VelmiraMax.Form1" and so on.
const wchar_t* WindowClassName(WindowId window);

// The control identifier of a control: its place in the window's layout
// counted from FirstControlId. Nothing when the layout has no such control.
inline constexpr int FirstControlId = 1000;
std::optional<int> ControlIdFor(const WindowLayout& layout, ControlId control);

class Win32Desktop final : public DesktopHost {
 public:
  // instance: the module whose resources hold the program's icon (ID 1);
  // showCommand: how the program was asked to show its main window (SW_...).
  explicit Win32Desktop(HINSTANCE instance, int showCommand = SW_SHOWNORMAL);
  ~Win32Desktop() override;
  Win32Desktop(const Win32Desktop&) = delete;
  Win32Desktop& operator=(const Win32Desktop&) = delete;

  // Handles events until no window is left or EndProgram; the exit status.
  int Run() override;

  // The window's handle and a control's handle; nullptr when not loaded.
  HWND WindowHandle(WindowId window) const;
  HWND ControlHandle(WindowId window, ControlId control) const;
  // The system's pixels per inch when the desktop started: the DPI of a
  // window before it knows its monitor's.
  int Dpi() const { return dpi_; }
  // The pixels per inch that the window is laid out for, its monitor's; 0
  // when it is not loaded.
  int DpiOf(WindowId window) const;
  // The colours the instruction pages show now.
  const PageColours& PageColoursNow() const { return pageColours_; }

  int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) override;
  std::optional<UString> ReadClipboardText() override;
  bool ClearClipboard() override;
  bool PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) override;
  void GiveFocus(BoxId box) override;
  void DeselectOption(OptionId option) override;
  void SetPointer(WindowId window, Pointer pointer) override;
  void LoadWindow(WindowId window) override;
  void ShowWindow(WindowId window) override;
  void UnloadWindow(WindowId window) override;

 private:
  struct Control {
    const ControlLayout* layout = nullptr;
    HWND hwnd = nullptr;
    int id = 0;
  };
  struct Window {
    Win32Desktop* desktop = nullptr;
    const WindowLayout* layout = nullptr;
    HWND hwnd = nullptr;
    std::vector<Control> controls;
    HWND savedFocus = nullptr;
    bool hourglass = false;
    FinishedPlan plan;  // the window at its monitor's DPI, in pixels
  };

  static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OptionProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR subclassId, DWORD_PTR self);
  static LRESULT CALLBACK ButtonProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR subclassId, DWORD_PTR self);
  LRESULT HandleMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
  void HandleCommand(Window& window, int id, int code, HWND control);
  void CloseEveryWindow() override;
  UString BoxShows(BoxId box) override;
  void ShowInBox(BoxId box, const UString& text) override;

  void RegisterClasses();
  void CreateControls(Window& window);
  void PlaceControls(Window& window);
  void PlaceWindow(Window& window, std::optional<POINT> topLeft);
  void UpdatePageColours();
  void NameForScreenReaders(HWND control, const std::string& name);
  void ForgetNames(const Window& window);
  Window* FindWindowState(HWND hwnd);
  Window& StateOf(WindowId window) { return windows_[static_cast<std::size_t>(window)]; }
  const Window& StateOf(WindowId window) const { return windows_[static_cast<std::size_t>(window)]; }
  HWND FirstTabStop(const Window& window) const;
  const Control* FindControl(const Window& window, HWND hwnd) const;
  HWND BoxHandle(BoxId box) const;
  bool IsMultiLineBox(HWND hwnd) const;
  void UpdatePointerUnderCursor(HWND window);
  void DestroyAllWindows();

  HINSTANCE instance_;
  int showCommand_;  // for the first showing of Form1
  int dpi_ = 96;
  std::array<Window, WindowCount> windows_{};
  BoxClipboard boxClipboard_;      // for the multi-line boxes' Cut, Copy and Paste
  HWND clipboardOwner_ = nullptr;  // a message-only window
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  bool comStarted_ = false;
  IAccPropServices* annotations_ = nullptr;  // names of controls without a label
  PageColours pageColours_;
  HBRUSH pageBrush_ = nullptr;  // the pages' background, in pageColours_
  win32::FontCache fonts_;
  int focusArriving_ = 0;    // BN_CLICKED while this is set comes from a focus change
  bool destroying_ = false;  // the destructor is closing what is left
};

}  // namespace vlmax
