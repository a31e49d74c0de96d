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

}  // namespace vlmax
