// The X clipboard, asked directly, with waits of the program's own.
//
// Qt waits up to five seconds for each answer of another program's clipboard
// and takes no answer for an empty clipboard; this asks the owner of the
// clipboard on a connection of its own, and tells an owner that did not
// answer in time from one that has no text. No Qt here: plain xcb.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct xcb_connection_t;
struct _XDisplay;

namespace vlmax {

// How long another program is given to answer, for everything it is asked at
// one command.
inline constexpr std::chrono::milliseconds ClipboardAnswerLimit{2000};

// How long a clipboard manager may stay silent while it takes a copy of the
// clipboard as the last window closes: every request it makes of the
// clipboard's owner is progress, and a busy machine may make each one slow.
// No one waits for it (the windows are gone), and a manager that has gone
// silent only means that the program keeps the clipboard itself, and still
// hands it over if the manager answers after all.
inline constexpr std::chrono::seconds ClipboardHandOverSilence{10};

// The longest the hand-over is waited for, however busy the manager keeps.
inline constexpr std::chrono::seconds ClipboardHandOverBound{60};

struct X11ClipboardText {
  enum class Answer {
    Text,       // bytes hold the text
    NoText,     // the clipboard is empty, or its owner offers no text format
    NoAnswer,   // the owner did not answer in time, or the display failed
    WrongText,  // the owner named text formats but answered none of them
                // with a text of that format (a wrong type or unit size)
  };
  // How the bytes of a text are encoded.
  enum class Encoding {
    Utf8,
    Utf16,       // bytes, in the order of their byte order mark if they have one
    Utf16Units,  // 16-bit units, which the X server puts into this machine's order
    Latin1,
    CompoundText,  // COMPOUND_TEXT: CompoundTextToUtf8 reads it
  };
  Answer answer = Answer::NoAnswer;
  std::string bytes;
  Encoding encoding = Encoding::Utf8;
};

class X11Clipboard {
 public:
  // A connection of its own to the display of that name (the DISPLAY
  // variable when null); nothing when the display cannot be reached.
  static std::unique_ptr<X11Clipboard> Connect(const char* displayName);
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // The text of the clipboard as its owner gives it, asking for the best
  // text format it offers (UTF-8, UTF-16, COMPOUND_TEXT, TEXT, then
  // Latin-1); an answer whose type or unit size is not that format's is no
  // text in it, and the next format is asked for. TEXT is the owner's choice
  // of encoding: its answer is a STRING, a UTF8_STRING or a COMPOUND_TEXT.
  // Gives up at deadline.
  X11ClipboardText ReadText(std::chrono::steady_clock::time_point deadline);

  // A clipboard manager runs: a program that keeps the clipboard's content
  // once its owner has gone (it owns the CLIPBOARD_MANAGER selection).
  bool ManagerRuns();

  // What became of a request to the clipboard manager to take a copy.
  enum class HandOver {
    Saved,     // the manager has the copy
    Refused,   // the manager said it has none
    Silent,    // no answer yet
    Released,  // the clipboard is no longer the program's to hand over
    Failed,    // the display failed
  };
  // What the owner of the clipboard did in one turn of serving the manager.
  enum class Serving {
    Quiet,     // it was asked for nothing
    Asked,     // the manager asked it for the content: the manager at work
    Released,  // another program (the manager itself, some do) took the
               // clipboard over
  };

  // Asks the clipboard manager to take a copy of the clipboard's content now
  // (SAVE_TARGETS), and waits for its answer as long as it keeps busy: until
  // it has been silent for silence, and no longer than bound. serve runs
  // while waiting, for the owner of the clipboard to answer the manager.
  HandOver AskManagerToSave(std::chrono::steady_clock::duration silence,
                            std::chrono::steady_clock::time_point bound,
                            const std::function<Serving()>& serve);

  // After AskManagerToSave said Silent: the answer that has come since, if
  // any (Silent when none has), without waiting.
  HandOver LateAnswer();

  // Readable when an answer may have come.
  int FileDescriptor() const;

  // The atom of the clipboard (CLIPBOARD), as named on every connection.
  unsigned ClipboardAtom() const;
  // The window is one of the clipboard manager's that AskManagerToSave
  // asked (made by the same program: a manager may ask for the content from
  // a window other than the one that owns CLIPBOARD_MANAGER).
  bool ManagersWindow(unsigned window) const;

 private:
  struct Atoms;
  X11Clipboard(xcb_connection_t* connection, unsigned window, std::unique_ptr<Atoms> atoms);

  xcb_connection_t* connection_;
  unsigned window_;       // where the answers go
  unsigned manager_ = 0;  // the window that owned CLIPBOARD_MANAGER when asked
  std::unique_ptr<Atoms> atoms_;
};

// The name of an atom, for a log, asked on a connection (Qt's, so that no
// event of X11Clipboard's own is read meanwhile); empty when the display does
// not say.
std::string X11AtomName(xcb_connection_t* connection, unsigned atom);

// The name of the display that Xlib's display is connected to.
const char* X11DisplayName(_XDisplay* display);

// A COMPOUND_TEXT in UTF-8, converted by Xlib on its display; nothing when
// Xlib cannot convert every character of it. The NUL bytes that part the
// strings of a list stay in the text.
std::optional<std::string> CompoundTextToUtf8(_XDisplay* display, std::string_view bytes);

}  // namespace vlmax
