// Texts shown inside a one-line message (a reported character, a file name):
// whatever would break the line or show nothing is written out instead.
#pragma once

#include <string>
#include <string_view>

namespace vlmax {

// True for the characters a message writes escaped: control characters (C0,
// DEL, C1), the line and paragraph separators, and the format characters
// that show nothing, such as U+200B, U+200E, U+202E and U+FEFF.
bool ShownEscaped(char32_t ch);

// text as it may stand in one line of a message: tab, CR and LF as \t, \r and
// \n, other C0 controls and DEL as \x1b style escapes, every other character
// that ShownEscaped names as U+2028 style names, each byte of a malformed
// UTF-8 sequence as \xff and a lone surrogate as U+D800. Everything else,
// backslashes included, stays as it is.
std::string EscapeForMessage(std::string_view utf8);
std::u16string EscapeForMessage(std::u16string_view utf16);

}  // namespace vlmax
