// Any bytes are a Text: through UTF-8 and through UTF-16 and back, each of
// the 256 bytes comes out as it went in. And any bytes, read as UTF-8 or as
// UTF-16, escaped for a message, make one line: no control character, no line
// or paragraph separator, no invisible format character is left in it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "text/convert.h"
#include "text/escape.h"
#include "text/unicode.h"
#include "text/windows1252.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlmax;
  const Text text(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = TextToUtf8(text);
  const std::u16string utf16 = TextToUtf16(text);
  fuzz::Require(Utf8ToUtf16(utf8) == utf16 && Utf16ToUtf8(utf16) == utf8);
  const auto from8 = UnicodeToText(utf8, OnUnmappable::Report);
  const auto from16 = UnicodeToText(utf16, OnUnmappable::Report);
  fuzz::Require(from8.ok() && *from8 == text && from16.ok() && *from16 == text);

  std::u16string units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  for (const std::u16string& shown :
       {Utf8ToUtf16(EscapeForMessage(std::string_view(text))), EscapeForMessage(units)}) {
    fuzz::Require(FindMalformed(shown) == std::u16string::npos);
    for (std::size_t i = 0; i < shown.size();) {
      const Decoded d = DecodeUtf16(shown, i);
      fuzz::Require(!ShownEscaped(d.character));
      i += d.length;
    }
  }
  return 0;
}
