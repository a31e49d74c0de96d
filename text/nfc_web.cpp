// NFC by the browser's String.prototype.normalize. The text goes to
// JavaScript as UTF-16 code units and comes back the same way; the result
// waits on the JavaScript side until it is copied into memory sized for it.
#include "text/nfc.h"

#include <emscripten.h>

#include <climits>
#include <stdexcept>

// clang-format off
EM_JS(int, vlmax_nfc_start, (const char16_t* text, int length), {
  let s = "";
  const units = HEAPU16.subarray(text >> 1, (text >> 1) + length);
  for (let i = 0; i < length; i += 8192) {
    s += String.fromCharCode.apply(null, units.subarray(i, Math.min(i + 8192, length)));
  }
  Module.vlmaxNfc = s.normalize('NFC');
  return Module.vlmaxNfc.length;
});

EM_JS(void, vlmax_nfc_take, (char16_t* out), {
  const s = Module.vlmaxNfc;
  const at = out >> 1;
  for (let i = 0; i < s.length; ++i) HEAPU16[at + i] = s.charCodeAt(i);
  Module.vlmaxNfc = undefined;
});
// clang-format on

namespace vlmax {

std::u16string NormalizeNfc(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  if (utf16.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long to normalize");
  const int length = vlmax_nfc_start(utf16.data(), static_cast<int>(utf16.size()));
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  vlmax_nfc_take(out.data());
  return out;
}

}  // namespace vlmax
