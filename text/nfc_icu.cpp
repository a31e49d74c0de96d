// NFC by ICU's normalizer2, which works in one pass over the text.
#include "text/nfc.h"

#include <unicode/unorm2.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace vlmax {

std::u16string NormalizeNfc(std::u16string_view utf16) {
  if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("text too long to normalize");
  }
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  const auto* source = reinterpret_cast<const UChar*>(utf16.data());
  const auto length = static_cast<std::int32_t>(utf16.size());
  // Composition mostly shortens a text; a few characters grow.
  std::u16string out(utf16.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const std::int32_t got = unorm2_normalize(nfc, source, length, reinterpret_cast<UChar*>(out.data()),
                                              static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(got), u'\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    out.resize(static_cast<std::size_t>(got));
    return out;
  }
  throw std::runtime_error(std::string("cannot normalize: ") + u_errorName(status));
}

}  // namespace vlmax
