// Where a window goes when it would not fit on its screen: a window laid out
// for a small screen at 96 DPI may reach past the edge of a screen with more
// pixels per inch, or past the taskbar.
#pragma once

namespace vlmax {

// A rectangle on the screen, in pixels.
struct ScreenRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The window's frame moved, at its size, by the least distance that brings it
// into the area (the work area of its monitor: the screen without the
// taskbar). A frame that fits stays where it is. One wider or taller than the
// area stands at the area's left or top edge, so that its title bar, with the
// window menu and the frame's edges, can be reached; it is not made smaller,
// since its controls keep their places and sizes.
ScreenRect MoveInto(const ScreenRect& frame, const ScreenRect& area);

// The pixels that a title bar needs to show a notice's whole title beside
// its buttons. The program cannot know the face a window manager draws
// titles in; the backend measures the title (`titleWidth` pixels, lines
// `lineHeight` pixels high) in the platform's title face, bold and at least
// TitleFontMinimumPoints large (the largest of the common defaults: Xfce's
// Sans Bold 9, KDE's 10, GNOME's Cantarell Bold 11, Windows' Segoe UI 9),
// and room is left for a window menu and four buttons beside it.
inline constexpr double TitleFontMinimumPoints = 11.0;
int TitleBarNeeds(int titleWidth, int lineHeight);

// The width of a notice (a message box) that its own text and buttons would
// make `natural` pixels wide, frame included: at least what its title bar
// needs to show the whole title beside the frame's buttons, and at most the
// width of the work area, where the notice's text wraps instead (a long
// file name included). The work area wins over the title.
int NoticeWidth(int natural, int titleBarNeeds, int workAreaWidth);

}  // namespace vlmax
