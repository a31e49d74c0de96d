/*
 * Plays the platform and the user for tests, wholly in memory. An action such as Click checks that
 * the program is running, updates the state and then raises the event; the program's handler
 * answers through the service methods, which log the call before they change that same state.
 * loaded_ tells which windows exist, while zOrder_ holds the shown ones, front first. Loading
 * Form1 starts the program, and it has ended once no window is loaded. Key files have a separate
 * fake with prepared contents and failures.
 */
#include "desktop/fake/recording_desktop.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "desktop/core/layout_plan.h"
#include "text/unicode.h"

namespace vlmax {
namespace {

// Calls visit(character, paired) for each character of text; an unpaired
// surrogate is passed alone with paired false.
template <typename Visit>
void ForEachCharacter(const UString& text, Visit visit) {
  // The step is the decoded length, so a surrogate pair, two units of text, gives one visit.
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = DecodeUtf16(text, i);
    visit(d.character, d.valid);
    i += d.length;
  }
}

std::string Hex(char32_t ch) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(ch));
  return buffer;
}

// A text as a multi-line box of any platform shows it: each line break, CR
// LF, a lone CR or a lone LF, as CR LF.
UString ShownInBox(const UString& text) {
  UString shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' || text[i] == u'\n') {
      shown += u"\r\n";
      // Skips the LF of a CR LF pair, so that the pair counts as one break: "a\r\n\rb" becomes
      // "a\r\n\r\nb".
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string Name(WindowId id) { return std::string(NameOf(id)); }
std::string Name(BoxId id) { return std::string(NameOf(ControlOf(id))); }
std::string Name(OptionId id) { return std::string(NameOf(ControlOf(id))); }
const char* Name(Buttons b) { return b == Buttons::Ok ? "Ok" : "OkCancel"; }
const char* Name(Pointer p) { return p == Pointer::Default ? "Default" : "Hourglass"; }
const char* Name(ClipboardSensitivity s) {
  return s == ClipboardSensitivity::Ordinary ? "Ordinary" : "Secret";
}

}  // namespace

UString Utf16(std::string_view utf8) { return Utf8ToUtf16(utf8); }

std::string Utf8(const UString& text) { return Utf16ToUtf8(text); }

std::string Quoted(const UString& text) {
  std::string out = "\"";
  // A return in this function ends only the current character; the loop goes on with the next one.
  ForEachCharacter(text, [&](char32_t ch, bool paired) {
    switch (ch) {
      case U'\r':
        out += "\\r";
        return;
      case U'\n':
        out += "\\n";
        return;
      case U'\t':
        out += "\\t";
        return;
      case U'"':
        out += "\\\"";
        return;
      case U'\\':
        out += "\\\\";
        return;
      default:
        break;
    }
    // An unpaired surrogate has no UTF-8 form, so it must go to Hex, not to AppendUtf8. The ranges
    // are the control characters below the blank, DEL and 0x80 to 0x9F.
    if (!paired || ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch < 0xA0)) {
      out += Hex(ch);
    } else {
      AppendUtf8(out, ch);
    }
  });
  return out + "\"";
}

// --- What the platform and the user do.

void RecordingDesktop::Click(WindowId window, ControlId control) {
  RequireRunning();
  if (!IsShown(window)) throw std::logic_error(std::string(Name(window)) + " is not shown");
  // The window comes to the front before the handler runs, so a window that the handler shows ends
  // up in front of it.
  Activate(window);
  RaiseClick(window, control);
}

void RecordingDesktop::ChooseOption(OptionId option) {
  RequireRunning();
  if (!IsShown(WindowId::Form1)) throw std::logic_error("Form1 is not shown");
  Activate(WindowId::Form1);
  // Set before the event is raised, so that a DeselectOption call in the handler is the last word.
  selected_[Index(option)] = true;
  RaiseClick(WindowId::Form1, ControlOf(option));
}

void RecordingDesktop::Type(BoxId box, const UString& text) {
  RequireRunning();
  // The text is stored just as given: unlike Edit and ShowInBox, this does not turn a lone CR or
  // LF into CR LF.
  boxes_[Index(box)] = text;
  BoxChanged(box);
}

