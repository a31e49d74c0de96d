#include "desktop/core/desktop_host.h"

#include "desktop/core/counted_scope.h"

namespace vlmax {

void DesktopHost::Start() {
  starting_ = true;
  LoadWindow(WindowId::Form1);
  if (!ended_) ShowWindow(WindowId::Form1);
  starting_ = false;
}

void DesktopHost::EndProgram() {
  CloseEveryWindow();
  ended_ = true;
  throw ProgramEnding{};
}

UString DesktopHost::ReadBoxText(BoxId box) {
  return boxes_.Read(box, [&] { return BoxShows(box); });
}

void DesktopHost::SetBoxText(BoxId box, const UString& text) {
  boxes_.Set(box, text, [&] { ShowInBox(box, text); });
}

void DesktopHost::RaiseClick(WindowId window, ControlId control) {
  RaiseEvent([&](EventSink& program) { program.Click(window, control); });
}

void DesktopHost::RaiseEvent(const std::function<void(EventSink&)>& event) {
  if (running_ > 0) return;
  RunHandler(event);
}

void DesktopHost::RaiseLoad(WindowId window) {
  if (running_ > 0) {
    // Part of the running handler: what it throws goes to that handler's end.
    if (program_ && !ended_) program_->Load(window);
    return;
  }
  RunHandler([&](EventSink& program) { program.Load(window); });
}

void DesktopHost::RunHandler(const std::function<void(EventSink&)>& event) {
  if (!program_ || ended_) return;
  std::exception_ptr failure;
  {
    CountedScope running(running_);
    try {
      event(*program_);
    } catch (const ProgramEnding&) {
      // EndProgram has closed every window; nothing more runs.
    } catch (...) {
      // Nothing may unwind into the platform's code that raised the event.
      failure = std::current_exception();
    }
  }
  if (failure && !ended_) Recover(failure);
}

void DesktopHost::Recover(const std::exception_ptr& failure) {
  // The handler stopped half-way: the pointer and the option buttons go back
  // to rest, the program tells the user, and then takes the next event as
  // after any other handler. Until the notice is closed, no other handler
  // runs and no window closes.
  CountedScope running(running_);
  try {
    SetPointer(WindowId::Form1, Pointer::Default);
    DeselectOption(OptionId::Option1);
    DeselectOption(OptionId::Option2);
    program_->Failed(failure);
  } catch (const ProgramEnding&) {
  } catch (...) {
    // Not even the notice could be shown; the program goes on as it would
    // after it.
  }
}

}  // namespace vlmax
