#include "ui/notices.h"

#include <string>
#include <string_view>

#include "text/escape.h"
#include "text/unicode.h"
#include "words/format.h"
#include "words/reasons.h"

namespace vlmax {
namespace {

// Every text as one whole template; "{n}" is filled by Format.
constexpr std::u16string_view TitleText = u"VelmiraMax";
constexpr std::u16string_view NoKeyText = u"There is no Key";
constexpr std::u16string_view NothingToEncodeText = u"There is nothing to encode";
constexpr std::u16string_view NothingToDecodeText = u"There is nothing to decode";
constexpr std::u16string_view CodeOnClipboardText = u"The Code is on the Clipboard";
constexpr std::u16string_view PlainOnClipboardText = u"The plain text message is on the Clipboard";
constexpr std::u16string_view NothingOnClipboardText = u"There is nothing on the Clipboard";
constexpr std::u16string_view EnterFileNameText = u"Enter a File Name (without the extension)";
// {1}: the character and where (DescribeUnmappable).
constexpr std::u16string_view MainTextNoByte =
    u"The main text box holds a character that the 8-bit character set (Windows-1252) has no byte for: "
    u"{1}.\r\n"
    u"Nothing was changed.";
constexpr std::u16string_view KeyNoByte =
    u"The Encryption Key box holds a character that the 8-bit character set (Windows-1252) has no byte for: "
    u"{1}.\r\nNothing was changed.";
// {1}, {2}: line and column of half of a surrogate pair, which is no
// character at all.
constexpr std::u16string_view MainTextBroken =
    u"The main text box holds a broken character at line {1}, column {2}.\r\nNothing was changed.";
constexpr std::u16string_view KeyBroken =
    u"The Encryption Key box holds a broken character at line {1}, column {2}.\r\nNothing was changed.";
// {1}: the places (each quoted, joined by PlaceOrPlace); {2}: the reason.
constexpr std::u16string_view KeyFileUnreadableText = u"The Key file \"{1}\" cannot be read: {2}";
constexpr std::u16string_view PlaceOrPlace = u"{1}\" or \"{2}";
constexpr std::u16string_view CannotDecodeText =
    u"This code cannot be decoded with this Key.\r\nNothing was changed.";
constexpr std::u16string_view NoCodeTextText =
    u"There is no Code in the main text box to decode.\r\nNothing was changed.";
constexpr std::u16string_view BusyResultInBox =
    u"The Clipboard is in use by another program.\r\nThe result is in the main text box; copy it from there.";
constexpr std::u16string_view WebBusyResultInBox =
    u"The browser did not allow this page to copy to the Clipboard.\r\n"
    u"The result is in the main text box: click Copy to copy it.";
constexpr std::u16string_view BusyNothingChanged =
    u"The Clipboard is in use by another program.\r\nNothing was changed. Try again.";
constexpr std::u16string_view WithoutText =
    u"There is nothing on the Clipboard\r\nIts owner offered a text but sent none.\r\nNothing was changed.";
// A page sees no owner: it can tell an empty clipboard from a text that the
// browser could not read (WebKitGTK reads none from an owner that offers
// only UTF8_STRING) no better than by the empty text it is given.
constexpr std::u16string_view WebWithoutText =
    u"There is nothing on the Clipboard\r\nThe browser gave no text.\r\nNothing was changed.";
// {1}: where its first broken sequence is, worded as vlmax-cli words the
// same fault of its input.
constexpr std::u16string_view NotUtf8 =
    u"The text on the Clipboard is not valid UTF-8: {1}.\r\nNothing was changed.";
constexpr std::u16string_view PasteInstead =
    u"The browser does not let this page read the Clipboard.\r\n"
    u"Paste the text into the main text box instead (Ctrl+V, or the box's menu).";
constexpr std::u16string_view NotCleared =
    u"The Clipboard is in use by another program and was not cleared.\r\n"
    u"Velmira Max stays open; click Exit to try again.";
constexpr std::u16string_view WebNotCleared =
    u"The browser did not allow this page to clear the Clipboard.\r\nWhat was copied last is still on it.";
// {1}: the text's length; {2}: the most the page holds.
constexpr std::u16string_view TooLong =
    u"The text has {1} characters, more than the {2} that this page can hold.\r\nNothing was changed.";
// {1}: the length of the code text that a message would give; {2}: as above.
constexpr std::u16string_view CodeTooLong =
    u"The code text would have {1} characters, more than the {2} that this page can hold.\r\n"
    u"Nothing was changed.";
constexpr std::u16string_view CommandFailedText = u"The command could not be finished.";
// {1}: the system's description of the failure.
constexpr std::u16string_view CommandFailedBecause = u"The command could not be finished: {1}";
constexpr std::u16string_view OutOfMemoryText = u"There is not enough memory to finish the command.";
constexpr std::u16string_view ExitQuestionText =
    u"If you Exit, the Clipboard will be\r\n"
    u"cleared to protect any plain text.\r\n"
    u"Click OK to Clear the Clipboard\r\n"
    u"and Exit.  Or, click Cancel and\r\n"
    u"keep Velmira open until you\r\n"
    u"paste the text or code into a\r\n"
    u"document.";
// The web page's Clear ends the program as Exit does, and the page starts
// it afresh with empty boxes.
constexpr std::u16string_view WebExitQuestion =
    u"If you Clear, the Clipboard and the boxes will be\r\n"
    u"emptied to protect any plain text.\r\n"
    u"Click OK to Clear.  Or, click Cancel and keep the\r\n"
    u"text until you paste the text or code into a\r\n"
    u"document.";
constexpr std::u16string_view StoppedTitleText = u"Velmira Max";
// {1}: the failure's own text.
constexpr std::u16string_view StoppedText = u"Velmira Max has stopped: {1}";

// {1}: what DISPLAY holds; {2}: what WAYLAND_DISPLAY holds.
constexpr std::u16string_view NoDisplayNeither =
    u"cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY is not set)";
constexpr std::u16string_view NoDisplayX11 =
    u"cannot open a display (DISPLAY=\"{1}\", WAYLAND_DISPLAY is not set)";
constexpr std::u16string_view NoDisplayWayland =
    u"cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY=\"{2}\")";
constexpr std::u16string_view NoDisplayBoth =
    u"cannot open a display (DISPLAY=\"{1}\", WAYLAND_DISPLAY=\"{2}\")";

UString Number(std::size_t n) { return Utf8ToUtf16(std::to_string(n)); }

}  // namespace

UString NoticeTexts::Title() { return UString(TitleText); }
UString NoticeTexts::NoKey() const { return UString(NoKeyText); }
UString NoticeTexts::NothingToEncode() const { return UString(NothingToEncodeText); }
UString NoticeTexts::NothingToDecode() const { return UString(NothingToDecodeText); }
UString NoticeTexts::CodeOnClipboard() const { return UString(CodeOnClipboardText); }
UString NoticeTexts::PlainOnClipboard() const { return UString(PlainOnClipboardText); }
UString NoticeTexts::NothingOnClipboard() const { return UString(NothingOnClipboardText); }
UString NoticeTexts::EnterFileName() const { return UString(EnterFileNameText); }

UString NoticeTexts::Unmappable(BoxName box, const vlmax::Unmappable& where) const {
  const bool main = box == BoxName::MainText;
  if (where.invalidEncoding) {
    return Format(main ? MainTextBroken : KeyBroken, {Number(where.line), Number(where.column)});
  }
  return Format(main ? MainTextNoByte : KeyNoByte, {Utf8ToUtf16(DescribeUnmappable(where))});
}

UString NoticeTexts::KeyFileUnreadable(const vlmax::KeyFileUnreadable& unreadable) const {
  UString places;
  // A name typed with a line break or an invisible character shows it.
  for (const UString& place : unreadable.places) {
    places =
        places.empty() ? EscapeForMessage(place) : Format(PlaceOrPlace, {places, EscapeForMessage(place)});
  }
  return Format(KeyFileUnreadableText, {places, Utf8ToUtf16(ReasonText(unreadable.reason))});
}

UString NoticeTexts::CannotDecode() const { return UString(CannotDecodeText); }
UString NoticeTexts::NoCodeText() const { return UString(NoCodeTextText); }
UString NoticeTexts::ClipboardBusyResultInBox() const {
  return UString(Web() ? WebBusyResultInBox : BusyResultInBox);
}
UString NoticeTexts::ClipboardBusyNothingChanged() const { return UString(BusyNothingChanged); }
UString NoticeTexts::ClipboardWithoutText() const { return UString(Web() ? WebWithoutText : WithoutText); }

UString NoticeTexts::ClipboardNotUtf8(std::size_t line, std::size_t column) const {
  const vlmax::Unmappable where{0xFFFD, true, line, column};
  return Format(NotUtf8, {Utf8ToUtf16(DescribeUnmappable(where))});
}

UString NoticeTexts::PasteIntoMainText() const { return UString(PasteInstead); }
UString NoticeTexts::ClipboardNotCleared() const { return UString(Web() ? WebNotCleared : NotCleared); }

UString NoticeTexts::TextTooLong(std::size_t length, std::size_t limit) const {
  return Format(TooLong, {Number(length), Number(limit)});
}

UString NoticeTexts::CodeTextTooLong(std::size_t length, std::size_t limit) const {
  return Format(CodeTooLong, {Number(length), Number(limit)});
}

UString NoticeTexts::CommandFailed(const UString& reason) const {
  if (reason.empty()) return UString(CommandFailedText);
  return Format(CommandFailedBecause, {reason});
}

UString NoticeTexts::OutOfMemory() const { return UString(OutOfMemoryText); }
UString NoticeTexts::ExitQuestion() const { return UString(Web() ? WebExitQuestion : ExitQuestionText); }
UString NoticeTexts::StoppedTitle() { return UString(StoppedTitleText); }
UString NoticeTexts::Stopped(const UString& why) { return Format(StoppedText, {why}); }

UString NoticeTexts::NoDisplay(const std::optional<UString>& x11, const std::optional<UString>& wayland) {
  const std::u16string_view pattern =
      x11 ? (wayland ? NoDisplayBoth : NoDisplayX11) : (wayland ? NoDisplayWayland : NoDisplayNeither);
  return Format(pattern, {x11.value_or(u""), wayland.value_or(u"")});
}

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

void Notices::ConfirmExit() {
  const int answer = Show(texts_.ExitQuestion(), Buttons::OkCancel);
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
