// NormalizeNfc on well-formed UTF-16 made of characters from the blocks where
// composition happens: its result is in NFC (normalizing it again changes
// nothing), and it is what a second library, Qt's QString::normalized, gives,
// wherever Qt's Unicode data knows every character. Qt normalizes in a time
// that grows with the square of the length, so inputs stay short
// (scripts/test-fuzz.sh gives -max_len). Qt 6.4 also gets compositions beyond
// U+FFFF wrong (of U+1109C U+1109C it gives U+1109C U+1109B U+110BA, where
// ICU, Python and the browsers keep both), so texts with such characters are
// only checked for the first property.

#include <QChar>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "text/nfc.h"
#include "text/unicode.h"

namespace {

// Where each pair of input bytes takes its character from: the first byte
// picks a block, the second the character in it.
constexpr char32_t Blocks[] = {
    0x0000,  0x0100,  0x0200,  0x0300,  0x0300,  0x0300,  0x0400,  0x0500,  0x0600, 0x0900, 0x0900,
    0x0B00,  0x0C00,  0x0D00,  0x0F00,  0x1000,  0x1100,  0x1100,  0x1B00,  0x1E00, 0x1F00, 0x2000,
    0x2100,  0x2200,  0x2A00,  0x3000,  0x3100,  0xAC00,  0xD700,  0xF900,  0xFA00, 0xFB00, 0x10700,
    0x11000, 0x11100, 0x11300, 0x11400, 0x1D100, 0x1D100, 0x1F600, 0x2F800,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlmax;
  std::u16string text;
  bool comparable = true;  // every character is in the BMP and assigned in Qt's Unicode data
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char32_t ch = Blocks[data[i] % std::size(Blocks)] + data[i + 1];
    if (ch >= 0xD800 && ch <= 0xDFFF) continue;
    AppendUtf16(text, ch);
    if (ch > 0xFFFF || QChar::unicodeVersion(ch) == QChar::Unicode_Unassigned) comparable = false;
  }
  const std::u16string nfc = NormalizeNfc(text);
  fuzz::Require(NormalizeNfc(nfc) == nfc);
  if (comparable) {
    const QString qt = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()))
                           .normalized(QString::NormalizationForm_C);
    fuzz::Require(std::u16string_view(reinterpret_cast<const char16_t*>(qt.utf16()),
                                      static_cast<std::size_t>(qt.size())) == nfc);
  }
  return 0;
}
