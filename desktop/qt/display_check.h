// Whether the program can open a display at all, asked before Qt is: Qt
// ends a program that has none with an abort (SIGABRT, and a core dump where
// they are on), after lines of its own that do not say which display was
// tried.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
// there is, or would give the windows frames that break their rules:
// - With no platform named and no Wayland session said (XDG_SESSION_TYPE),
//   Qt tries X11 alone, while a compositor may answer at WAYLAND_DISPLAY
//   with no X server to reach (a compositor started by hand, a session that
//   sets no session type). "wayland" then.
// - On a Wayland session of GNOME's compositor (mutter), which draws no
//   frames for Wayland windows, Qt draws frames of its own that offer
//   maximizing and minimizing to every window and show the icon, whatever
//   the window allows. With XWayland there (an X server at DISPLAY) "xcb":
//   mutter then draws its own frames, from the window's hints. Built
//   without X11, never.
// Nothing when Qt's own choice stands: always when a platform is named.
std::optional<std::string> PlatformToName(const DisplaySettings& settings);

// The names of the interfaces (globals) that the compositor at
// WAYLAND_DISPLAY offers, asked within a few seconds; nothing when it cannot
// be reached or does not answer in that time.
std::optional<std::vector<std::string>> WaylandGlobals(const DisplaySettings& settings);

// Whether a compositor offering these globals is mutter (gtk_shell1, its own)
// without the protocol through which Qt asks the compositor for frames
// (zxdg_decoration_manager_v1): Qt draws the frames itself there.
bool MutterLeavesFramesToQt(const std::vector<std::string>& globals);

// Nothing when one of the platforms that Qt will try can be reached (an X
// server, a Wayland compositor) or is none of those two (offscreen, VNC, a
// frame buffer: Qt's own to judge); otherwise the one line that says so,
// without a line break: "cannot open a display (DISPLAY=":99",
// WAYLAND_DISPLAY is not set)", the values escaped as in every message.
std::optional<std::string> NoDisplay(const DisplaySettings& settings);

// The same line for the settings alone, whatever can be reached.
std::string NoDisplayLine(const DisplaySettings& settings);

}  // namespace vlmax
