/*
 * Turns colours into linear light, weighs the channels into a luminance, compares two luminances
 * as a ratio, and lets that ratio decide which pair of colours a white window takes.
 */
#include "desktop/core/text_contrast.h"

#include <algorithm>
#include <cmath>

namespace vlmax {
namespace {

// One sRGB channel, 0 to 255, as linear light from 0 to 1.
double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(Rgb colour) {
  return 0.2126 * Linear(colour.red) + 0.7152 * Linear(colour.green) + 0.0722 * Linear(colour.blue);
}

double ContrastRatio(Rgb a, Rgb b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextColours ColoursOnWhite(const ThemeColours& theme) {
  if (ContrastRatio(White, theme.window.text) >= MinimumTextContrast) {
    return {White, theme.window.text};
  }
  auto contrast = [](const TextColours& c) { return ContrastRatio(c.background, c.text); };
  // The comparison is strict, so at equal contrast the window's own pair wins over that of the
  // text boxes.
  const TextColours& best = contrast(theme.base) > contrast(theme.window) ? theme.base : theme.window;
  if (contrast(best) >= MinimumTextContrast) return best;
  return {White, Black};
}

}  // namespace vlmax
