#!/usr/bin/env bash
# Runs Velmira Max in a private X server with a window manager and uses it as
# a person would: through the mouse and the keyboard, with the clipboard
# shared with other programs (xclip) and code texts checked with vlmax-cli.
# Brings vlmax, vlmax-cli, vlmax-layout, x11_clipboard_tool and
# portal_settings_stub in $BUILD_DIR (default build/) up to date first.
# Screenshots go to $BUILD_DIR/screenshots/ (the windows at 1.25, 1.5 and 2
# times the font size: screenshots-font-sizes/).
#
# Needs: Xvfb, xauth, xfwm4, dbus-daemon, xfce4-clipman, trayer, xdotool,
# xmodmap, xclip, xwininfo, xprop, ImageMagick, the Adwaita styles and GTK 3
# platform theme for Qt (adwaita-qt6, qt6-gtk-platformtheme)
# (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
BUILD_DIR=$build_dir BUILD_TARGETS="vlmax vlmax-cli vlmax-layout vlmax-contrast x11_clipboard_tool portal_settings_stub qt_desktop_tests" scripts/build.sh -DVLMAX_TESTS=ON
bash tests/x11/no_display.sh "$build_dir"
bash tests/x11/font_sizes.sh "$build_dir"
bash tests/x11/clipboard_replies.sh "$build_dir"
exec bash tests/x11/run.sh "$build_dir"
