// Tells the end-to-end test of the Windows program under Wine where a window
// of the program stands:
//
//   window_probe.exe VelmiraMax.Form1
//     prints, for the shown window of that class,
//       frame L T R B client L T R B work L T R B dpi N [ok L T R B]
//     in screen pixels: the window with its frame, its client area, the work
//     area of its monitor, the screen's pixels per inch, and for a message
//     box its OK button. Status 0, or 1
//     with a message on standard error when no such window is shown.
#include <windows.h>

#include <cstdio>

namespace {

void Print(const char* name, const RECT& r) {
  std::printf("%s %ld %ld %ld %ld ", name, r.left, r.top, r.right, r.bottom);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // In the screen's own pixels, whatever the system's DPI.
  SetProcessDPIAware();
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_probe.exe WINDOW-CLASS\n");
    return 2;
  }
  HWND window = FindWindowW(argv[1], nullptr);
  if (!window || !IsWindowVisible(window)) {
    std::fprintf(stderr, "window_probe: no window of class %ls is shown\n", argv[1]);
    return 1;
  }
  RECT frame{}, client{};
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  // Wine tells the DPI of another program's window as 96 whatever it is.
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  Print("frame", frame);
  Print("client", client);
  Print("work", monitor.rcWork);
  std::printf("dpi %d", dpi);
  if (HWND ok = GetDlgItem(window, IDOK)) {
    RECT button{};
    GetWindowRect(ok, &button);
    std::printf(" ");
    Print("ok", button);
  }
  std::printf("\n");
  return 0;
}
