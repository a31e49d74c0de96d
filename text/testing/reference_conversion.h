// The plain way to a Text that the tests and the fuzz targets hold
// UnicodeToText to: the valid text normalized in one go, then converted and
// counted character by character.
#pragma once

#include <string>
#include <string_view>

#include "text/convert.h"
#include "text/nfc.h"
#include "text/position.h"
#include "text/unicode.h"
#include "text/windows1252.h"

namespace vlmax {

// valid: the input up to its first malformed sequence, in UTF-16;
// malformed: whether one followed, where the conversion stops.
inline Result<Text, Unmappable> ReferenceConversion(std::u16string_view valid, bool malformed,
                                                    OnUnmappable mode) {
  const std::u16string nfc = NormalizeNfc(valid);
  Text out;
  TextPosition place;
  for (std::size_t i = 0; i < nfc.size();) {
    const Decoded d = DecodeUtf16(nfc, i);
    i += d.length;
    if (const auto byte = UnicodeToByte(d.character)) {
      out.push_back(static_cast<char>(*byte));
    } else if (mode == OnUnmappable::Report && !malformed) {
      return Fail(Unmappable{d.character, false, place.line(), place.column()});
    }
    place.Advance(d.character);
  }
  if (malformed) return Fail(Unmappable{0xFFFD, true, place.line(), place.column()});
  return out;
}

}  // namespace vlmax
