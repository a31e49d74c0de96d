// What the program needs of the windowing platform.
//
// The windows (layouts/) and their handlers (ui/) are written only against
// this interface; each platform has its own implementation (desktop/qt,
// desktop/win32, and desktop/web for the web edition) on the core they share
// (desktop/core), and desktop/fake records every call for tests. Texts cross
// this interface as Unicode (UTF-16); the handlers turn them into the
// cipher's 8-bit Texts where the cipher needs them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cipher/result.h"
#include "io/key_file_reasons.h"
#include "services/ids.h"

namespace vlmax {

// Unicode text as the desktop holds it.
using UString = std::u16string;

enum class Buttons { Ok, OkCancel };
enum class Pointer { Default, Hourglass };

// What ShowMessage gives back for OK; any other value means "not OK".
inline constexpr int AnswerOk = 1;

// How a text put on the clipboard may be kept by clipboard managers and
// histories: an Ordinary text like any other, a Secret one (a decoded plain
// text) marked so that the managers that honour such marks leave it out.
enum class ClipboardSensitivity { Ordinary, Secret };

// Why the clipboard's text cannot be read.
struct ClipboardUnreadable {
  enum class Why {
    Busy,       // another program holds the clipboard, or its owner did not answer in time
    NoText,     // the owner offered a text but sent none in a text format it named
    Malformed,  // the text came as UTF-8 and is not: line and column of the first broken sequence
  };
  Why why = Why::Busy;
  std::size_t line = 0, column = 0;  // Malformed only, counted as every message counts them
};

// Thrown by EndProgram once every window is closed. The handler runner that
// every desktop shares (desktop/core) catches it around the handler, and the
// event loop ends; nothing else may catch it.
struct ProgramEnding {};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // A modal message box without an icon; OK is the default button. Returns
  // AnswerOk for OK, any other value otherwise (Cancel, the close box).
  // A line break in prompt is CR LF.
  virtual int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) = 0;

  // The clipboard's plain text (empty when it holds none); nothing when the
  // clipboard cannot be opened because another program holds it, or when the
  // program that owns it does not give its text within a short, fixed wait.
  virtual std::optional<UString> ReadClipboardText() = 0;
  // The same, telling why there is none: a desktop that can tell a text
  // that is broken or not a text from a busy clipboard says so here; by
  // default every failure of ReadClipboardText is a busy clipboard.
  virtual Result<UString, ClipboardUnreadable> ReadClipboard() {
    std::optional<UString> text = ReadClipboardText();
    if (!text) return Fail(ClipboardUnreadable{});
    return std::move(*text);
  }
  // Each returns false when the clipboard cannot be opened.
  virtual bool ClearClipboard() = 0;
  virtual bool PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) = 0;

  // The box's whole current text. After SetBoxText, exactly the text that
  // was set, with the user's edits since: each line break of it keeps its
  // form (CR LF, CR or LF) while the user edits elsewhere. A line break the
  // user types is CR LF.
  virtual UString ReadBoxText(BoxId box) = 0;
  // Replaces the whole text, shown at once, as one step the box's undo can
  // take back.
  virtual void SetBoxText(BoxId box, const UString& text) = 0;
  virtual void GiveFocus(BoxId box) = 0;
  // Shows the option button unselected without raising its Click.
  virtual void DeselectOption(OptionId option) = 0;
  virtual void SetPointer(WindowId window, Pointer pointer) = 0;

  // Creates the window from its layout, not shown; nothing when it is loaded.
  virtual void LoadWindow(WindowId window) = 0;
  // Modeless: shows the loaded window in front and activates it; returns at once.
  virtual void ShowWindow(WindowId window) = 0;
  // Closes and destroys the window; may be called from that window's own handler.
  virtual void UnloadWindow(WindowId window) = 0;
  // Closes every window and throws ProgramEnding; the process then exits with
  // status 0. Never returns.
  [[noreturn]] virtual void EndProgram() = 0;
};

// Why a key file cannot be read: the places where it was looked for, as
// full paths for the user to see (more than one when the name was looked
// for in several folders and found in none), and the reason: the system's
// words, or what the file is instead of a text file (worded by the notice).
struct KeyFileUnreadable {
  std::vector<UString> places;
  io::FileReason reason;
};

// The file system, as far as the program uses it: reading key files.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The whole content, byte for byte. name is used as given: a relative
  // name refers to the working folder.
  virtual Result<std::string, KeyFileUnreadable> ReadKeyFile(const UString& name) = 0;
};

}  // namespace vlmax
