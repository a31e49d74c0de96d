#!/usr/bin/env bash
# Runs Velmira Max as a native Wayland client in a private headless sway and
# uses it as a person would: through the mouse and the keyboard, with the
# clipboard shared with other programs (wl-copy, wl-paste) and code texts
# checked with vlmax-cli; then on GNOME's compositor, a private headless
# mutter, where it goes through XWayland and gets mutter's frames. Brings
# vlmax, vlmax-cli, vlmax-layout and wayland_input_devices in $BUILD_DIR
# (default build/) up to date first. Screenshots go to
# $BUILD_DIR/screenshots-wayland/ and $BUILD_DIR/screenshots-gnome/.
#
# Needs what scripts/install-deps.sh test installs (sway, wtype,
# wl-clipboard, grim, jq, Qt's Wayland plugin, the Wayland headers; mutter,
# XWayland, xdotool, the X utilities and ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}

scripts/install-deps.sh test
# Configuring again (scripts/build.sh does) finds the Wayland headers that a
# build folder configured before they were installed lacks.
BUILD_DIR=$build_dir BUILD_TARGETS="vlmax vlmax-cli vlmax-layout vlmax-contrast wayland_input_devices" \
  scripts/build.sh -DVLMAX_TESTS=ON
# Both run, even after the first has failed.
status=0
bash tests/wayland/run.sh "$build_dir" || status=1
bash tests/wayland/gnome.sh "$build_dir" || status=1
exit "$status"
