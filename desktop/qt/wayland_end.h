// The program's end on Wayland, past two faults of the platform that a busy
// machine brings out:
// - A compositor drops a client the moment it sees the client hang up,
//   without reading what the client wrote just before: Exit's cleared
//   clipboard could be lost that way, and another program's text stay.
// - Qt 6.4's Wayland connection can wait for good as the application tears
//   it down (its event thread left waiting in wl_display_read_events).
#pragma once

#include <chrono>

namespace vlmax {

// On Wayland: waits (at most `bound`) until the compositor has acted on all
// the program asked of it, and ends the process with `status` without
// tearing Qt down: nothing is left to keep, and the standard streams are
// flushed. Elsewhere returns at once.
void EndOnWayland(int status, std::chrono::milliseconds bound = std::chrono::seconds(5));

}  // namespace vlmax