void RecordingDesktop::Edit(BoxId box, std::size_t at, std::size_t removed, const UString& typed) {
  RequireRunning();
  UString& shown = boxes_[Index(box)];
  // The first test keeps the subtraction from wrapping below zero, and no sum is formed that could
  // overflow. With five units shown and at 3, removed may be 2 but not 3.
  if (at > shown.size() || removed > shown.size() - at) {
    throw std::logic_error("the edit lies beyond the text of " + Name(box));
  }
  shown.replace(at, removed, ShownInBox(typed));
  BoxChanged(box);
}

void RecordingDesktop::CloseByFrame(WindowId window) {
  RequireRunning();
  if (!IsShown(window)) throw std::logic_error(std::string(Name(window)) + " is not shown");
  // No event is raised and nothing is logged. If this was the last loaded window, Ended turns
  // true.
  Unload(window);
}

void RecordingDesktop::SetClipboardFromOutside(std::optional<UString> text) {
  // Works at any time, even before the start or while the clipboard is held, since it is not the
  // program that acts. The mark falls back to Ordinary because the program's own text is gone.
  clipboard_ = std::move(text);
  clipboardMark_ = ClipboardSensitivity::Ordinary;
}

bool RecordingDesktop::IsLoaded(WindowId window) const { return loaded_[Index(window)]; }

bool RecordingDesktop::IsShown(WindowId window) const {
  return std::find(zOrder_.begin(), zOrder_.end(), window) != zOrder_.end();
}

std::string RecordingDesktop::FocusIn(WindowId window) const { return focus_[Index(window)]; }

bool RecordingDesktop::AnyLoaded() const {
  return std::any_of(loaded_.begin(), loaded_.end(), [](bool b) { return b; });
}

void RecordingDesktop::RequireRunning() const {
  if (!started_) throw std::logic_error("the program has not started");
  if (Ended()) throw std::logic_error("the program has ended");
}

// During Start, only calls made from within a handler, such as the Load of Form1, reach the log.
void RecordingDesktop::Record(std::string call) {
  // What Start does itself is the platform's, not the program's.
  if (!Starting() || HandlerRunning()) log_.push_back(std::move(call));
}

// Also shows a window that was not shown yet. Erasing first keeps each window in the list once:
// Form1, Form2 becomes Form2, Form1 when Form2 is activated.
void RecordingDesktop::Activate(WindowId window) {
  zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), window), zOrder_.end());
  zOrder_.insert(zOrder_.begin(), window);
}

// Logs nothing, so its callers decide what the log says. A window that is not loaded may be
// passed, as CloseEveryWindow does.
void RecordingDesktop::Unload(WindowId window) {
  if (window == WindowId::Form1) BoxesGone();
  loaded_[Index(window)] = false;
  focus_[Index(window)].clear();
  pointers_[Index(window)] = Pointer::Default;
  zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), window), zOrder_.end());
}

// --- DesktopServices.

int RecordingDesktop::ShowMessage(const UString& prompt, Buttons buttons, const UString& title) {
  Record("ShowMessage(" + Quoted(prompt) + ", " + Name(buttons) + ", " + Quoted(title) + ")");
  if (answers_.empty()) return AnswerOk;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<UString> RecordingDesktop::ReadClipboardText() {
  Record("ReadClipboardText()");
  // Nothing means that the clipboard could not be opened; an open clipboard without text gives an
  // empty string instead.
  if (clipboardHeld_) return std::nullopt;
  return clipboard_.value_or(UString());
}

Result<UString, ClipboardUnreadable> RecordingDesktop::ReadClipboard() {
  // A set break reason wins over a held clipboard. The failed read is logged with the same line as
  // ReadClipboardText.
  if (!clipboardBroken_) return DesktopServices::ReadClipboard();
  Record("ReadClipboardText()");
  return Fail(*clipboardBroken_);
}

bool RecordingDesktop::ClearClipboard() {
  Record("ClearClipboard()");
  if (clipboardHeld_) return false;
  clipboard_.reset();
  clipboardMark_ = ClipboardSensitivity::Ordinary;
  return true;
}

bool RecordingDesktop::PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) {
  Record("PutClipboardText(" + Quoted(text) + ", " + Name(sensitivity) + ")");
  // The attempt is already in the log, but a held clipboard keeps both its text and its mark.
  if (clipboardHeld_) return false;
  clipboard_ = text;
  clipboardMark_ = sensitivity;
  return true;
}

