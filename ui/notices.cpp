#include "ui/notices.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "text/escape.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

constexpr std::u16string_view LineBreak = u"\r\n";
constexpr std::u16string_view Title = u"VelmiraMax";

constexpr std::u16string_view ClipboardBusy = u"The Clipboard is in use by another program.";

UString Lines(std::initializer_list<std::u16string_view> lines) {
  UString text;
  for (std::u16string_view line : lines) {
    if (!text.empty()) text += LineBreak;
    text += line;
  }
  return text;
}

}  // namespace

int Notices::Show(const UString& prompt, Buttons buttons) {
  noticePrompt_ = prompt;
  noticeTitle_ = UString(Title);
  return desktop_.ShowMessage(noticePrompt_, buttons, noticeTitle_.Value());
}

void Notices::ShowNoKey() { Show(u"There is no Key", Buttons::Ok); }
void Notices::ShowNothingToEncode() { Show(u"There is nothing to encode", Buttons::Ok); }
void Notices::ShowNothingToDecode() { Show(u"There is nothing to decode", Buttons::Ok); }
void Notices::ShowCodeOnClipboard() { Show(u"The Code is on the Clipboard", Buttons::Ok); }
void Notices::ShowPlainOnClipboard() {
  Show(u"The plain text message is on the Clipboard", Buttons::Ok);
}
void Notices::ShowNothingOnClipboard() {
  Show(u"There is nothing on the Clipboard", Buttons::Ok);
}
void Notices::ShowEnterFileName() {
  Show(u"Enter a File Name (without the extension)", Buttons::Ok);
}

void Notices::ShowUnmappable(BoxName box, const Unmappable& where) {
  const UString boxName = box == BoxName::MainText ? u"main text box" : u"Encryption Key box";
  UString first = u"The " + boxName + u" holds ";
  if (where.invalidEncoding) {
    // Half of a surrogate pair, which is no character at all.
    first += u"a broken character at line " + Utf8ToUtf16(std::to_string(where.line)) +
             u", column " + Utf8ToUtf16(std::to_string(where.column)) + u".";
  } else {
    first += u"a character that the 8-bit character set (Windows-1252) has no byte for: " +
             Utf8ToUtf16(DescribeUnmappable(where)) + u".";
  }
  Show(Lines({first, u"Nothing was changed."}), Buttons::Ok);
}

void Notices::ShowKeyFileUnreadable(const KeyFileUnreadable& unreadable) {
  UString places;
  // A name typed with a line break or an invisible character shows it.
  for (const UString& place : unreadable.places) {
    places += (places.empty() ? u"\"" : u" or \"") + EscapeForMessage(place) + u"\"";
  }
  Show(u"The Key file " + places + u" cannot be read: " + unreadable.reason, Buttons::Ok);
}

void Notices::ShowCannotDecode() {
  Show(Lines({u"This code cannot be decoded with this Key.", u"Nothing was changed."}),
       Buttons::Ok);
}

void Notices::ShowNoCodeText() {
  Show(Lines({u"There is no Code in the main text box to decode.", u"Nothing was changed."}), Buttons::Ok);
}

void Notices::ShowClipboardBusyResultInBox() {
  if (Web()) {
    Show(Lines({u"The browser did not allow this page to copy to the Clipboard.",
                u"The result is in the main text box: click Copy to copy it."}),
         Buttons::Ok);
    return;
  }
  Show(Lines({ClipboardBusy, u"The result is in the main text box; copy it from there."}),
       Buttons::Ok);
}

void Notices::ShowClipboardBusyNothingChanged() {
  Show(Lines({ClipboardBusy, u"Nothing was changed. Try again."}), Buttons::Ok);
}

void Notices::ShowClipboardWithoutText() {
  Show(Lines({u"There is nothing on the Clipboard", u"Its owner offered a text but sent none.",
              u"Nothing was changed."}),
       Buttons::Ok);
}

void Notices::ShowClipboardNotUtf8(std::size_t line, std::size_t column) {
  // Worded as vlmax-cli words the same fault of its input.
  const Unmappable where{0xFFFD, true, line, column};
  Show(Lines({u"The text on the Clipboard is not valid UTF-8: " + Utf8ToUtf16(DescribeUnmappable(where)) + u".",
              u"Nothing was changed."}),
       Buttons::Ok);
}

void Notices::ShowPasteIntoMainText() {
  Show(Lines({u"The browser does not let this page read the Clipboard.",
              u"Paste the text into the main text box instead (Ctrl+V, or the box's menu)."}),
       Buttons::Ok);
}

void Notices::ShowClipboardNotCleared() {
  if (Web()) {
    Show(Lines({u"The browser did not allow this page to clear the Clipboard.",
                u"What was copied last is still on it."}),
         Buttons::Ok);
    return;
  }
  Show(Lines({u"The Clipboard is in use by another program and was not cleared.",
              u"Velmira Max stays open; click Exit to try again."}),
       Buttons::Ok);
}

void Notices::ShowTextTooLong(std::size_t length, std::size_t limit) {
  Show(Lines({u"The text has " + Utf8ToUtf16(std::to_string(length)) +
                  u" characters, more than the " + Utf8ToUtf16(std::to_string(limit)) +
                  u" that this page can hold.",
              u"Nothing was changed."}),
       Buttons::Ok);
}

void Notices::ShowCommandFailed(const UString& reason) {
  if (reason.empty()) {
    Show(u"The command could not be finished.", Buttons::Ok);
  } else {
    Show(u"The command could not be finished: " + reason, Buttons::Ok);
  }
}

void Notices::ShowOutOfMemory() {
  Show(u"There is not enough memory to finish the command.", Buttons::Ok);
}

void Notices::ConfirmExit() {
  // The web page's Clear ends the program as Exit does, and the page starts
  // it afresh with empty boxes.
  const UString webPrompt = Lines({
      u"If you Clear, the Clipboard and the boxes will be",
      u"emptied to protect any plain text.",
      u"Click OK to Clear.  Or, click Cancel and keep the",
      u"text until you paste the text or code into a",
      u"document.",
  });
  const UString desktopPrompt = Lines({
      u"If you Exit, the Clipboard will be",
      u"cleared to protect any plain text.",
      u"Click OK to Clear the Clipboard",
      u"and Exit.  Or, click Cancel and",
      u"keep Velmira open until you",
      u"paste the text or code into a",
      u"document.",
  });
  const int answer = Show(Web() ? webPrompt : desktopPrompt, Buttons::OkCancel);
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
