#!/usr/bin/env bash
# Runs Velmira Max as a native Wayland client in a private headless sway and
# uses it as a person would: through the mouse and the keyboard, with the
# clipboard shared with other programs (wl-copy, wl-paste) and code texts
# checked with vlmax-cli. Screenshots go to $BUILD_DIR/screenshots-wayland/.
#
# Needs what scripts/install-deps.sh test installs (sway, wtype,
# wl-clipboard, grim, jq, Qt's Wayland plugin) and build/vlmax,
# build/vlmax-cli, build/wayland_input_devices and build/vlmax_layout_places.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="$root/${BUILD_DIR:-build}"

scripts/install-deps.sh test
# A build folder configured before the Wayland headers were installed lacks
# the input devices; configuring again finds them.
if [[ -f "$build/CMakeCache.txt" && ! -x "$build/wayland_input_devices" ]]; then
  cmake "$build" >/dev/null
  cmake --build "$build" --target wayland_input_devices vlmax_layout_places
fi
exec bash "$root/tests/wayland/run.sh" "$build"
