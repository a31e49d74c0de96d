#include "desktop/qt/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/unicode.h"
#include "ui/notices.h"

namespace vlmax {
namespace {

// A display number that no X server of this machine has.
std::string FreeDisplay() {
  for (int n = 4999;; ++n) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
  }
}

// The line for what the two variables hold as the message shows them (the
// words are the notices', pinned in ui/notices_test.cpp).
std::string Line(std::optional<std::u16string> x11, std::optional<std::u16string> wayland) {
  return Utf16ToUtf8(NoticeTexts::NoDisplay(x11, wayland));
}

TEST(DisplayCheck, NoDisplaySetIsNamed) {
  DisplaySettings settings;
  EXPECT_EQ(NoDisplay(settings), Line(std::nullopt, std::nullopt));
}

TEST(DisplayCheck, AnXServerThatIsNotThereIsNamed) {
  DisplaySettings settings;
  settings.x11Display = FreeDisplay();
  EXPECT_EQ(NoDisplay(settings), Line(Utf8ToUtf16(*settings.x11Display), std::nullopt));
}

TEST(DisplayCheck, WhatTheVariablesHoldIsEscaped) {
  DisplaySettings settings;
  settings.x11Display = "\x1b[2J\n:0\xff";
  settings.waylandDisplay = "wayland-\t9";
  settings.runtimeFolder = "/nonexistent";
  EXPECT_EQ(NoDisplay(settings), Line(u"\\x1b[2J\\n:0\\xff", u"wayland-\\t9"));
}

TEST(DisplayCheck, AWaylandSessionWithoutACompositorIsNamed) {
  DisplaySettings settings;
  settings.sessionType = "wayland";
  settings.waylandDisplay = "wayland-vlmax-none";
  settings.runtimeFolder = "/nonexistent";
  EXPECT_EQ(NoDisplay(settings), Line(std::nullopt, u"wayland-vlmax-none"));
}

// Offscreen, VNC, a frame buffer: Qt's own platforms, not judged here.
TEST(DisplayCheck, APlatformWithoutADisplayIsLeftToQt) {
  DisplaySettings settings;
  settings.platform = "offscreen";
  EXPECT_EQ(NoDisplay(settings), std::nullopt);
  settings.platform = "xcb;offscreen";
  EXPECT_EQ(NoDisplay(settings), std::nullopt);
  settings.platform = "xcb";
  EXPECT_NE(NoDisplay(settings), std::nullopt);
}

// A socket that answers as a compositor's does, in a folder of its own.
class Compositor {
 public:
  Compositor()
      : folder_(std::filesystem::temp_directory_path() / ("vlmax-display-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
    const std::string path = (folder_ / "wayland-7").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0) {
      ADD_FAILURE() << "cannot listen at " << path << ": " << std::strerror(errno);
    }
  }
  ~Compositor() {
    close(fd_);
    std::filesystem::remove_all(folder_);
  }
  std::string Folder() const { return folder_.string(); }

