#!/usr/bin/env bash
# Builds the web edition (build-web/velmira-max.html, with the "web" preset)
# and tests it in three browser engines as a person would use it: headless
# Chromium through Selenium (opened from disk with the network off, typed
# into and clicked, given key files, its code texts checked against
# vlmax-cli, long texts, the clipboard's refusals, once more from a local web
# server), then headless Firefox over WebDriver BiDi (puppeteer-core) and
# WebKitGTK's MiniBrowser through WebKitWebDriver on an Xvfb of its own.
# Screenshots go to build-web/screenshots/.
#
# Needs: emscripten, librsvg2-bin, chromium, chromium-driver, python3-selenium, firefox-esr,
# webkit2gtk-driver, xvfb, xclip and npm (installed here through
# scripts/install-deps.sh, which also installs the pinned node modules of
# tests/web), and vlmax-cli in $BUILD_DIR (brought up to date here).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"

scripts/install-deps.sh test

BUILD_DIR=$build BUILD_TARGETS="vlmax-cli vlmax-notices" scripts/build.sh

cmake --preset web >/dev/null
cmake --build --preset web

root=$PWD
# One factor for every wait's bound in both suites, as the other end-to-end
# tests measure it (VLMAX_TEST_TIME_SCALE sets it by hand).
# shellcheck source=tests/lib/harness.sh
source tests/lib/harness.sh
VLMAX_TEST_TIME_SCALE=$(measure_wait_scale)
export VLMAX_TEST_TIME_SCALE
export VLMAX_PAGE=$root/build-web/velmira-max.html VLMAX_CLI=$root/$build/vlmax-cli
export VLMAX_NOTICES=$root/$build/vlmax-notices
export SCREENSHOTS=$root/build-web/screenshots

# Each engine's suite runs whichever failed before it; the failed ones are
# named at the end, and the script fails.
failed=()

# Debian's Selenium belongs to Debian's Python.
/usr/bin/python3 tests/web/page_test.py || failed+=(chromium)

# Firefox and WebKitGTK, one run each; WebKitGTK draws on an X server of its
# own. A command that fails before || ends nothing: neither set -e nor the
# harness's ERR trap acts on it.
# shellcheck source=tests/x11/lib.sh
source tests/x11/lib.sh
harness_init web-engines
start_xvfb 1280x1024
cd tests/web
for engine in ${ENGINES:-firefox webkit}; do
  ENGINES=$engine node --test --test-reporter=spec engines_test.mjs || failed+=("$engine")
done

if ((${#failed[@]})); then
  printf 'web: the suite failed in %s\n' "${failed[*]}" >&2
  exit 1
fi
log "passed in chromium and ${ENGINES:-firefox webkit}"
