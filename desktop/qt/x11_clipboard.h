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

// How long a clipboard manager is given to take a copy of the clipboard as
// the last window closes. No one waits for it (the windows are gone), and a
// manager that has not answered by then only means that the program keeps
// the clipboard itself.
inline constexpr std::chrono::seconds ClipboardHandOverLimit{10};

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

  // Asks the clipboard manager to take a copy of the clipboard's content now
  // (SAVE_TARGETS), and waits until it says it has or deadline has passed;
  // serve runs while waiting, for the owner of the clipboard to answer the
  // manager. True when the manager said it has.
  bool AskManagerToSave(std::chrono::steady_clock::time_point deadline, const std::function<void()>& serve);

 private:
  struct Atoms;
  X11Clipboard(xcb_connection_t* connection, unsigned window, std::unique_ptr<Atoms> atoms);

  xcb_connection_t* connection_;
  unsigned window_;  // where the answers go
  std::unique_ptr<Atoms> atoms_;
};

// The name of the display that Xlib's display is connected to.
const char* X11DisplayName(_XDisplay* display);

// A COMPOUND_TEXT in UTF-8, converted by Xlib on its display; nothing when
// Xlib cannot convert every character of it. The NUL bytes that part the
// strings of a list stay in the text.
std::optional<std::string> CompoundTextToUtf8(_XDisplay* display, std::string_view bytes);

}  // namespace vlmax
