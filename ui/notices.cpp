/*
 * Builds the wording of the program's notices and shows them in message boxes. A text starts as a
 * catalogue entry picked by a TextId, has its gaps filled by Format where it reports numbers,
 * places or reasons, and ends as one UString. NoticeTexts does this without any display, so a text
 * can be had without a box; Notices asks it for a text and passes that through Show to desktop_.
 * ConfirmExit alone acts on the answer, the other notices have just an OK button and drop it.
 */
#include "ui/notices.h"

#include <string>
#include <string_view>

#include "text/escape.h"
#include "text/unicode.h"
#include "words/catalogue.h"
#include "words/format.h"
#include "words/reasons.h"

namespace vlmax {
namespace {

// The default edition serves the functions that have no object and so no edition_. A member that
// leaves edition_ out still compiles, but then shows the Desktop wording in every edition.
UString Words(TextId id, Edition edition = Edition::Desktop) { return Utf16TextOf(id, edition); }

UString Number(std::size_t n) { return Utf8ToUtf16(std::to_string(n)); }

}  // namespace

UString NoticeTexts::Title() { return Words(TextId::NoticeTitle); }
UString NoticeTexts::NoKey() const { return Words(TextId::NoKey, edition_); }
UString NoticeTexts::NothingToEncode() const { return Words(TextId::NothingToEncode, edition_); }
UString NoticeTexts::NothingToDecode() const { return Words(TextId::NothingToDecode, edition_); }
UString NoticeTexts::CodeOnClipboard() const { return Words(TextId::CodeOnClipboard, edition_); }
UString NoticeTexts::PlainOnClipboard() const { return Words(TextId::PlainOnClipboard, edition_); }
UString NoticeTexts::NothingOnClipboard() const { return Words(TextId::NothingOnClipboard, edition_); }
UString NoticeTexts::EnterFileName() const { return Words(TextId::EnterFileName, edition_); }

// Any box other than MainText gets the wording for the key. The parameter's type needs its vlmax::
// because inside this class the plain name means this function.
UString NoticeTexts::Unmappable(BoxName box, const vlmax::Unmappable& where) const {
  const bool main = box == BoxName::MainText;
  // Tested first, since a malformed sequence has no character to name: the notice gives just its
  // line and column. Otherwise the character was read but has no byte, and the description names
  // it.
  if (where.invalidEncoding) {
    return Format(Words(main ? TextId::MainTextBroken : TextId::KeyBroken, edition_),
                  {Number(where.line), Number(where.column)});
  }
  return Format(Words(main ? TextId::MainTextNoByte : TextId::KeyNoByte, edition_),
                {Utf8ToUtf16(DescribeUnmappable(where))});
}

UString NoticeTexts::KeyFileUnreadable(const vlmax::KeyFileUnreadable& unreadable) const {
  const UString placeOrPlace = Words(TextId::PlaceOrPlace, edition_);
  UString places;
  // A name typed with a line break or an invisible character shows it.
  for (const UString& place : unreadable.places) {
    // The first place stands alone and each later one is joined to the text so far: a, b, c gives
    // the pattern filled with a and b, then the pattern again with that result and c. Each name is
    // escaped once, before it is joined, so the joined text must not be escaped again. With no
    // places the text stays empty.
    places =
        places.empty() ? EscapeForMessage(place) : Format(placeOrPlace, {places, EscapeForMessage(place)});
  }
  return Format(Words(TextId::KeyFileUnreadable, edition_),
                {places, Utf8ToUtf16(ReasonText(unreadable.reason))});
}

UString NoticeTexts::CannotDecode() const { return Words(TextId::CannotDecode, edition_); }
UString NoticeTexts::NoCodeText() const { return Words(TextId::NoCodeText, edition_); }
UString NoticeTexts::ClipboardBusyResultInBox() const { return Words(TextId::BusyResultInBox, edition_); }
UString NoticeTexts::ClipboardBusyNothingChanged() const {
  return Words(TextId::BusyNothingChanged, edition_);
}
UString NoticeTexts::ClipboardWithoutText() const { return Words(TextId::ClipboardWithoutText, edition_); }

UString NoticeTexts::ClipboardNotUtf8(std::size_t line, std::size_t column) const {
  // The same value a failed conversion gives for malformed input: U+FFFD as the character and true
  // for invalidEncoding, so the description speaks of a broken encoding and not of a character
  // without a byte.
  const vlmax::Unmappable where{0xFFFD, true, line, column};
  return Format(Words(TextId::ClipboardNotUtf8, edition_), {Utf8ToUtf16(DescribeUnmappable(where))});
}

UString NoticeTexts::PasteIntoMainText() const { return Words(TextId::PasteInstead, edition_); }
UString NoticeTexts::ClipboardNotCleared() const { return Words(TextId::ClipboardNotCleared, edition_); }

UString NoticeTexts::TextTooLong(std::size_t length, std::size_t limit) const {
  // The arguments fill the pattern by position, length before limit. Both are plain numbers, so
  // the compiler does not notice a swap.
  return Format(Words(TextId::TextTooLong, edition_), {Number(length), Number(limit)});
}

UString NoticeTexts::CodeTextTooLong(std::size_t length, std::size_t limit) const {
  return Format(Words(TextId::CodeTextTooLong, edition_), {Number(length), Number(limit)});
}

UString NoticeTexts::CommandFailed(const UString& reason) const {
  // Without a reason, a sentence of its own is used, rather than one that ends in an empty gap.
  if (reason.empty()) return Words(TextId::CommandFailed, edition_);
  return Format(Words(TextId::CommandFailedBecause, edition_), {reason});
}

UString NoticeTexts::OutOfMemory() const { return Words(TextId::OutOfMemory, edition_); }
UString NoticeTexts::ExitQuestion() const { return Words(TextId::ExitQuestion, edition_); }
UString NoticeTexts::StoppedTitle() { return Words(TextId::StoppedTitle); }
UString NoticeTexts::Stopped(const UString& why) { return Format(Words(TextId::Stopped), {why}); }

UString NoticeTexts::NoDisplay(const std::optional<UString>& x11, const std::optional<UString>& wayland) {
  // What counts is whether an optional holds a value, not whether its text is empty: an empty
  // reason still selects the pattern that mentions that system.
  const TextId pattern = x11 ? (wayland ? TextId::NoDisplayBoth : TextId::NoDisplayX11)
                             : (wayland ? TextId::NoDisplayWayland : TextId::NoDisplayNeither);
  // Both arguments are passed in every case, so Wayland's reason stays the second one even when it
  // is alone: no x11 and wayland "w" gives NoDisplayWayland with "" and "w".
  return Format(Words(pattern), {x11.value_or(u""), wayland.value_or(u"")});
}

// Prompt and title are kept in members, which the next notice overwrites. The answer is returned
// and not kept, so a caller that needs it must take it from here.
int Notices::Show(const UString& prompt, Buttons buttons) {
  noticePrompt_ = prompt;
  noticeTitle_ = NoticeTexts::Title();
  return desktop_.ShowMessage(noticePrompt_, buttons, noticeTitle_.Value());
}

void Notices::ShowNoKey() { Show(texts_.NoKey(), Buttons::Ok); }
void Notices::ShowNothingToEncode() { Show(texts_.NothingToEncode(), Buttons::Ok); }
void Notices::ShowNothingToDecode() { Show(texts_.NothingToDecode(), Buttons::Ok); }
void Notices::ShowCodeOnClipboard() { Show(texts_.CodeOnClipboard(), Buttons::Ok); }
void Notices::ShowPlainOnClipboard() { Show(texts_.PlainOnClipboard(), Buttons::Ok); }
void Notices::ShowNothingOnClipboard() { Show(texts_.NothingOnClipboard(), Buttons::Ok); }
void Notices::ShowEnterFileName() { Show(texts_.EnterFileName(), Buttons::Ok); }
void Notices::ShowUnmappable(BoxName box, const Unmappable& where) {
  Show(texts_.Unmappable(box, where), Buttons::Ok);
}
void Notices::ShowKeyFileUnreadable(const KeyFileUnreadable& unreadable) {
  Show(texts_.KeyFileUnreadable(unreadable), Buttons::Ok);
}
void Notices::ShowCannotDecode() { Show(texts_.CannotDecode(), Buttons::Ok); }
void Notices::ShowNoCodeText() { Show(texts_.NoCodeText(), Buttons::Ok); }
void Notices::ShowClipboardBusyResultInBox() { Show(texts_.ClipboardBusyResultInBox(), Buttons::Ok); }
void Notices::ShowClipboardBusyNothingChanged() { Show(texts_.ClipboardBusyNothingChanged(), Buttons::Ok); }
void Notices::ShowClipboardWithoutText() { Show(texts_.ClipboardWithoutText(), Buttons::Ok); }
void Notices::ShowClipboardNotUtf8(std::size_t line, std::size_t column) {
  Show(texts_.ClipboardNotUtf8(line, column), Buttons::Ok);
}
void Notices::ShowPasteIntoMainText() { Show(texts_.PasteIntoMainText(), Buttons::Ok); }
void Notices::ShowClipboardNotCleared() { Show(texts_.ClipboardNotCleared(), Buttons::Ok); }
void Notices::ShowTextTooLong(std::size_t length, std::size_t limit) {
  Show(texts_.TextTooLong(length, limit), Buttons::Ok);
}
void Notices::ShowCodeTextTooLong(std::size_t length, std::size_t limit) {
  Show(texts_.CodeTextTooLong(length, limit), Buttons::Ok);
}
void Notices::ShowCommandFailed(const UString& reason) { Show(texts_.CommandFailed(reason), Buttons::Ok); }
void Notices::ShowOutOfMemory() { Show(texts_.OutOfMemory(), Buttons::Ok); }

// The order matters: ask, clear the clipboard, then end. A clipboard that cannot be cleared
// cancels the exit, and the program goes on running.
void Notices::ConfirmExit() {
  const int answer = Show(texts_.ExitQuestion(), Buttons::OkCancel);
  // Every answer but OK counts as a no, and leaves the clipboard untouched.
  if (answer != AnswerOk) return;
  if (!desktop_.ClearClipboard()) {
    // Ending now would leave whatever plain text is there for every other
    // program, against what the user was just told.
    ShowClipboardNotCleared();
    return;
  }
  desktop_.EndProgram();
}

}  // namespace vlmax
