// The colours of the instruction pages, which take the system's colours
// where their white background would not be readable.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

namespace vlmax {

// The colours of an instruction page: its background, the background of its
// labels, and their text.
struct PageColours {
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
};
// The pages' colours for the system's colours of window text and window
// background: white with the system's text, unless high contrast is on or
// that text cannot be read on white; then the system's own pair.
PageColours ChoosePageColours(COLORREF windowText, COLORREF window, bool highContrast);

namespace win32 {

// Whether the user has turned on the system's high contrast.
bool HighContrastOn();

}  // namespace win32
}  // namespace vlmax
