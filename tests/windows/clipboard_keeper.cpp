// Two helpers for the end-to-end test of the Windows program under Wine.
//
//   clipboard_keeper.exe [seconds]
//     Keeps Wine's desktop, and with it the clipboard, alive between the
//     Windows programs that a test starts one after the other: Wine drops the
//     clipboard shortly after its last windowed program ends, where Windows
//     keeps it. Runs until it is ended, or after the number of seconds given
//     (600 unless told otherwise).
//
//   clipboard_keeper.exe --print
//     Writes the clipboard's text (CF_UNICODETEXT) as Windows programs read
//     it to standard output, as UTF-8, byte for byte (line breaks stay CR LF).
//     Status 0 with the text, 1 when the clipboard holds no text, 2 when the
//     clipboard cannot be read or the text not written (with a message on
//     standard error). Wine takes a text set by an X program over
//     asynchronously; this shows when it has.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

void WriteAll(HANDLE handle, std::string_view bytes, bool& ok) {
  while (ok && !bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    ok = WriteFile(handle, bytes.data(), chunk, &written, nullptr) && written > 0;
    bytes.remove_prefix(written);
  }
}

int Fail(std::string_view message) {
  bool ok = true;
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), message, ok);
  return 2;
}

int PrintClipboard() {
  // Another program (Wine's own clipboard manager among them) may hold the
  // clipboard open for a moment.
  bool open = false;
  for (int attempt = 0; attempt < 500 && !(open = OpenClipboard(nullptr)); ++attempt) Sleep(10);
  if (!open) return Fail("clipboard_keeper: the clipboard stays open in another program\n");

  std::wstring text;
  bool hasText = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The text ends at its first null character, or at the end of its memory.
      text.assign(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
      hasText = true;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  if (!hasText) return 1;

  std::string utf8;
  if (!text.empty()) {
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return Fail("clipboard_keeper: the clipboard's text is not valid UTF-16\n");
    utf8.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), size, nullptr,
                        nullptr);
  }
  bool ok = true;
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), utf8, ok);
  return ok ? 0 : Fail("clipboard_keeper: cannot write the clipboard's text\n");
}

int KeepClipboard(HINSTANCE instance, long seconds) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"VelmiraMaxTests.ClipboardKeeper";
  RegisterClassExW(&wc);
  HWND window =
      CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!window) return 1;
  SetTimer(window, 1, static_cast<UINT>(seconds > 0 ? seconds : 600) * 1000u, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER) break;
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  const std::wstring_view arguments = commandLine ? commandLine : L"";
  if (arguments == L"--print") return PrintClipboard();
  return KeepClipboard(instance, arguments.empty() ? 600 : std::wcstol(commandLine, nullptr, 10));
}
