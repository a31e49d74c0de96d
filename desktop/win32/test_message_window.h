// The message-only window that the tests of the Win32 desktop and its
// benchmark make to be called back on, in the thread of the desktop's loop.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

namespace vlmax::win32_tests {

// A window that only receives messages, of the class className (registered
// here with the procedure), data in its GWLP_USERDATA. The procedure sees no
// data yet in the messages of the window's creation.
inline HWND MakeMessageWindow(const wchar_t* className, WNDPROC procedure, void* data = nullptr) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
  return hwnd;
}

}  // namespace vlmax::win32_tests
