#!/usr/bin/env bash
# The Windows program: cross-builds VLMax.exe and its tests with mingw-w64 and
# runs them under Wine, in an X server and a Wine prefix of their own:
#   1. the unit tests and the tests on real windows, through CTest, and
#      vlmax-cli.exe against the Linux vlmax-cli (tests/windows/cli.sh);
#   2. VLMax.exe clicked with xdotool where the layouts put its controls, its
#      code text read with xclip and decoded by the Linux vlmax-cli, and a
#      code text made by vlmax-cli decoded by VLMax.exe; Enter on a focused
#      button; Exit, and closing through the frame;
#   3. the instruction pages in Liberation Sans (what Wine draws without
#      fonts of its own) and in Wine's own fonts (their MS Sans Serif, the layouts' face),
#      each in the standard colours and in white on black, with the contrast
#      of their texts measured on the screenshots;
#   4. VLMax.exe at 144 DPI on a 1024 x 768 screen, its windows inside the
#      work area.
# Screenshots land in build-windows/screenshots/. The Linux vlmax-cli and
# vlmax-layout are brought up to date in $BUILD_DIR (default build/).
# The tests themselves are tests/windows/run.sh; this builds what they run.
# Usage: scripts/test-windows.sh   (needs no display; nothing in the home folder)
set -euo pipefail
cd "$(dirname "$0")/.."
host=${BUILD_DIR:-build}

echo "[windows] building VLMax.exe and the tests"
cmake --preset windows >/dev/null
cmake --build --preset windows
# The Linux command-line program, to check code texts against, the geometry
# of the windows, to click at, and the contrast of what the screen shows.
echo "[windows] bringing vlmax-cli, vlmax-layout and vlmax-contrast for Linux up to date in $host"
BUILD_DIR=$host BUILD_TARGETS="vlmax-cli vlmax-layout vlmax-contrast" scripts/build.sh -DVLMAX_TESTS=ON
exec bash tests/windows/run.sh build-windows "$host"
