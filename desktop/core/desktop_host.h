// What every desktop shares, whatever its platform: the program's start, its
// handlers run one at a time under one failure policy, and its end.
//
// A backend (Qt, Win32, the web page's, the recording fake) derives from
// DesktopHost and maps the program's windows and controls to the platform's;
// it raises the events of its controls through RaiseLoad and RaiseClick and
// never calls a handler itself. The program's start reads the same on every
// platform:
//   construct the desktop, Connect the program, Start, return Run().
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <span>

#include "desktop/core/box_texts.h"
#include "services/desktop_services.h"
#include "services/event_sink.h"

namespace vlmax {

class DesktopHost : public DesktopServices {
 public:
  // boxShows: the characters that the platform's boxes show otherwise than
  // as themselves, line breaks aside; boxesHoldTexts: the boxes give back
  // the text set last at no cost until it is edited (BoxTexts).
  explicit DesktopHost(std::span<const ShownCharacter> boxShows = {}, bool boxesHoldTexts = false)
      : boxes_(boxShows, boxesHoldTexts) {}

  // Where the windows' events go; before Start.
  void Connect(EventSink& program) { program_ = &program; }
  // Creates Form1 with its controls, raises its Load and shows it, the focus
  // on its first control.
  void Start();
  // Handles the user's events one at a time until the program ends; the
  // program's exit status.
  virtual int Run() = 0;
  // True once EndProgram has run: no handler runs any more.
  bool Ended() const { return ended_; }

  // Closes every window, then throws ProgramEnding, which the handler runner
  // catches.
  [[noreturn]] void EndProgram() final;

  // The box-text contract (BoxTexts) over what the backend's boxes show.
  UString ReadBoxText(BoxId box) override;
  // The length of the box's text as ReadBoxText would give it after an edit
  // the backend is about to make (BoxTexts::LengthAfter), or now.
  std::size_t BoxTextLength(BoxId box, std::size_t shownLength, std::size_t at = 0, std::size_t removed = 0,
                            std::size_t added = 0) const {
    return boxes_.LengthAfter(box, shownLength, at, removed, added);
  }
  void SetBoxText(BoxId box, const UString& text) override;

 protected:
  // The user clicked a control. Its handler runs unless another one is
  // running (then the click is dropped: one handler at a time) or the
  // program has ended.
  void RaiseClick(WindowId window, ControlId control);
  // A window is being loaded. Loaded by a handler, its Load is part of that
  // handler; loaded at start, it is a handler of its own.
  void RaiseLoad(WindowId window);
  // An event of the backend's own that is no control's (the web page's
  // refusals of a text or a file before any command, a copy the browser
  // refused after one): event runs as a handler, unless another one is
  // running (then it is dropped, as a click is), under the same failure
  // policy. It may run the program's handlers through the sink it is given.
  void RaiseEvent(const std::function<void(EventSink&)>& event);
  // True while a handler runs, the notice of a failed one included.
  bool HandlerRunning() const { return running_ > 0; }
  // True while Start loads and shows Form1.
  bool Starting() const { return starting_; }

  // Closes every window of the program at once and makes Run return 0.
  virtual void CloseEveryWindow() = 0;

  // The box's whole text as it shows it, line breaks as CR LF; empty when
  // Form1 is not loaded.
  virtual UString BoxShows(BoxId box) = 0;
  // Replaces the box's whole text, shown at once, as one step the box's undo
  // can take back; the caret goes to the start.
  virtual void ShowInBox(BoxId box, const UString& text) = 0;
  // The backend saw the box's text change (the program's own setting is told
  // apart from the user's edits here). Reported for each edit of the user's,
  // as soon as it is made.
  void BoxChanged(BoxId box) {
    boxes_.Changed(box, [&] { return BoxShows(box); });
  }
  // The same for a box that tells what each edit changed, by position in
  // what it showed before (BoxTexts::Edited): costs what the edit changed.
  void BoxEdited(BoxId box, std::size_t at, std::size_t removed, const std::function<UString()>& added) {
    boxes_.Edited(box, at, removed, added, [&] { return BoxShows(box); });
  }
  // Form1 is gone with its boxes.
  void BoxesGone() { boxes_.Forget(); }

 private:
  void RunHandler(const std::function<void(EventSink&)>& event);
  void Recover(const std::exception_ptr& failure);

  EventSink* program_ = nullptr;
  BoxTexts boxes_;
  int running_ = 0;
  bool starting_ = false;
  bool ended_ = false;
};

}  // namespace vlmax