  // Answers one client as a compositor offering these globals does: the
  // registry's global events, then the done of the client's sync.
  std::thread Offer(std::vector<std::string> globals) const {
    return std::thread([fd = fd_, globals = std::move(globals)] {
      const int client = accept(fd, nullptr, nullptr);
      if (client < 0) return;
      char requests[24];  // get_registry and sync, three words each
      std::size_t got = 0;
      while (got < sizeof requests) {
        const ssize_t n = recv(client, requests + got, sizeof requests - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      std::vector<std::uint32_t> words;
      for (std::uint32_t name = 0; name < globals.size(); ++name) {
        const std::string& interface = globals[name];
        const auto length = static_cast<std::uint32_t>(interface.size() + 1);
        std::vector<std::uint32_t> text((length + 3) / 4, 0);
        std::memcpy(text.data(), interface.c_str(), length);
        const auto size = static_cast<std::uint32_t>(4 * (4 + text.size() + 1));
        words.insert(words.end(), {2, size << 16, name, length});
        words.insert(words.end(), text.begin(), text.end());
        words.push_back(1);  // the version
      }
      words.insert(words.end(), {3, 12u << 16, 1});
      send(client, words.data(), 4 * words.size(), MSG_NOSIGNAL);
      close(client);
    });
  }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
};

TEST(DisplayCheck, TheCompositorsGlobalsAreRead) {
  const Compositor compositor;
  DisplaySettings settings;
  settings.waylandDisplay = "wayland-7";
  settings.runtimeFolder = compositor.Folder();
  const std::vector<std::string> offered = {"wl_compositor", "gtk_shell1", "xdg_wm_base"};
  std::thread answer = compositor.Offer(offered);
  EXPECT_EQ(WaylandGlobals(settings), offered);
  answer.join();
}

// A compositor that takes the connection and never answers is waited for a
// few seconds only.
TEST(DisplayCheck, ASilentCompositorGivesNoGlobals) {
  const Compositor compositor;
  DisplaySettings settings;
  settings.waylandDisplay = "wayland-7";
  settings.runtimeFolder = compositor.Folder();
  EXPECT_EQ(WaylandGlobals(settings), std::nullopt);
  settings.waylandDisplay = "wayland-8";
  EXPECT_EQ(WaylandGlobals(settings), std::nullopt);
}

// Qt asks for the compositor's frames through zxdg_decoration_manager_v1 and
// draws its own without; gtk_shell1 is mutter's.
TEST(DisplayCheck, OnlyMutterWithoutFramesLeavesThemToQt) {
  const struct {
    const char* compositor;
    std::vector<std::string> globals;
    bool leaves;
  } cases[] = {
      {"mutter", {"wl_compositor", "gtk_shell1", "xdg_wm_base", "zxdg_output_manager_v1"}, true},
      {"mutter offering frames", {"wl_compositor", "gtk_shell1", "zxdg_decoration_manager_v1"}, false},
      {"KDE Plasma",
       {"wl_compositor", "org_kde_kwin_server_decoration_manager", "zxdg_decoration_manager_v1"},
       false},
      {"sway", {"wl_compositor", "xdg_wm_base", "zxdg_decoration_manager_v1"}, false},
      {"weston", {"wl_compositor", "xdg_wm_base", "weston_desktop_shell"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(MutterLeavesFramesToQt(c.globals), c.leaves) << c.compositor;
}

TEST(DisplayCheck, AnAnsweringCompositorIsNamedWhereQtWouldTryX11Alone) {
  const Compositor compositor;
  DisplaySettings settings;
  settings.waylandDisplay = "wayland-7";
  settings.runtimeFolder = compositor.Folder();
  EXPECT_EQ(PlatformToName(settings), "wayland");
  settings.x11Display = FreeDisplay();
  EXPECT_EQ(PlatformToName(settings), "wayland");
  // Qt's own choice stands where it is told or already tries Wayland.
  DisplaySettings named = settings;
  named.platform = "xcb";
  EXPECT_EQ(PlatformToName(named), std::nullopt);
  DisplaySettings session = settings;
  session.sessionType = "wayland";
  EXPECT_EQ(PlatformToName(session), std::nullopt);
  // No compositor there, or none named: nothing to choose.
  DisplaySettings silent = settings;
  silent.waylandDisplay = "wayland-8";
  EXPECT_EQ(PlatformToName(silent), std::nullopt);
  DisplaySettings unset = settings;
  unset.waylandDisplay.reset();
  EXPECT_EQ(PlatformToName(unset), std::nullopt);
}

TEST(DisplayCheck, TheCommandLineComesBeforeTheEnvironment) {
  char program[] = "vlmax", platform[] = "-platform", offscreen[] = "offscreen", display[] = "-display",
       name[] = ":7", theme[] = "-platformtheme", gtk[] = "gtk3";
  char* argv[] = {program, theme, gtk, platform, offscreen, display, name, nullptr};
  const DisplaySettings settings = DisplaySettingsOf(7, argv);
  EXPECT_EQ(settings.platform, "offscreen");
  EXPECT_EQ(settings.x11Display, ":7");
}

}  // namespace
}  // namespace vlmax
