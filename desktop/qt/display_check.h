// Whether the program can open a display at all, asked before Qt is: Qt
// ends a program that has none with an abort (SIGABRT, and a core dump where
// they are on), after lines of its own that do not say which display was
// tried.
#pragma once

#include <optional>
#include <string>

namespace vlmax {

// The display settings Qt would start with: its -platform and -display
// arguments and the variables it reads.
struct DisplaySettings {
  std::optional<std::string> platform;        // -platform NAME, else QT_QPA_PLATFORM
  std::optional<std::string> sessionType;     // XDG_SESSION_TYPE
  std::optional<std::string> x11Display;      // -display NAME, else DISPLAY
  std::optional<std::string> waylandDisplay;  // WAYLAND_DISPLAY
  std::optional<std::string> runtimeFolder;   // XDG_RUNTIME_DIR
};

// From the command line and the environment, as Qt reads them.
DisplaySettings DisplaySettingsOf(int argc, char** argv);

// The platform to name for Qt where its own choice would miss the display
// there is: with no platform named and no Wayland session said
// (XDG_SESSION_TYPE), Qt tries X11 alone, while a compositor may answer at
// WAYLAND_DISPLAY with no X server to reach (a compositor started by hand, a
// session that sets no session type). "wayland" then; nothing when Qt's own
// choice stands, an X server that answers above all.
std::optional<std::string> PlatformToName(const DisplaySettings& settings);

// Nothing when one of the platforms that Qt will try can be reached (an X
// server, a Wayland compositor) or is none of those two (offscreen, VNC, a
// frame buffer: Qt's own to judge); otherwise the one line that says so,
// without a line break: "cannot open a display (DISPLAY=":99",
// WAYLAND_DISPLAY is not set)", the values escaped as in every message.
std::optional<std::string> NoDisplay(const DisplaySettings& settings);

// The same line for the settings alone, whatever can be reached.
std::string NoDisplayLine(const DisplaySettings& settings);

}  // namespace vlmax
