// The desktop on the Win32 API: the program's windows built from their
// layouts with the standard controls (EDIT, BUTTON, STATIC), modal message
// boxes, the clipboard as CF_UNICODETEXT, the mouse pointer and the event
// loop. No toolkit: user32, gdi32, comctl32 and normaliz only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstddef>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "desktop/desktop_services.h"
#include "desktop/window_layout.h"

namespace vlmax {

// The window class of each of the program's windows, so that other programs
// (and the tests) can tell them apart: "VelmiraMax.Form1" and so on.
const wchar_t* WindowClassName(WindowId window);

// The control identifier of a control: its place in the window's layout
// counted from FirstControlId. Nothing when the layout has no such control.
inline constexpr int FirstControlId = 1000;
std::optional<int> ControlIdFor(const WindowLayout& layout, std::string_view control);

// How long a clipboard that another program holds open is waited for.
inline constexpr int ClipboardOpenAttempts = 10;
inline constexpr DWORD ClipboardRetryMilliseconds = 20;

// The names of the clipboard formats that mark a text as one that clipboard
// monitors, the clipboard history and the cloud clipboard should leave out.
inline constexpr const wchar_t* ExcludeFromMonitorsFormat =
    L"ExcludeClipboardContentFromMonitorProcessing";
inline constexpr const wchar_t* IncludeInHistoryFormat = L"CanIncludeInClipboardHistory";
inline constexpr const wchar_t* UploadToCloudFormat = L"CanUploadToCloudClipboard";

class Win32Desktop final : public DesktopServices {
 public:
  using LayoutSource = const WindowLayout& (*)(WindowId);

  // instance: the module whose resources hold the program's icon (ID 1).
  Win32Desktop(HINSTANCE instance, LayoutSource layouts);
  ~Win32Desktop() override;
  Win32Desktop(const Win32Desktop&) = delete;
  Win32Desktop& operator=(const Win32Desktop&) = delete;

  // Where the windows' events go; set before Start.
  void Connect(EventSink& sink) { sink_ = &sink; }

  // Creates Form1 with its controls, raises its Load and shows it.
  void Start(int showCommand = SW_SHOWNORMAL);
  // Handles events until no window is left or EndProgram; the exit status.
  int Run();
  // True once EndProgram has run.
  bool Ended() const { return ended_; }

  // The window's handle and a control's handle; nullptr when not loaded.
  HWND WindowHandle(WindowId window) const;
  HWND ControlHandle(WindowId window, std::string_view control) const;
  // Screen pixels per inch, by which twips become pixels.
  int Dpi() const { return dpi_; }

  int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) override;
  std::optional<UString> ReadClipboardText() override;
  bool ClearClipboard() override;
  bool PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) override;
  UString ReadBoxText(BoxId box) override;
  void SetBoxText(BoxId box, const UString& text) override;
  void GiveFocus(BoxId box) override;
  void DeselectOption(OptionId option) override;
  void SetPointer(WindowId window, Pointer pointer) override;
  void LoadWindow(WindowId window) override;
  void ShowWindow(WindowId window) override;
  void UnloadWindow(WindowId window) override;
  [[noreturn]] void EndProgram() override;
  UString NormalizeNfc(const UString& text) override;

 private:
  struct Control {
    const ControlLayout* layout = nullptr;
    HWND hwnd = nullptr;
    int id = 0;
  };
  // What a text box shows can differ from what was set into it (an EDIT
  // control stops at NUL and shows a lone line feed as nothing), so the set
  // text is kept and given back until the user changes the box.
  struct Box {
    UString setText;
    bool editedByUser = false;
  };
  struct Window {
    Win32Desktop* desktop = nullptr;
    const WindowLayout* layout = nullptr;
    HWND hwnd = nullptr;
    std::vector<Control> controls;
    HWND savedFocus = nullptr;
    bool hourglass = false;
  };

  static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK OptionProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR subclassId, DWORD_PTR self);
  LRESULT HandleMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
  void HandleCommand(Window& window, int id, int code, HWND control);
  void RaiseClick(WindowId window, std::string control);

  void RegisterClasses();
  void CreateControls(Window& window);
  HFONT FontFor(const std::optional<FontSpec>& spec);
  int Pixels(int twips) const;
  Window* FindWindowState(HWND hwnd);
  Window& StateOf(WindowId window) { return windows_[static_cast<std::size_t>(window)]; }
  const Window& StateOf(WindowId window) const {
    return windows_[static_cast<std::size_t>(window)];
  }
  HWND FirstTabStop(const Window& window) const;
  const Control* FindControl(const Window& window, HWND hwnd) const;
  HWND BoxHandle(BoxId box) const;
  Box& BoxState(BoxId box) { return boxes_[static_cast<std::size_t>(box)]; }
  bool IsMultiLineBox(HWND hwnd) const;
  void UpdatePointerUnderCursor(HWND window);
  bool OpenClipboardWithRetry();
  void DestroyAllWindows();

  HINSTANCE instance_;
  LayoutSource layouts_;
  EventSink* sink_ = nullptr;
  int dpi_ = 96;
  std::array<Window, 3> windows_{};
  std::array<Box, 3> boxes_{};
  HWND clipboardOwner_ = nullptr;  // a message-only window
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
  int settingBoxText_ = 0;   // EN_CHANGE while this is set comes from SetBoxText
  int focusArriving_ = 0;    // BN_CLICKED while this is set comes from a focus change
  bool ended_ = false;
  bool destroying_ = false;  // the destructor is closing what is left
  std::exception_ptr failure_;  // an exception that escaped a handler
};

}  // namespace vlmax
