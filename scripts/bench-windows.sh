#!/usr/bin/env bash
# The main window of VLMax.exe with large texts under Wine, beside the Qt
# program's in the same run: the Win32 benchmark (bench/win32) in a Wine
# prefix and an X server of its own, then build/gui_bench --table (bench/gui)
# on the same X server. For each message size, the median seconds of each
# (click to notice for encode and decode, Ctrl+Z after the decode until the
# code text is back, one key typed into the code text), with the least and
# the most beside it, and the ratio of the medians, Win32 over Qt. Prints; it has no times to pass or fail, only wrong results.
#   SIZES    message sizes in characters (default: 10000,100000,1000000)
#   REPEAT   runs of each (default: 3)
#   BUILD_DIR  the Linux build with gui_bench (default: build)
# Usage: scripts/bench-windows.sh   (needs no display; nothing in the home folder)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
linux=$root/${BUILD_DIR:-build}
sizes=${SIZES:-10000,100000,1000000}
repeat=${REPEAT:-3}

# shellcheck source=tests/x11/lib.sh
source tests/x11/lib.sh
harness_init bench-windows
need x86_64-w64-mingw32-g++-posix wine wineboot wineserver Xvfb xauth cmake ninja

log "building the Win32 benchmark and the Qt one"
{
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target win32_gui_bench
  BUILD_DIR=$linux BUILD_TARGETS=gui_bench scripts/build.sh
} >&2

# shellcheck source=tests/windows/wine_session.sh
source tests/windows/wine_session.sh
make_wine_prefix "$build/bench-prefix"
start_wine_session 1280x1024

results=$work/results
mkdir -p "$results"
for ((run = 1; run <= repeat; run++)); do
  log "run $run of $repeat"
  (cd "$build" && timeout 600 wine win32_gui_bench.exe "$sizes") >"$results/win32.$run" ||
    fail "the Win32 benchmark: $(grep WRONG "$results/win32.$run" || echo "it stopped")"
  QT_QPA_PLATFORM=xcb timeout 600 "$linux/gui_bench" --table "$sizes" >"$results/qt.$run" 2>/dev/null ||
    fail "the Qt benchmark: $(grep WRONG "$results/qt.$run" || echo "it stopped")"
done

# The median, the least and the most of one measurement over the runs.
spread() { # desktop measurement size -> median min max
  cat "$results/$1".* | awk -v w="$2" -v s="$3" '$1 == w && $2 == s { print $3 }' | sort -g |
    awk '{ v[NR] = $1 }
      END { print ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'
}

printf 'The main window under Wine (Win32) and the Qt program, X server %s; %s runs, median (least-most)\n' \
  "$DISPLAY" "$repeat"
printf '%-8s %10s %24s %24s %8s\n' "" "characters" "Win32 (s)" "Qt (s)" "ratio"
for what in encode decode undo typing; do
  for size in ${sizes//,/ }; do
    read -r ours ours_min ours_max < <(spread win32 "$what" "$size")
    read -r theirs theirs_min theirs_max < <(spread qt "$what" "$size")
    awk -v w="$what" -v s="$size" -v a="$ours" -v a1="$ours_min" -v a2="$ours_max" \
      -v b="$theirs" -v b1="$theirs_min" -v b2="$theirs_max" \
      'BEGIN { printf "%-8s %10d %8.4f (%.4f-%.4f) %8.4f (%.4f-%.4f) %8.1f\n", w, s, a, a1, a2, b, b1, b2,
               (b > 0 ? a / b : 0) }'
  done
done
