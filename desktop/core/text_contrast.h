// How readable a text colour is on a background (the contrast ratio of the
// Web Content Accessibility Guidelines 2), and the colours of a window whose
// layout asks for a white background, in whatever theme the desktop has.
#pragma once

#include <cstdint>

namespace vlmax {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

constexpr Rgb White{255, 255, 255};
constexpr Rgb Black{0, 0, 0};

// The relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(Rgb colour);
// (lighter + 0.05) / (darker + 0.05): 1 for two equal colours, 21 for black
// on white; the same whichever of the two is the text.
double ContrastRatio(Rgb a, Rgb b);

// The least contrast of body text against its background (level AA).
constexpr double MinimumTextContrast = 4.5;

struct TextColours {
  Rgb background;
  Rgb text;
  friend bool operator==(const TextColours&, const TextColours&) = default;
};

// The colours the desktop's theme gives.
struct ThemeColours {
  TextColours window;  // a window's own background, and the text of its labels
  TextColours base;    // the background of text boxes and lists, and their text
};

// The background and text of a window that asks for white: white with the
// theme's label text where that text is readable on white (a light theme).
// Otherwise (a dark theme, an inverted high-contrast theme) white would
// leave the text unreadable, and the window takes the theme's own pair,
// window or base, whichever contrasts more; should neither reach
// MinimumTextContrast, white with black text.
TextColours ColoursOnWhite(const ThemeColours& theme);

}  // namespace vlmax
