// What Windows 10 added for monitors of different DPI, looked up at run
// time: older systems (and Wine) may lack it.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

namespace vlmax::win32 {

struct DpiFunctions {
  UINT(WINAPI* dpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
};

// The functions this system has; those it lacks are nullptr.
const DpiFunctions& Dpis();

}  // namespace vlmax::win32
