// The program's side of the events: the backend calls these as the user
// acts, through the desktop core's handler runner, and the program's
// handlers take them.
#pragma once

#include <exception>

#include "services/ids.h"

namespace vlmax {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Load(WindowId window) = 0;
  // A Click of a control of the window.
  virtual void Click(WindowId window, ControlId control) = 0;
  // A handler ended with an exception other than ProgramEnding. The desktop
  // has caught it and brought the pointer and the option buttons back to
  // rest; the program tells the user, and goes on.
  virtual void Failed(std::exception_ptr failure) = 0;
};

}  // namespace vlmax
