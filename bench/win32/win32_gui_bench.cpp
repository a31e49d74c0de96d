// How long the main window's commands take with large texts on the Win32
// desktop, in this process, on real windows (under Wine: scripts/
// bench-windows.sh, which sets the results beside the Qt desktop's).
//
// For each message size, one row per measurement, in seconds:
//   encode  the click on "Encrypt / Encode" to its notice on screen, the
//           message in the main box;
//   decode  the same for "Decode / Decrypt" with the code text that the
//           encode left there;
//   undo    Ctrl+Z in the main box after the decode, until the code text is
//           back on screen;
//   typing  one character typed at the start of the code text, until it is
//           painted (the mean of 20).
// A wrong result (a decode that does not give the message back, an undo that
// does not bring the code text back) is reported and ends the run with 1.
// Usage: win32_gui_bench.exe [SIZE,SIZE,...]   (default 10000,100000,1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/messages.h"
#include "desktop/files/std_file_system.h"
#include "desktop/win32/test_message_window.h"
#include "desktop/win32/win32_desktop.h"
#include "ui/program.h"

using namespace vlmax;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Handles what is waiting in the queue.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

UString WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, buffer.data(), length + 1);
  return UString(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(got));
}

// The notice of a command: when its message box becomes active, a message
// posted then comes back once the box's loop runs, before the box has been
// painted; the box and its controls are painted there and the time taken.
struct Watch {
  Clock::time_point start;
  double seconds = -1;
  HWND helper = nullptr;
  HHOOK hook = nullptr;
};
Watch* watching = nullptr;

LRESULT CALLBACK HelperProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP && watching && watching->seconds < 0) {
    const auto box = reinterpret_cast<HWND>(wParam);
    RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    watching->seconds = SecondsSince(watching->start);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && watching) {
    const auto window = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"#32770") PostMessageW(watching->helper, WM_APP, wParam, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Seconds from the click on the option button to its notice on screen.
double TimeCommand(Win32Desktop& desktop, ControlId option, HWND helper) {
  Watch watch;
  watch.helper = helper;
  watch.hook = SetWindowsHookExW(WH_CBT, ActivationHook, nullptr, GetCurrentThreadId());
  watching = &watch;
  watch.start = Clock::now();
  SendMessageW(desktop.ControlHandle(WindowId::Form1, option), BM_CLICK, 0, 0);
  watching = nullptr;
  UnhookWindowsHookEx(watch.hook);
  Pump();
  return watch.seconds;
}

[[noreturn]] void Wrong(const char* what, std::size_t size) {
  std::printf("WRONG: %s, %zu characters\n", what, size);
  std::exit(1);
}

std::vector<std::size_t> SizesFrom(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  std::istringstream list(argc > 1 ? argv[1] : "10000,100000,1000000");
  for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item));
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  Win32Desktop desktop(GetModuleHandleW(nullptr));
  StdFileSystem files;
  Program program(desktop, files);
  desktop.Connect(program);
  desktop.Start();
  Pump();
  HWND text1 = desktop.ControlHandle(WindowId::Form1, ControlId::Text1);
  HWND helper = win32_tests::MakeMessageWindow(L"VelmiraMaxBench.Watch", HelperProcedure);

  std::printf("# Win32 desktop: seconds per measurement and message size\n");
  for (std::size_t size : SizesFrom(argc, argv)) {
    const UString message = bench::Message(size, false);
    desktop.SetBoxText(BoxId::Text2, bench::Key);
    desktop.SetBoxText(BoxId::Text1, message);
    Pump();

    const double encode = TimeCommand(desktop, ControlId::Option1, helper);
    const UString code = desktop.ReadBoxText(BoxId::Text1);
    if (code.rfind(u"VLMax ", 0) != 0) Wrong("the encode gave no code text", size);
    const double decode = TimeCommand(desktop, ControlId::Option2, helper);
    if (desktop.ReadBoxText(BoxId::Text1) != message) Wrong("the decode did not give the message back", size);
    if (encode < 0 || decode < 0) Wrong("a notice was not seen", size);

    SetFocus(text1);
    Clock::time_point start = Clock::now();
    SendMessageW(text1, WM_CHAR, 0x1A, 1);  // Ctrl+Z
    UpdateWindow(text1);
    const double undo = SecondsSince(start);
    if (WindowText(text1) != code) Wrong("Ctrl+Z did not bring the code text back", size);

    desktop.SetBoxText(BoxId::Text1, code);
    Pump();
    SetFocus(text1);
    const int keys = 20;
    start = Clock::now();
    for (int i = 0; i < keys; ++i) {
      SendMessageW(text1, WM_CHAR, static_cast<WPARAM>(L'a' + i % 26), 1);
      UpdateWindow(text1);
    }
    const double typing = SecondsSince(start) / keys;

    std::printf("encode %zu %.4f\ndecode %zu %.4f\nundo %zu %.4f\ntyping %zu %.5f\n", size, encode, size,
                decode, size, undo, size, typing);
    std::fflush(stdout);
  }
  for (auto window = AllWindows.rbegin(); window != AllWindows.rend(); ++window) {
    desktop.UnloadWindow(*window);
  }
  Pump();
  return 0;
}
