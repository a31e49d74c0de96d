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
#include <string_view>

namespace vlmax {

class TextPosition {
 public:
  // The place of the character that comes next; 1 and 1 at the start.
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }

  // Steps over text, Windows-1252 characters one byte each, as over each
  // of its characters in turn.
  void AdvanceOver(std::string_view text) {
    // The last line break, and the breaks before it counted without a branch.
    std::size_t last = text.size();
    while (last > 0 && text[last - 1] != '\n' && text[last - 1] != '\r') --last;
    if (last == 0) {
      column_ += text.size();
      if (!text.empty()) afterCr_ = false;
      return;
    }
    std::size_t breaks = 0;
    bool afterCr = afterCr_;
    for (std::size_t i = 0; i < last; ++i) {
      const char c = text[i];
      breaks += static_cast<std::size_t>(c == '\r') + static_cast<std::size_t>(c == '\n' && !afterCr);
      afterCr = c == '\r';
    }
    line_ += breaks;
    column_ = 1 + (text.size() - last);
    afterCr_ = last == text.size() && text[last - 1] == '\r';
  }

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
