/*
 * Asks user32 by name for three DPI functions, so the program still starts on a system without
 * them. The first call fills the table; later calls return that same table, and callers test each
 * pointer before use.
 */
#include "desktop/win32/dpi.h"

namespace vlmax::win32 {
namespace {

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  // Through the one function type that a cast may change freely.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

const DpiFunctions& Dpis() {
  static const DpiFunctions functions = [] {
    DpiFunctions f;
    // GetModuleHandleW adds no reference, so none is released.
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      f.dpiForWindow = Lookup<decltype(f.dpiForWindow)>(user32, "GetDpiForWindow");
      f.adjustWindowRectExForDpi =
          Lookup<decltype(f.adjustWindowRectExForDpi)>(user32, "AdjustWindowRectExForDpi");
      f.systemParametersInfoForDpi =
          Lookup<decltype(f.systemParametersInfoForDpi)>(user32, "SystemParametersInfoForDpi");
    }
    return f;
  }();
  return functions;
}

}  // namespace vlmax::win32
