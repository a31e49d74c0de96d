// The program's fixed messages to the user, all under the title "VelmiraMax",
// and the exit confirmation; their words (NoticeTexts), each a template of
// the catalogue (words/catalogue.h) filled in here. The lower tiers give
// reasons as values (io::FileReason, Unmappable), worded here or, for what
// vlmax-cli says as well, in words/reasons.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "layouts/layouts.h"
#include "services/desktop_services.h"
#include "text/convert.h"

namespace vlmax {

// A text of exactly Width characters: a text assigned to it is padded on the
// right with blanks, or cut after the Width-th character.
template <std::size_t Width>
class FixedWidthText {
 public:
  FixedWidthText() : text_(Width, u' ') {}
  FixedWidthText& operator=(const UString& text) {
    text_.assign(text, 0, std::min(text.size(), Width));
    text_.resize(Width, u' ');
    return *this;
  }
  const UString& Value() const { return text_; }

 private:
  UString text_;
};

// Which box of the main window a message speaks of.
enum class BoxName { MainText, Key };

// The words of every message: each a whole text made from one template, its
// numbered places filled by Format (words/format.h), line breaks as CR LF.
// The texts of the desktop programs or of the web page (edition), which
// differ where a sentence would be false in a browser. Notices shows them;
// tests compare what is shown with these.
class NoticeTexts {
 public:
  explicit NoticeTexts(Edition edition = Edition::Desktop) : edition_(edition) {}

  // The title of every notice.
  static UString Title();

  UString NoKey() const;
  UString NothingToEncode() const;
  UString NothingToDecode() const;
  UString CodeOnClipboard() const;
  UString PlainOnClipboard() const;
  UString NothingOnClipboard() const;
  UString EnterFileName() const;
  UString Unmappable(BoxName box, const vlmax::Unmappable& where) const;
  UString KeyFileUnreadable(const vlmax::KeyFileUnreadable& unreadable) const;
  UString CannotDecode() const;
  UString NoCodeText() const;
  UString ClipboardBusyResultInBox() const;
  UString ClipboardBusyNothingChanged() const;
  UString ClipboardWithoutText() const;
  UString ClipboardNotUtf8(std::size_t line, std::size_t column) const;
  UString PasteIntoMainText() const;
  UString ClipboardNotCleared() const;
  UString TextTooLong(std::size_t length, std::size_t limit) const;
  UString CodeTextTooLong(std::size_t length, std::size_t limit) const;
  UString CommandFailed(const UString& reason) const;
  UString OutOfMemory() const;
  UString ExitQuestion() const;

  // The program could not start or went down outside any handler: the
  // platform's own error box says so, under its own title, with the
  // failure's text (why).
  static UString StoppedTitle();
  static UString Stopped(const UString& why);
  // The Linux program finds no display to open, on one line for the
  // terminal: what DISPLAY and WAYLAND_DISPLAY hold (escaped for a message),
  // or nothing when one is not set.
  static UString NoDisplay(const std::optional<UString>& x11, const std::optional<UString>& wayland);

 private:
  Edition edition_;
};

// Each procedure shows one modal message box and returns when the user has
// closed it; the answer is looked at only by ConfirmExit.
class Notices {
 public:
  // edition: the texts of the desktop programs or of the web page, which
  // differ where a sentence would be false in a browser.
  explicit Notices(DesktopServices& desktop, Edition edition = Edition::Desktop)
      : desktop_(desktop), texts_(edition) {}

  void ShowNoKey();
  void ShowNothingToEncode();
  void ShowNothingToDecode();
  void ShowCodeOnClipboard();
  void ShowPlainOnClipboard();
  void ShowNothingOnClipboard();
  void ShowEnterFileName();

  // A character of the named box that the 8-bit character set has no byte for.
  void ShowUnmappable(BoxName box, const Unmappable& where);
  // Names every place where the key file was looked for, and the reason.
  void ShowKeyFileUnreadable(const KeyFileUnreadable& unreadable);
  // The main text cannot be decoded with the key; nothing was changed.
  void ShowCannotDecode();
  // The main text holds no code at all (no code letter, no tag); nothing was
  // changed.
  void ShowNoCodeText();
  // Another program holds the clipboard (on the web: the browser did not
  // allow the copy): after an encode or decode, whose result stays in the
  // main text box ...
  void ShowClipboardBusyResultInBox();
  // ... and at "Get Clipboard", which changed nothing.
  void ShowClipboardBusyNothingChanged();
  // At "Get Clipboard", which changed nothing: the clipboard's owner named
  // a text format but sent no text in any of them ...
  void ShowClipboardWithoutText();
  // ... or sent UTF-8 that is not; where its first broken sequence is.
  void ShowClipboardNotUtf8(std::size_t line, std::size_t column);
  // A browser that does not let the page read the clipboard: the user pastes
  // into the main text box instead.
  void ShowPasteIntoMainText();
  // The clipboard could not be emptied; what was copied last is still there.
  void ShowClipboardNotCleared();
  // The web page: a text of length characters (a message to encode, the
  // clipboard's text) is more than the limit that the page can hold.
  void ShowTextTooLong(std::size_t length, std::size_t limit);
  // ... and a message to encode whose code text, of length characters, would
  // be.
  void ShowCodeTextTooLong(std::size_t length, std::size_t limit);

  // A command stopped half-way through a failure that none of the notices
  // above describes; reason is the system's description of it, if any.
  void ShowCommandFailed(const UString& reason);
  // ... and when it was memory that ran out.
  void ShowOutOfMemory();

  // Asks before the program ends. On OK the clipboard is cleared and the
  // program ends inside this call; otherwise it returns with no effect.
  void ConfirmExit();

  const UString& NoticePrompt() const { return noticePrompt_; }
  const UString& NoticeTitle() const { return noticeTitle_.Value(); }

 private:
  int Show(const UString& prompt, Buttons buttons);

  DesktopServices& desktop_;
  NoticeTexts texts_;
  UString noticePrompt_;
  FixedWidthText<10> noticeTitle_;
};

}  // namespace vlmax
