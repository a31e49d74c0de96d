// The program's 8-bit text. What its bytes mean in Unicode is the text
// tier's business (text/windows1252.h); the cipher only adds and subtracts
// character codes.
#pragma once

#include <string>

namespace vlmax {

// Characters in Windows-1252, one byte each, codes 0 to 255.
using Text = std::string;

// The character code (0 to 255) of a Text character.
constexpr unsigned CharCode(char c) { return static_cast<unsigned char>(c); }

}  // namespace vlmax
