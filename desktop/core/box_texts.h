// The texts of Form1's boxes as the program reads them: after SetBoxText,
// exactly the text that was set, until the user edits the box; from then on
// what the box shows, line breaks as CR LF.
//
// No platform's text box keeps every text as given (they turn a lone CR or LF
// into a line break of their own, some stop at NUL), so the text set is kept
// here, once for every backend. A backend shows texts and reports that a
// box's text changed; whether that change was the program's or the user's is
// decided here.
#pragma once

#include <array>
#include <functional>

#include "desktop/desktop_services.h"

namespace vlmax {

class BoxTexts {
 public:
  // The program sets the box's text: show puts it into the box. Every change
  // reported while show runs is the program's own.
  void Set(BoxId box, const UString& text, const std::function<void()>& show);
  // The box's text changed: an edit of the user's, unless it comes from Set.
  void Changed(BoxId box);
  // The box's text for the program; shown gives what the box shows now, line
  // breaks as CR LF, and is asked only when the set text no longer holds.
  UString Read(BoxId box, const std::function<UString()>& shown) const;
  // Form1 is gone, and its boxes with it.
  void Forget() { boxes_ = {}; }

 private:
  struct Box {
    bool set = false;     // the program has set a text
    bool edited = false;  // the user has edited the box since
    UString text;         // the text set last
  };
  Box& Of(BoxId box) { return boxes_[static_cast<std::size_t>(box)]; }
  const Box& Of(BoxId box) const { return boxes_[static_cast<std::size_t>(box)]; }

  std::array<Box, 3> boxes_{};
  int setting_ = 0;
};

}  // namespace vlmax
