// The text boxes of the main window, on EDIT controls.
//
// A multi-line EDIT control lays out a line of a text that is set from its
// start for every screen line it wraps, and again from the changed place at
// every keystroke: a line of many thousand characters (a code text is one
// such line) takes time that grows with the square of its length, minutes
// for the code text of a 1 MB message under Wine. So a line that the box
// would wrap is shown as one line of the control per screen line, broken
// where the box would wrap it anyway (ScreenLineStarts, desktop/core), with
// the control's own soft line break between the pieces: CR CR LF, as
// EM_FMTLINES writes it, which the control moves over and deletes as one.
// Those breaks are not part of the text: reading the box (WM_GETTEXT, also
// from other programs), copying from it and the keys that delete a
// character leave them out, as if the box had wrapped the line itself. The
// box's undo keeps them with the rest of the text.
#pragma once

#include <windows.h>  // as vlmax_win32_api configures it

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "desktop/core/box_texts.h"
#include "services/desktop_services.h"

namespace vlmax {

// What an EDIT control can show of a text. It ends the text at the first NUL,
// and a multi-line box shows a carriage return or a line feed on its own as
// nothing at all; so NUL is shown as the symbol for null, and a lone CR or LF
// in a multi-line box as a line break (CR LF). A multi-line box is never
// given a soft line break this way: CR CR LF is shown as two line breaks.
UString Displayable(const UString& text, bool multiLine);
// The characters that Displayable shows otherwise than as themselves, line
// breaks aside.
std::span<const ShownCharacter> CharactersShownOtherwise();

// The control's soft line break.
inline constexpr std::u16string_view SoftBreak = u"\r\r\n";

// In a text longer than this, every line wider than the box is shown in
// pieces, not only those longer than LongLine: the control's own wrapping of
// all the lines of a text of a few hundred thousand characters takes seconds
// under Wine. Below it, lines of ordinary length are left to the control, so
// that they wrap anew as they are edited.
inline constexpr std::size_t LongText = 64 * 1024;

// How wide the characters of a box's font are, each measured once.
class CharacterWidths {
 public:
  // measure: the width of one character (one code unit, or a surrogate
  // pair); joins: true for a character that belongs to the one before it.
  CharacterWidths(std::function<double(std::u16string_view)> measure, std::function<bool(char16_t)> joins);
  double Of(std::u16string_view character);
  bool Joins(char16_t c) const { return joins_(c); }

 private:
  std::function<double(std::u16string_view)> measure_;
  std::function<bool(char16_t)> joins_;
  std::array<double, 256> latin_{};
  std::unordered_map<char16_t, double> others_;
};

// The text as a multi-line box shows it, line breaks CR LF (as Displayable
// gives it), with soft breaks where its lines are broken into screen lines
// no wider than width: every line longer than LongLine, and in a text longer
// than LongText every line.
UString WithSoftBreaks(std::u16string_view shown, double width, CharacterWidths& widths);
// The text without its soft breaks.
UString WithoutSoftBreaks(std::u16string_view shown);

// Where a multi-line box takes the clipboard's text from and puts its own.
struct BoxClipboard {
  std::function<std::optional<UString>()> read;
  std::function<bool(const UString&)> put;
};

// Makes the multi-line EDIT control one of the program's multi-line boxes;
// clipboard outlives it.
void AttachMultiLineBox(HWND edit, const BoxClipboard& clipboard);
// Replaces the whole text of the multi-line box with shown (line breaks
// CR LF, as Displayable gives it), shown at once, as one step the box's undo
// can take back; the caret goes to the start.
void ShowInMultiLineBox(HWND edit, const UString& shown);
// Replaces the whole text of the EDIT control with text, shown at once, as
// one step the control's undo can take back; the caret goes to the start.
void ShowInEditControl(HWND edit, const UString& text);

}  // namespace vlmax
