#include "desktop/win32/page_colours.h"

#include "desktop/core/text_contrast.h"

namespace vlmax {
namespace {

Rgb RgbOf(COLORREF colour) { return {GetRValue(colour), GetGValue(colour), GetBValue(colour)}; }

}  // namespace

PageColours ChoosePageColours(COLORREF windowText, COLORREF window, bool highContrast) {
  // Labels draw in the window text colour, on the window colour of the
  // system; both stand for the theme's pair.
  const TextColours system{RgbOf(window), RgbOf(windowText)};
  // A high-contrast user asks for the system's colours, also where the
  // white of the layout would be readable.
  const TextColours chosen =
      highContrast && ContrastRatio(system.background, system.text) >= MinimumTextContrast
          ? system
          : ColoursOnWhite(ThemeColours{system, system});
  return {RGB(chosen.text.red, chosen.text.green, chosen.text.blue),
          RGB(chosen.background.red, chosen.background.green, chosen.background.blue)};
}

namespace win32 {

bool HighContrastOn() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

}  // namespace win32
}  // namespace vlmax
