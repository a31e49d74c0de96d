#!/usr/bin/env bash
# Times the web edition's encode and decode of a 1 MB message in headless
# Chromium against vlmax-cli on the same input, and prints the page's size.
#   BUILD_DIR  where vlmax-cli is (default: build)
#   REPEAT     runs of each (default: 5)
#   CHARS      characters in the message (default: 1000000)
# Build first: scripts/build.sh and cmake --workflow --preset web.
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${BUILD_DIR:-build}/vlmax-cli"
page=build-web/velmira-max.html
[[ -x $cli ]] || { echo "no $cli: build it first (scripts/build.sh)" >&2; exit 1; }
[[ -f $page ]] || { echo "no $page: build it first (cmake --workflow --preset web)" >&2; exit 1; }
VLMAX_PAGE=$page VLMAX_CLI=$cli exec /usr/bin/python3 tests/web/bench.py
