#include "desktop/qt/display_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vlmax {
namespace {

// A display number that no X server of this machine has.
std::string FreeDisplay() {
  for (int n = 4999;; ++n) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
  }
}

TEST(DisplayCheck, NoDisplaySetIsNamed) {
  DisplaySettings settings;
  EXPECT_EQ(NoDisplay(settings), "cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY is not set)");
}

TEST(DisplayCheck, AnXServerThatIsNotThereIsNamed) {
  DisplaySettings settings;
  settings.x11Display = FreeDisplay();
  EXPECT_EQ(NoDisplay(settings),
            "cannot open a display (DISPLAY=\"" + *settings.x11Display + "\", WAYLAND_DISPLAY is not set)");
}

TEST(DisplayCheck, WhatTheVariablesHoldIsEscaped) {
  DisplaySettings settings;
  settings.x11Display = "\x1b[2J\n:0\xff";
  settings.waylandDisplay = "wayland-\t9";
  settings.runtimeFolder = "/nonexistent";
  EXPECT_EQ(NoDisplay(settings),
            "cannot open a display (DISPLAY=\"\\x1b[2J\\n:0\\xff\", WAYLAND_DISPLAY=\"wayland-\\t9\")");
}

TEST(DisplayCheck, AWaylandSessionWithoutACompositorIsNamed) {
  DisplaySettings settings;
  settings.sessionType = "wayland";
  settings.waylandDisplay = "wayland-vlmax-none";
  settings.runtimeFolder = "/nonexistent";
  EXPECT_EQ(NoDisplay(settings), "cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY=\"wayland-vlmax-none\")");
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
