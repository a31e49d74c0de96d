// The key typed on the terminal (/dev/tty; on Windows the console, CONIN$),
// without echo: terminal_posix.cpp or terminal_win32.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cipher/result.h"
#include "words/catalogue.h"

namespace vlmax::cli {

struct TerminalFailure {
  bool tooLong = false;  // the line had more than limit bytes; it was read to its end and dropped
  // Else what failed, as its clause of the message (TextId::CliOpenTty,
  // CliReadTerminal, CliOpenConsoleInput, ...), and the system's words.
  TextId what = TextId::CliUseTerminal;
  std::string reason;
};

// Shows prompt on the terminal and reads one line with echo off, whatever
// its length: the terminal's own line editing is off, because it cuts a line
// at 4095 bytes without a word, and BackSpace, the kill and word-erase
// characters and the literal-next character are handled here instead. The
// line break that ends the line (Enter, or the end-of-file character) is not
// part of it; what was typed after it stays for whoever reads next.
//
// Echo comes back however the program ends or stops: when the line is read,
// on Ctrl+C, Ctrl+Break or a crash on Windows, and on POSIX
// on any signal that ends the program (unless it ignores that signal), and
// while the program is stopped (Ctrl-Z), to go off again when it goes on in
// the foreground.
Result<std::string, TerminalFailure> ReadLineFromTerminal(std::string_view prompt, std::size_t limit);

}  // namespace vlmax::cli
