#!/usr/bin/env bash
# Runs Velmira Max in a private X server with a window manager and uses it as
# a person would: through the mouse and the keyboard, with the clipboard
# shared with other programs (xclip) and code texts checked with vlmax-cli.
# Screenshots go to $BUILD_DIR/screenshots/.
#
# Needs: Xvfb, xauth, xfwm4, dbus-daemon, xfce4-clipman, trayer, xdotool,
# xclip, xwininfo, xprop, ImageMagick, the Adwaita styles and GTK 3 platform
# theme for Qt (adwaita-qt6, qt6-gtk-platformtheme), and
# build/vlmax, build/vlmax-cli and
# build/vlmax_layout_places.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="$root/${BUILD_DIR:-build}"
exec bash "$root/tests/x11/run.sh" "$build"
