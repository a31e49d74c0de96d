// What the tests of the Win32 desktop and of VLMax.exe read from a message
// box that is up, whether it is in the test's own process or in another.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

#include <chrono>
#include <string>

namespace vlmax::win32_tests {

std::wstring ClassOf(HWND hwnd);

// A message box as it is up.
struct MessageBoxShown {
  HWND hwnd = nullptr;
  std::wstring title;
  std::wstring text;
  bool ok = false;
  bool cancel = false;
  bool okIsDefault = false;
  bool icon = false;
  HWND owner = nullptr;
};

// Reads the box. What it is asked (its text, its default button, its icon)
// it answers within answerWithin, or the answer counts as none: a box of
// another program may be busy.
MessageBoxShown ReadMessageBox(HWND box, std::chrono::milliseconds answerWithin);

}  // namespace vlmax::win32_tests
