// Where a box that shows a long line in pieces breaks it: at the places
// where the box would wrap it anyway, so that the pieces look like the line
// wrapped, and an edit lays out one screen line again instead of the whole
// line. The Qt and Win32 multi-line boxes both do it; how a piece is kept
// apart from the text (a block format, a soft line break) is the backend's.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vlmax {

// Lines up to this length are left to a box's own wrapping.
inline constexpr std::size_t LongLine = 1000;

// How the characters of one line take up room in a box.
struct LineMeasure {
  // The width of the character of `units` code units (1, or 2 for a
  // surrogate pair) at position `at` of the line.
  std::function<double(std::size_t at, std::size_t units)> advance;
  // True when the character at position `at` belongs to the one before it
  // (a combining mark, a zero width joiner), so that no screen line may
  // start with it. Unset: none does.
  std::function<bool(std::size_t at)> joinsPrevious;
  // Blanks at the end of a screen line may reach past its edge, as in a box
  // that lets them hang; otherwise a blank has to fit like any character.
  bool blanksHang = true;
};

// The positions at which a new screen line starts when the line is broken
// into screen lines no wider than width: after a blank where the screen line
// has one, else before the character that no longer fits; never inside a
// surrogate pair or before a character that joins the one before it. Each
// screen line holds at least one character.
std::vector<std::size_t> ScreenLineStarts(std::u16string_view line, double width, const LineMeasure& measure);

}  // namespace vlmax
