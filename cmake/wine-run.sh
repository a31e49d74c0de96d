#!/bin/sh
# Runs a cross-built Windows program under Wine, quietly, in the build's own
# Wine prefix (never the one in the home folder). scripts/test-windows.sh sets
# the prefix up; without it, Wine creates it on first use.
# Usage: cmake/wine-run.sh program.exe [arguments...]
set -e
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(cd "$(dirname "$1")" && pwd)/wine-prefix"
  export WINEPREFIX
fi
. "$(dirname "$0")/wine-settings.sh"
exec wine "$@"
