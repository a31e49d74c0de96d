// A DesktopServices for tests: it keeps the state a real desktop would show
// (box texts, clipboard, windows, focus, pointer, option buttons) and logs
// every call, in order, as a readable line such as
//   ShowMessage("There is no Key", Ok, "VelmiraMax")
//   SetPointer(Form1, Hourglass)
//   PutClipboardText("VLMax ÇåÈóÉ ", Ordinary)
// Texts in the log are UTF-8 in double quotes; CR, LF, tab, double quote and
// backslash are written \r \n \t \" \\, other control characters and unpaired
// surrogates \u{XXXX}.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/desktop_host.h"
#include "layouts/layouts.h"
#include "services/desktop_services.h"

namespace vlmax {

// UTF-16 of UTF-8 and back, for writing tests with ordinary string literals.
UString Utf16(std::string_view utf8);
std::string Utf8(const UString& text);
// A text as the log writes it, quotes included.
std::string Quoted(const UString& text);

class RecordingDesktop : public DesktopHost {
 public:
  // --- What the platform and the user do. Each runs the program's handler
  // through the handler runner every backend shares; the program also ends
  // when a handler leaves no window open. Start (DesktopHost) creates Form1
  // with empty boxes, raises its Load and shows it, and logs nothing of its
  // own.

  // The user's events are the test's calls: nothing waits; the exit status.
  int Run() override { return 0; }
  // The user clicks a control of a shown window, which comes to the front.
  void Click(WindowId window, ControlId control);
  // The user selects an option button of Form1: it shows selected, then its
  // Click is raised.
  void ChooseOption(OptionId option);
  // The user replaces the text of a box.
  void Type(BoxId box, const UString& text);
  // The user edits part of a box: removed characters of what it shows, from
  // at on, give way to typed, whose line breaks the box shows as CR LF.
  void Edit(BoxId box, std::size_t at, std::size_t removed, const UString& typed);
  // The user closes a window through its frame: no handler runs.
  void CloseByFrame(WindowId window);
  // An event of the platform's own, no control's (as the web page raises
  // for its refusals), run through the same handler runner.
  void Happen(const std::function<void(EventSink&)>& event) { RaiseEvent(event); }

  // The answer the next message box gets (AnswerOk, or any other value for
  // Cancel or the close box). A message box with no answer queued gets OK.
  void QueueAnswer(int answer) { answers_.push_back(answer); }
  // Another program puts a text on the clipboard (nothing: no text at all).
  void SetClipboardFromOutside(std::optional<UString> text);
  // While held, the clipboard cannot be opened, or its owner does not
  // answer: reading gives nothing and clearing or putting gives false,
  // changing nothing.
  void HoldClipboard(bool held) { clipboardHeld_ = held; }
  // While set, reading the clipboard fails for this reason (an owner that
  // sends no text in the formats it names, or broken UTF-8).
  void BreakClipboard(std::optional<ClipboardUnreadable> why) { clipboardBroken_ = why; }
  void ClearLog() { log_.clear(); }

  // --- What can be seen.
  const std::vector<std::string>& Log() const { return log_; }
  // What the box shows: a text set by the program with its line breaks as CR
  // LF, as every platform's multi-line box shows them.
  const UString& Box(BoxId box) const { return boxes_[Index(box)]; }
  // The clipboard's text; nothing when it holds none.
  const std::optional<UString>& Clipboard() const { return clipboard_; }
  ClipboardSensitivity ClipboardMark() const { return clipboardMark_; }
  bool IsLoaded(WindowId window) const;
  bool IsShown(WindowId window) const;
  // The shown windows, the front one first.
  const std::vector<WindowId>& FrontToBack() const { return zOrder_; }
  // The control that has the focus within the window ("Text3", "Command1");
  // empty when the window is not loaded.
  std::string FocusIn(WindowId window) const;
  Pointer PointerOver(WindowId window) const { return pointers_[Index(window)]; }
  bool IsSelected(OptionId option) const { return selected_[Index(option)]; }
  // The program has ended: through EndProgram, or with its last window.
  bool Ended() const { return DesktopHost::Ended() || (started_ && !AnyLoaded()); }
  std::size_t AnswersLeft() const { return answers_.size(); }

  // --- DesktopServices.
  int ShowMessage(const UString& prompt, Buttons buttons, const UString& title) override;
  std::optional<UString> ReadClipboardText() override;
  Result<UString, ClipboardUnreadable> ReadClipboard() override;
  bool ClearClipboard() override;
  bool PutClipboardText(const UString& text, ClipboardSensitivity sensitivity) override;
  UString ReadBoxText(BoxId box) override;
  void SetBoxText(BoxId box, const UString& text) override;
  void GiveFocus(BoxId box) override;
  void DeselectOption(OptionId option) override;
  void SetPointer(WindowId window, Pointer pointer) override;
  void LoadWindow(WindowId window) override;
  void ShowWindow(WindowId window) override;
  void UnloadWindow(WindowId window) override;

 private:
  template <typename Id>
  static std::size_t Index(Id id) {
    return static_cast<std::size_t>(id);
  }
  void CloseEveryWindow() override;
  UString BoxShows(BoxId box) override;
  void ShowInBox(BoxId box, const UString& text) override;
  void Record(std::string call);
  bool AnyLoaded() const;
  void RequireRunning() const;
  void Activate(WindowId window);
  void Unload(WindowId window);

  std::vector<std::string> log_;
  std::deque<int> answers_;
  std::array<UString, 3> boxes_;
  std::optional<UString> clipboard_;
  ClipboardSensitivity clipboardMark_ = ClipboardSensitivity::Ordinary;
  bool clipboardHeld_ = false;
  std::optional<ClipboardUnreadable> clipboardBroken_;
  std::array<bool, WindowCount> loaded_{};
  std::vector<WindowId> zOrder_;
  std::array<std::string, WindowCount> focus_;
  std::array<Pointer, WindowCount> pointers_{};
  std::array<bool, 2> selected_{};
  bool started_ = false;
};

// A FileSystem of named files held in memory.
class FakeFileSystem : public FileSystem {
 public:
  void AddFile(const UString& name, std::string bytes);
  // A file that exists but cannot be read, with the reason the system gives.
  void AddUnreadable(const UString& name, const io::FileReason& reason);
  // A file whose reading throws what fail throws: a failure that no notice
  // of the program foresees.
  void AddFailing(const UString& name, std::function<void()> fail);
  // Unknown names give the reason "No such file or directory".
  Result<std::string, KeyFileUnreadable> ReadKeyFile(const UString& name) override;
  // Every name asked for, in order.
  const std::vector<UString>& Requests() const { return requests_; }

 private:
  std::map<UString, Result<std::string, KeyFileUnreadable>> files_;
  std::map<UString, std::function<void()>> failing_;
  std::vector<UString> requests_;
};

}  // namespace vlmax
