// The texts of Form1's boxes as the program reads them: after SetBoxText,
// exactly the text that was set, until the user edits the box; from then on
// that text with the user's edits in it.
//
// No platform's text box keeps every text as given (they turn a lone CR or LF
// into a line break of their own, some show a character such as NUL as
// another one), so the text set is kept here, once for every backend. A
// backend shows texts and reports that a box's text changed; whether that
// change was the program's or the user's is decided here, and an edit of the
// user's is merged into the kept text: each line break keeps the form it
// came with (CR LF, CR or LF) while the user edits elsewhere in the box, and
// a line break the user types is CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "services/desktop_services.h"

namespace vlmax {

// A character that a platform's boxes show as something else than itself,
// and what they show for it. Every box shows a line break (CR LF, a lone CR,
// a lone LF) as CR LF; these are the characters beyond that.
struct ShownCharacter {
  char16_t character;
  std::u16string_view shown;
};

// The kept text after the user's edit: what the box shows now, with every
// part that the edit left unchanged taken from kept, character for character.
// The unchanged parts are the longest start and then the longest end that
// kept, as the box shows it, has in common with shown; what lies between
// them is the user's, as the box shows it. shownAs: the characters the box
// shows otherwise, line breaks aside.
UString MergeEdit(const UString& kept, const UString& shown, std::span<const ShownCharacter> shownAs = {});

class BoxTexts {
 public:
  // boxesHoldTexts: the platform's boxes hold the text set last themselves
  // and give it back until it is edited; a text that they show as
  // it is (no line break but CR LF, no character of shownAs) is not kept here
  // a second time then, and the box's text is what the box shows.
  explicit BoxTexts(std::span<const ShownCharacter> shownAs = {}, bool boxesHoldTexts = false)
      : shownAs_(shownAs), boxesHoldTexts_(boxesHoldTexts) {}

  // The program sets the box's text: show puts it into the box. Every change
  // reported while show runs is the program's own.
  void Set(BoxId box, const UString& text, const std::function<void()>& show);
  // The box's text changed: an edit of the user's, unless it comes from Set.
  // shown gives what the box shows now, line breaks as CR LF; it is asked
  // only while the box holds a kept text.
  void Changed(BoxId box, const std::function<UString()>& shown);
  // The same, told by position, for a box that knows what each edit changed:
  // from position at of what the box showed before the edit, removed
  // characters gave way to what added gives, all as the box shows its text
  // (line breaks as CR LF); added is asked for only while the box holds a
  // kept text. Costs what the edit changes, not the length of the
  // text. shown is asked for only when the edit's ends fall inside a
  // character that the box shows as more than one (half of a CR LF that
  // stands for a lone LF), and the whole text is merged as Changed does.
  void Edited(BoxId box, std::size_t at, std::size_t removed, const std::function<UString()>& added,
              const std::function<UString()>& shown);
  // The box's text for the program; shown gives what the box shows now, line
  // breaks as CR LF, and is asked only when the box holds no kept text.
  UString Read(BoxId box, const std::function<UString()>& shown) const;
  // The length of the box's text for the program (what Read gives), once an
  // edit of the user's has put added characters in place of removed ones
  // from position at of what the box shows; all counted as the box shows its
  // text (line breaks as CR LF), shownLength being what it shows now.
  // Without an edit, the length of the text now. Costs nothing of the
  // text's length, so that a limit can be checked before a long text moves.
  std::size_t LengthAfter(BoxId box, std::size_t shownLength, std::size_t at = 0, std::size_t removed = 0,
                          std::size_t added = 0) const;
  // Form1 is gone, and its boxes with it.
  void Forget() { boxes_ = {}; }

 private:
  // A piece of the kept text that the box shows otherwise: a lone CR or LF
  // (shown as CR LF), a character of shownAs. A text without one shows as
  // itself. Where it starts
  // in the kept text and in what the box shows, and both lengths.
  struct Spot {
    std::size_t kept = 0, shown = 0;
    std::size_t keptLength = 0, shownLength = 0;
  };
  struct Box {
    // The program has set a text that the box may not show as it is: the
    // box's text is text, not what the box shows.
    bool kept = false;
    UString text;             // the text set last, with the user's edits since
    std::vector<Spot> spots;  // of text, in order
  };
  // The spots of text, which starts at kept and shown positions from.
  void AddSpots(std::u16string_view text, std::size_t kept, std::size_t shown, std::vector<Spot>& to) const;
  // The kept position of a position in what the box shows; nothing when it
  // falls inside a spot.
  static std::optional<std::size_t> KeptAt(const Box& box, std::size_t shown);
  Box& Of(BoxId box) { return boxes_[static_cast<std::size_t>(box)]; }
  const Box& Of(BoxId box) const { return boxes_[static_cast<std::size_t>(box)]; }

  std::span<const ShownCharacter> shownAs_;
  bool boxesHoldTexts_ = false;
  std::array<Box, 3> boxes_{};
  int setting_ = 0;
};

}  // namespace vlmax
