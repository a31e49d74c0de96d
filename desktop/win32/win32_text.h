// Texts between the program (UTF-16 UString) and the wide-character
// functions of Windows (wchar_t, also UTF-16).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/desktop_services.h"

namespace vlmax::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");

inline const wchar_t* Wide(const UString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

inline UString FromWide(const wchar_t* text, std::size_t length) {
  return UString(reinterpret_cast<const char16_t*>(text), length);
}

inline std::wstring WideFromAscii(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace vlmax::win32
