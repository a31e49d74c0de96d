#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, or only
# the parts named:
#   unit        the build with warnings as errors, and its unit tests; the
#               Qt desktop built without X11, and its tests
#   sanitizers  the unit tests built with AddressSanitizer and
#               UndefinedBehaviorSanitizer
#   fuzz        the fuzz targets, for a short while each
#   x11         the program in a real X server with a window manager
#   wayland     the program in headless Wayland compositors (sway; mutter,
#               GNOME's, with XWayland)
#   windows     the Windows build under Wine
#   package     the Debian package: built, checked, installed and purged
#   web         the web edition in headless browsers
# Usage: scripts/test.sh [PART...]     every part when none is named
#        scripts/test.sh --list        the parts, one a line
# Every part named runs, even after one has failed; a table at the end gives
# each part's result and seconds, and the status is 1 when any part failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
parts=(unit sanitizers fuzz x11 wayland windows package web)

# Each part's steps are chained with &&: a part runs where set -e does not
# reach (its status is kept). The builds are the presets of CMakePresets.json.
preset() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" && ctest --preset "$1" -j "$jobs"; }
part_unit() { preset unit && preset wayland-only; }
part_sanitizers() { preset sanitizers; }
part_script() { "scripts/test-$1.sh"; }

usage() {
  echo "usage: scripts/test.sh [--list] [PART...]; the parts: ${parts[*]}" >&2
  exit 2
}

chosen=()
for arg in "$@"; do
  case $arg in
    --list)
      printf '%s\n' "${parts[@]}"
      exit 0
      ;;
    -h | --help) usage ;;
    -*)
      echo "scripts/test.sh: unknown option '$arg'" >&2
      usage
      ;;
    *)
      [[ " ${parts[*]} " == *" $arg "* ]] || {
        echo "scripts/test.sh: no part '$arg'" >&2
        usage
      }
      chosen+=("$arg")
      ;;
  esac
done
((${#chosen[@]})) || chosen=("${parts[@]}")

step() { printf '\n=== %s ===\n' "$*"; }

step "Installing missing packages"
started=$SECONDS
scripts/install-deps.sh test
results=("$(printf '%-12s %-7s %5d' install passed $((SECONDS - started)))")

failed=0
for part in "${chosen[@]}"; do
  step "Tests: $part"
  started=$SECONDS
  status=0
  case $part in
    unit | sanitizers) ("part_$part") || status=$? ;;
    *)
      if [[ -x scripts/test-$part.sh ]]; then
        (part_script "$part") || status=$?
      else
        echo "scripts/test-$part.sh is missing" >&2
        status=1
      fi
      ;;
  esac
  result=passed
  ((status == 0)) || { result=FAILED failed=1; }
  results+=("$(printf '%-12s %-7s %5d' "$part" "$result" $((SECONDS - started)))")
done

step "Results"
printf '%-12s %-7s %5s\n' part result seconds
printf '%s\n' "${results[@]}"
if ((failed)); then
  echo "Some tests failed." >&2
  exit 1
fi
echo "All tests passed."
