// Lines and columns, as every message of the program names a place in a text.
//
// Lines: a line ends after LF, after CR not followed by LF, and after CR LF,
// which is one line break. Columns count characters (code points, not code
// units), from 1. The text counted is the one the program works on: for
// Unicode input that is the text in normalization form C (text/convert.h),
// so a letter typed as "e" plus a combining accent is one column, as it is on
// the screen.
#pragma once

#include <cstddef>

namespace vlmax {

class TextPosition {
 public:
  // The place of the character that comes next; 1 and 1 at the start.
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }

  // Steps over ch, the character at the current place.
  void Advance(char32_t ch) {
    if (ch == U'\n') {
      if (!afterCr_) ++line_;
      column_ = 1;
      afterCr_ = false;
    } else if (ch == U'\r') {
      ++line_;
      column_ = 1;
      afterCr_ = true;
    } else {
      ++column_;
      afterCr_ = false;
    }
  }

 private:
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  bool afterCr_ = false;  // an LF now ends the line the CR has ended already
};

}  // namespace vlmax
