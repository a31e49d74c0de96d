// NFC by the system's NormalizeString (normaliz.dll).
#include "text/nfc.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace vlmax {

std::u16string NormalizeNfc(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  if (utf16.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long to normalize");
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  const auto* source = reinterpret_cast<const wchar_t*>(utf16.data());
  const int length = static_cast<int>(utf16.size());
  // The first call gives an estimate; a call with too little room gives a
  // better one.
  int size = NormalizeString(NormalizationC, source, length, nullptr, 0);
  for (int attempt = 0; attempt < 10 && size > 0; ++attempt) {
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    const int got =
        NormalizeString(NormalizationC, source, length, reinterpret_cast<wchar_t*>(out.data()), size);
    if (got > 0) {
      out.resize(static_cast<std::size_t>(got));
      return out;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    size = -got;
  }
  throw std::runtime_error("NormalizeString failed with error " + std::to_string(GetLastError()));
}

}  // namespace vlmax
