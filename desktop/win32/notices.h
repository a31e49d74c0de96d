// Message boxes: the system's own, fitted to the rule of notices
// (NoticeWidth) once they have laid themselves out.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

#include <exception>

namespace vlmax {

// Tells the user that the program could not start, before it has a window.
void ShowStartFailure(const std::exception& failure);

namespace win32 {

// MessageBoxW, the box as wide as its title needs and no wider than the
// work area, its text wrapped at that width; the answer as MessageBoxW gives
// it.
int ShowFittedMessageBox(HWND owner, const wchar_t* text, const wchar_t* title, UINT flags);

}  // namespace win32
}  // namespace vlmax
