#include "desktop/qt/display_check.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#if VLMAX_X11
#include <xcb/xcb.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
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

// The compositor's socket, connected; -1 when there is none to reach.
int ConnectToCompositor(const DisplaySettings& settings) {
  // As libwayland finds the compositor: WAYLAND_DISPLAY, wayland-0 when it
  // is not set, in XDG_RUNTIME_DIR unless it is a path of its own.
  const std::string name = settings.waylandDisplay.value_or("wayland-0");
  std::string path;
  if (name.starts_with('/')) {
    path = name;
  } else if (settings.runtimeFolder && !settings.runtimeFolder->empty()) {
    path = *settings.runtimeFolder + "/" + name;
  } else {
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WaylandReachable(const DisplaySettings& settings) {
  const int fd = ConnectToCompositor(settings);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The Wayland wire protocol, as far as the globals go: messages of 32-bit
// words in the machine's order, a header of the object, then the size in
// bytes (upper half) and the opcode (lower half).
constexpr std::uint32_t DisplayObject = 1, RegistryObject = 2, CallbackObject = 3;
constexpr std::uint32_t SyncRequest = 0, GetRegistryRequest = 1;
constexpr std::uint32_t GlobalEvent = 0, DoneEvent = 0;
constexpr auto GlobalsWait = std::chrono::seconds(5);

std::uint32_t WordAt(const std::vector<char>& bytes, std::size_t at) {
  std::uint32_t word;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// The interface's name of a wl_registry.global event's body (name,
// interface, version); nothing when it is malformed.
std::optional<std::string> InterfaceOf(const std::vector<char>& bytes, std::size_t body, std::size_t end) {
  if (end - body < 8) return std::nullopt;
  const std::uint32_t length = WordAt(bytes, body + 4);  // with its closing NUL
  if (length == 0 || length > end - body - 8) return std::nullopt;
  return std::string(bytes.data() + body + 8, length - 1);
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
  if (settings.platform && !settings.platform->empty()) return std::nullopt;
  if (settings.sessionType == "wayland") {
    // X11 first: without XWayland there is nothing to ask the compositor.
    if (!X11Reachable(settings.x11Display)) return std::nullopt;
    const auto globals = WaylandGlobals(settings);
    if (globals && MutterLeavesFramesToQt(*globals)) return "xcb";
    return std::nullopt;
  }
  if (!settings.waylandDisplay) return std::nullopt;
  if (X11Reachable(settings.x11Display) || !WaylandReachable(settings)) return std::nullopt;
  return "wayland";
}

std::optional<std::vector<std::string>> WaylandGlobals(const DisplaySettings& settings) {
  const int fd = ConnectToCompositor(settings);
  if (fd < 0) return std::nullopt;
  // wl_display.get_registry, then wl_display.sync: the callback's done comes
  // after every global.
  const std::uint32_t requests[] = {DisplayObject, (12u << 16) | GetRegistryRequest, RegistryObject,
                                    DisplayObject, (12u << 16) | SyncRequest,        CallbackObject};
  if (send(fd, requests, sizeof requests, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof requests)) {
    close(fd);
    return std::nullopt;
  }
  std::vector<std::string> globals;
  std::vector<char> bytes;
  std::size_t at = 0;  // the first message not yet read
  bool done = false;
  const auto deadline = std::chrono::steady_clock::now() + GlobalsWait;
  while (!done) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1) break;
    char chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    while (bytes.size() - at >= 8) {
      const std::uint32_t object = WordAt(bytes, at);
      const std::uint32_t size = WordAt(bytes, at + 4) >> 16;
      const std::uint32_t opcode = WordAt(bytes, at + 4) & 0xffffu;
      if (size < 8 || size % 4 != 0) {
        close(fd);
        return std::nullopt;
      }
      if (bytes.size() - at < size) break;
      if (object == RegistryObject && opcode == GlobalEvent) {
        if (auto name = InterfaceOf(bytes, at + 8, at + size)) globals.push_back(std::move(*name));
      } else if (object == CallbackObject && opcode == DoneEvent) {
        done = true;
      }
      at += size;
    }
  }
  close(fd);
  if (!done) return std::nullopt;
  return globals;
}

bool MutterLeavesFramesToQt(const std::vector<std::string>& globals) {
  const auto offers = [&](std::string_view name) {
    return std::find(globals.begin(), globals.end(), name) != globals.end();
  };
  return offers("gtk_shell1") && !offers("zxdg_decoration_manager_v1");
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