// Logs the program's own read; BoxShows and ShowInBox reach boxes_ without a log line.
UString RecordingDesktop::ReadBoxText(BoxId box) {
  Record(std::string("ReadBoxText(") + Name(box) + ")");
  return DesktopHost::ReadBoxText(box);
}

void RecordingDesktop::SetBoxText(BoxId box, const UString& text) {
  Record(std::string("SetBoxText(") + Name(box) + ", " + Quoted(text) + ")");
  DesktopHost::SetBoxText(box, text);
}

UString RecordingDesktop::BoxShows(BoxId box) { return boxes_[Index(box)]; }

void RecordingDesktop::ShowInBox(BoxId box, const UString& text) {
  boxes_[Index(box)] = ShownInBox(text);
  BoxChanged(box);
}

void RecordingDesktop::GiveFocus(BoxId box) {
  Record(std::string("GiveFocus(") + Name(box) + ")");
  // Stays until ShowWindow shows Form1 anew, which puts the focus on the window's first control.
  focus_[Index(WindowId::Form1)] = Name(box);
}

void RecordingDesktop::DeselectOption(OptionId option) {
  Record(std::string("DeselectOption(") + Name(option) + ")");
  selected_[Index(option)] = false;
}

void RecordingDesktop::SetPointer(WindowId window, Pointer pointer) {
  Record(std::string("SetPointer(") + Name(window) + ", " + Name(pointer) + ")");
  pointers_[Index(window)] = pointer;
}

void RecordingDesktop::LoadWindow(WindowId window) {
  Record(std::string("LoadWindow(") + Name(window) + ")");
  if (IsLoaded(window)) return;
  if (window == WindowId::Form1) started_ = true;
  // Set before the Load handler runs, so that a LoadWindow call for the same window from within it
  // returns early and does not raise Load again.
  loaded_[Index(window)] = true;
  RaiseLoad(window);
}

void RecordingDesktop::ShowWindow(WindowId window) {
  Record(std::string("ShowWindow(") + Name(window) + ")");
  if (!IsLoaded(window)) throw std::logic_error(std::string(Name(window)) + " is not loaded");
  // A window already shown keeps its focus and only comes to the front. The plan of a window to be
  // shown must name a first control, since firstFocus is read unchecked.
  if (!IsShown(window)) {
    // A window shown for the first time has the focus on its first control
    // that takes it: "Close" on the pages.
    focus_[Index(window)] = std::string(NameOf(*PlanOf(window).firstFocus));
  }
  Activate(window);
}

void RecordingDesktop::UnloadWindow(WindowId window) {
  Record(std::string("UnloadWindow(") + Name(window) + ")");
  Unload(window);
}

void RecordingDesktop::CloseEveryWindow() {
  // Logged under the name of the call the program made. Unload is used rather than UnloadWindow,
  // so no line per window follows.
  Record("EndProgram()");
  for (WindowId window : AllWindows) Unload(window);
}

// --- FakeFileSystem.

void FakeFileSystem::AddFile(const UString& name, std::string bytes) {
  // A later AddFile or AddUnreadable for the same name replaces this entry.
  files_.insert_or_assign(name, std::move(bytes));
}

void FakeFileSystem::AddUnreadable(const UString& name, const io::FileReason& reason) {
  files_.insert_or_assign(name, Fail(KeyFileUnreadable{{name}, reason}));
}

void FakeFileSystem::AddFailing(const UString& name, std::function<void()> fail) {
  failing_[name] = std::move(fail);
}

Result<std::string, KeyFileUnreadable> FakeFileSystem::ReadKeyFile(const UString& name) {
  requests_.push_back(name);
  // The request is noted first, so a read that throws is counted too. A failing entry comes before
  // a file of the same name; if its function returns without throwing, the lookup goes on.
  if (const auto failing = failing_.find(name); failing != failing_.end()) failing->second();
  const auto found = files_.find(name);
  if (found == files_.end())
    return Fail(KeyFileUnreadable{{name}, io::SystemFailure("No such file or directory")});
  return found->second;
}

}  // namespace vlmax
