#!/usr/bin/env bash
# Velmira Max with the desktop's font 1.25, 1.5 and 2 times the size the
# windows were drawn for (QT_FONT_DPI 120, 144, 192, without Qt's high-DPI
# scaling): every window grows by as much, as dialog units do, so nothing is
# cut and the windows keep their proportions. For each size: the windows'
# sizes from the layouts at that DPI (vlmax-layout --dpi), no caption wider
# than its control (the Qt tests' check on this X server, in its fonts), and
# screenshots of the main window and both pages.
# Usage: tests/x11/font_sizes.sh BUILD_FOLDER
set -euo pipefail

# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
harness_init x11-font-sizes
use_build "${1:?usage: font_sizes.sh BUILD_FOLDER}" screenshots-font-sizes qt_desktop_tests
need Xvfb xauth xdpyinfo xfwm4 dbus-daemon xdotool xwininfo xprop import

# expect_size WINDOW FORM WHAT: the window's client area is as large as the
# layout at the DPI loaded; taller only where a label grew to its text.
expect_size() {
  local width height want_width want_height
  read -r _ _ width height < <(window_geometry "$1")
  read -r _ _ want_width want_height < <(layout_of "$2")
  ((width == want_width && height >= want_height)) ||
    fail "$3 is ${width} x ${height}, expected ${want_width} x ${want_height} (or taller)"
}

# Large enough for the main window at twice its size where the layout puts it.
start_xvfb 1920x1200
start_session_bus
start_window_manager
export QT_ENABLE_HIGHDPI_SCALING=0

for size in "120 1.25" "144 1.5" "192 2"; do
  read -r dpi factor <<<"$size"
  export QT_FONT_DPI=$dpi
  QT_QPA_PLATFORM=xcb "$build/qt_desktop_tests" CaptionsFitTheirControlsAtAnyFontSize >"$work/captions.log" 2>&1 ||
    fail "at ${factor}x a caption is wider than its control:"$'\n'"$(grep -E 'FAIL|Loc|laid out' "$work/captions.log" | head -n 6)"
  laid_out=$(sed -n 's/.*laid out at \([0-9]*\) DPI.*/\1/p' "$work/captions.log" | head -n 1)
  [[ -n $laid_out ]] || fail "the Qt tests did not say at which DPI the windows are laid out at ${factor}x"
  ((laid_out > 96)) || fail "at ${factor}x (QT_FONT_DPI=$dpi) the windows are laid out at $laid_out DPI, not larger"
  load_layouts "$build/vlmax-layout" "$laid_out"

  start_program "$work/keys" "$vlmax"
  main=$(wait_window Form1) || fail "no main window of $(described "$(layout_of Form1)") at ${factor}x"
  expect_size "$main" Form1 "the main window at ${factor}x"
  screenshot "main-window-${factor}x" "$main"
  click_control Form1 Command3 "$main"   # "View Instructions"
  page=$(wait_window Form2) || fail "\"View Instructions\" opened no page at ${factor}x"
  expect_size "$page" Form2 "the first page at ${factor}x"
  screenshot "instructions-1-${factor}x" "$page"
  activate "$page"
  key_to "$page" Tab space  # "Next", wherever the texts above it have pushed it
  page=$(wait_window Form3) || fail "\"Next\" opened no second page at ${factor}x"
  expect_size "$page" Form3 "the second page at ${factor}x"
  screenshot "instructions-2-${factor}x" "$page"
  activate "$main"
  key_to "$main" alt+F4
  wait_gone Form1 || fail "the main window did not close"
  activate "$page"
  key_to "$page" Return  # "Close"
  wait_program_exit 15
  pass "${factor}x (font DPI $dpi): laid out at $laid_out DPI, main window $(described "$(layout_of Form1)"), no caption wider than its control"
done
log "screenshots in $shots"
