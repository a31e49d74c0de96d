#include "desktop/core/screen_lines.h"

namespace vlmax {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code units of the character at position i.
std::size_t UnitsAt(std::u16string_view line, std::size_t i) {
  return IsHighSurrogate(line[i]) && i + 1 < line.size() && IsLowSurrogate(line[i + 1]) ? 2 : 1;
}

}  // namespace

std::vector<std::size_t> ScreenLineStarts(std::u16string_view line, double width,
                                          const LineMeasure& measure) {
  std::vector<std::size_t> starts;
  std::size_t start = 0;       // where the current screen line starts
  std::size_t afterBlank = 0;  // the position after its last blank; start when none
  double used = 0;             // the width of the screen line from start up to i
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t units = UnitsAt(line, i);
    const double w = measure.advance(i, units);
    const bool blank = IsBlank(line[i]);
    if (!(blank && measure.blanksHang) && used + w > width && i > start) {
      std::size_t cut = afterBlank > start ? afterBlank : i;
      if (cut == i) {
        // A surrogate pair or a mark stays with the character before it.
        while (cut > start + 1 &&
               (IsLowSurrogate(line[cut]) || (measure.joinsPrevious && measure.joinsPrevious(cut)))) {
          --cut;
        }
      }
      starts.push_back(cut);
      start = cut;
      afterBlank = start;
      used = 0;
      for (std::size_t j = cut; j < i;) {
        const std::size_t u = UnitsAt(line, j);
        used += measure.advance(j, u);
        j += u;
      }
    }
    used += w;
    i += units;
    if (blank) afterBlank = i;
  }
  return starts;
}

}  // namespace vlmax
