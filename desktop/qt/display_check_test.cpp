#include "desktop/qt/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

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

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
};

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
