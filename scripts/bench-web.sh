#!/usr/bin/env bash
# Times the web edition in headless Chromium and Firefox: encode and decode of
# 1 MB and 10 MB messages from the click to the result painted and to the
# clipboard written, each against a bare text area of the main box's size set
# the same result in the same run, a key typed after a 1 MB encode, and
# vlmax-cli on the same input; prints medians, the ratios and the page's size
# (tests/web/bench.mjs).
#   BUILD_DIR  where vlmax-cli is (default: build)
#   REPEAT     runs of each (default: 3)
#   SIZES      message lengths in characters (default: "1000000 10000000")
#   ENGINES    default: "chromium firefox"
# Build first: scripts/build.sh and cmake --workflow --preset web; the node
# modules come with scripts/install-deps.sh test.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="$PWD/${BUILD_DIR:-build}/vlmax-cli"
page=$PWD/build-web/velmira-max.html
[[ -x $cli ]] || { echo "no $cli: build it first (scripts/build.sh)" >&2; exit 1; }
[[ -f $page ]] || { echo "no $page: build it first (cmake --workflow --preset web)" >&2; exit 1; }
[[ -d tests/web/node_modules ]] || { echo "no tests/web/node_modules: run scripts/install-deps.sh test" >&2; exit 1; }
cd tests/web
VLMAX_PAGE=$page VLMAX_CLI=$cli exec node bench.mjs
