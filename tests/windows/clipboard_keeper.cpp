// Keeps Wine's desktop, and with it the clipboard, alive between the Windows
// programs that a test starts one after the other: Wine drops the clipboard
// shortly after its last windowed program ends, where Windows keeps it.
// Runs until it is ended, or after the number of seconds given (600 unless
// told otherwise).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwchar>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  const long seconds = commandLine && *commandLine ? std::wcstol(commandLine, nullptr, 10) : 600;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"VelmiraMaxTests.ClipboardKeeper";
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
  if (!window) return 1;
  SetTimer(window, 1, static_cast<UINT>(seconds > 0 ? seconds : 600) * 1000u, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) break;
    DispatchMessageW(&msg);
  }
  return 0;
}
