// The key typed at the console (CONIN$), without echo, on Windows.
#include "cli/terminal.h"

#include <windows.h>

#include <string>
#include <utility>

#include "cli/typed_line.h"
#include "io/system.h"
#include "text/unicode.h"

namespace vlmax::cli {
namespace {

// What the handlers need: the console's input and its mode as the user had
// it.
HANDLE g_input = INVALID_HANDLE_VALUE;
HANDLE g_output = INVALID_HANDLE_VALUE;
DWORD g_saved = 0;

void Say(HANDLE output, std::u16string_view text) {
  DWORD written = 0;
  WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Restore() {
  if (g_input == INVALID_HANDLE_VALUE) return;
  SetConsoleMode(g_input, g_saved);
  Say(g_output, u"\r\n");
}

// Ctrl+C, Ctrl+Break, the console closing: echo back, then the next handler
// (streams_win32.cpp's, which ends the program with STATUS_CONTROL_C_EXIT).
BOOL WINAPI RestoreOnControl(DWORD) {
  Restore();
  return FALSE;
}

// A crash while the key is typed: echo back, then the crash goes on.
LONG WINAPI RestoreOnCrash(EXCEPTION_POINTERS*) {
  Restore();
  return EXCEPTION_CONTINUE_SEARCH;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// In place while the key is typed; the console's mode comes back at the
// end, however it comes.
class ConsoleGuard {
 public:
  ConsoleGuard(HANDLE input, HANDLE output, DWORD saved) {
    g_input = input;
    g_output = output;
    g_saved = saved;
    SetConsoleCtrlHandler(RestoreOnControl, TRUE);
    before_ = SetUnhandledExceptionFilter(RestoreOnCrash);
  }
  ConsoleGuard(const ConsoleGuard&) = delete;
  ConsoleGuard& operator=(const ConsoleGuard&) = delete;
  ~ConsoleGuard() {
    SetConsoleMode(g_input, g_saved);
    SetConsoleCtrlHandler(RestoreOnControl, FALSE);
    SetUnhandledExceptionFilter(before_);
    g_input = INVALID_HANDLE_VALUE;
  }

 private:
  LPTOP_LEVEL_EXCEPTION_FILTER before_ = nullptr;
};

Failed<TerminalFailure> Failure(TextId what, DWORD error) {
  return Fail(TerminalFailure{false, what, io::SystemReason(error)});
}

// What a key means at the console (see ReadLineFromTerminal).
LineKey MeaningOf(char16_t c) {
  if (c == u'\r' || c == u'\n' || c == u'\x1A') return LineKey::End;
  if (c == u'\b' || c == u'\x7F') return LineKey::EraseCharacter;
  if (c == u'\x1B' || c == u'\x15') return LineKey::EraseLine;
  if (c == u'\x17') return LineKey::EraseWord;
  if (c == u'\x16') return LineKey::Literal;
  return LineKey::Character;
}

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// As on POSIX: the console's own line editing and echo are off, and
// BackSpace, Escape and Ctrl+U (the whole line), Ctrl+W (a word) and Ctrl+V
// (the next character as it is) are handled here. Enter or Ctrl+Z ends the
// line.
Result<std::string, TerminalFailure> ReadLineFromTerminal(std::string_view prompt, std::size_t limit) {
  const Handle input(OpenConsole(L"CONIN$"));
  if (input.get() == INVALID_HANDLE_VALUE) return Failure(TextId::CliOpenConsoleInput, GetLastError());
  const Handle output(OpenConsole(L"CONOUT$"));
  if (output.get() == INVALID_HANDLE_VALUE) return Failure(TextId::CliOpenConsoleOutput, GetLastError());
  DWORD saved = 0;
  if (!GetConsoleMode(input.get(), &saved)) return Failure(TextId::CliUseConsole, GetLastError());
  // Ctrl+C stays a signal (ENABLE_PROCESSED_INPUT); nothing is shown.
  const DWORD quiet =
      (saved | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
  TypedLine line(limit);
  {
    const ConsoleGuard guard(input.get(), output.get(), saved);
    // What was typed before the prompt is dropped.
    FlushConsoleInputBuffer(input.get());
    if (!SetConsoleMode(input.get(), quiet)) return Failure(TextId::CliUseConsole, GetLastError());
    Say(output.get(), Utf8ToUtf16(prompt));
    char16_t high = 0;  // the first half of a surrogate pair
    for (;;) {
      wchar_t unit = 0;
      DWORD got = 0;
      if (!ReadConsoleW(input.get(), &unit, 1, &got, nullptr))
        return Failure(TextId::CliReadConsole, GetLastError());
      if (got == 0) continue;  // Ctrl+C, whose handler ends the program
      const auto c = static_cast<char16_t>(unit);
      const LineKey key = line.Take(MeaningOf(c));
      if (key == LineKey::End) break;
      if (key != LineKey::Character) continue;
      std::u16string character;
      if (c >= 0xD800 && c <= 0xDBFF) {
        high = c;
        continue;
      }
      // A first half alone stays, to be refused as not a character.
      if (high != 0) character.push_back(high);
      high = 0;
      character.push_back(c);
      line.Add(Utf16ToUtf8(character));
    }
  }
  // The line break that ended the key was not echoed.
  Say(output.get(), u"\r\n");
  return std::move(line).Finish();
}

}  // namespace vlmax::cli
