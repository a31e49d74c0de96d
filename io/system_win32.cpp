/*
 * Turns a Win32 error code into UTF-8 text, falling back to the number when no words remain.
 */
#include "io/system.h"

#include <windows.h>

#include <string>

#include "text/unicode.h"

namespace vlmax::io {

std::string SystemReason(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A failed lookup leaves length 0 and text null, so this copy is empty; it must precede
  // LocalFree.
  std::u16string reason(text, text + length);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == u'\r' || reason.back() == u'\n' || reason.back() == u' ' ||
                             reason.back() == u'.')) {
    reason.pop_back();
  }
  if (reason.empty()) return "Error " + std::to_string(error);
  return Utf16ToUtf8(reason);
}

}  // namespace vlmax::io
