#include "desktop/qt/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#if VLMAX_X11
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "text/escape.h"
#include "text/unicode.h"
#include "ui/notices.h"

namespace vlmax {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The value of a Qt option given as "-name value", "--name value" or
// "-name=value"; the last one counts, as in Qt.
std::optional<std::string> Option(int argc, char** argv, std::string_view name) {
  std::optional<std::string> value;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (!arg.starts_with("-") || !arg.substr(1).starts_with(name)) continue;
    const std::string_view rest = arg.substr(1 + name.size());
    if (rest.empty() && i + 1 < argc) {
      value = argv[++i];
    } else if (rest.starts_with("=")) {
      value = std::string(rest.substr(1));
    }
  }
  return value;
}

bool X11Reachable(const std::optional<std::string>& display) {
  // xcb takes no display for an unset DISPLAY and fails then, as Qt does.
  if (!display || display->empty()) return false;
#if VLMAX_X11
  xcb_connection_t* connection = xcb_connect(display->c_str(), nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
#else
  // Built for Wayland alone: an X server is none of its displays.
  return false;
#endif
}

bool WaylandReachable(const DisplaySettings& settings) {
  // As libwayland finds the compositor: WAYLAND_DISPLAY, wayland-0 when it
  // is not set, in XDG_RUNTIME_DIR unless it is a path of its own.
  const std::string name = settings.waylandDisplay.value_or("wayland-0");
  std::string path;
  if (name.starts_with('/')) {
    path = name;
  } else if (settings.runtimeFolder && !settings.runtimeFolder->empty()) {
    path = *settings.runtimeFolder + "/" + name;
  } else {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return reached;
}

// The platforms Qt tries, in order: the one named, else on a Wayland
// session Wayland and then X11, else X11.
std::vector<std::string> PlatformsOf(const DisplaySettings& settings) {
  const std::string list = settings.platform && !settings.platform->empty() ? *settings.platform
                           : settings.sessionType == "wayland"              ? "wayland;xcb"
                                                                            : "xcb";
  std::vector<std::string> names;
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    std::string_view entry = rest.substr(0, end);
    // "xcb:option=value": the plugin's name is before the colon.
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty()) names.emplace_back(entry);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return names;
}

// What a variable holds, as a message shows it.
std::optional<UString> Shown(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return Utf8ToUtf16(EscapeForMessage(*value));
}

}  // namespace

DisplaySettings DisplaySettingsOf(int argc, char** argv) {
  DisplaySettings settings;
  settings.platform = Option(argc, argv, "platform");
  if (!settings.platform) settings.platform = Variable("QT_QPA_PLATFORM");
  settings.sessionType = Variable("XDG_SESSION_TYPE");
  settings.x11Display = Option(argc, argv, "display");
  if (!settings.x11Display) settings.x11Display = Variable("DISPLAY");
  settings.waylandDisplay = Variable("WAYLAND_DISPLAY");
  settings.runtimeFolder = Variable("XDG_RUNTIME_DIR");
  return settings;
}

std::string NoDisplayLine(const DisplaySettings& settings) {
  return Utf16ToUtf8(NoticeTexts::NoDisplay(Shown(settings.x11Display), Shown(settings.waylandDisplay)));
}

std::optional<std::string> PlatformToName(const DisplaySettings& settings) {
  const bool named = settings.platform && !settings.platform->empty();
  if (named || settings.sessionType == "wayland" || !settings.waylandDisplay) return std::nullopt;
  if (X11Reachable(settings.x11Display) || !WaylandReachable(settings)) return std::nullopt;
  return "wayland";
}

std::optional<std::string> NoDisplay(const DisplaySettings& settings) {
  for (const std::string& platform : PlatformsOf(settings)) {
    if (platform == "xcb") {
      if (X11Reachable(settings.x11Display)) return std::nullopt;
    } else if (platform.starts_with("wayland")) {
      if (WaylandReachable(settings)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return NoDisplayLine(settings);
}

}  // namespace vlmax
