#!/usr/bin/env bash
# Builds the web edition (build-web/velmira-max.html, with the "web" preset)
# and tests it in headless Chromium as a person would use it: opened from disk
# with the network off, typed into and clicked, given a key file, its code
# texts checked against vlmax-cli, and once more from a local web server.
# Screenshots go to build-web/screenshots/.
#
# Needs: emscripten, chromium, chromium-driver and python3-selenium (installed
# here through scripts/install-deps.sh), and vlmax-cli in $BUILD_DIR (built
# when it is missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"

scripts/install-deps.sh test

if [[ -f $build/build.ninja ]]; then
  cmake --build "$build" --target vlmax-cli
else
  BUILD_DIR=$build scripts/build.sh
fi

cmake --preset web -DVLMAX_WERROR=ON >/dev/null
cmake --build --preset web

# Debian's Selenium belongs to Debian's Python.
VLMAX_PAGE=build-web/velmira-max.html VLMAX_CLI="$build/vlmax-cli" SCREENSHOTS=build-web/screenshots \
  /usr/bin/python3 tests/web/page_test.py
