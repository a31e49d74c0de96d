#!/usr/bin/env bash
# Velmira Max started without a display it can open: one line on standard
# error that names what DISPLAY and WAYLAND_DISPLAY hold (escaped), exit
# status 1, and no abort. Three cases: neither set, an X display with no
# server behind it, and a DISPLAY of control characters and broken UTF-8.
# Usage: tests/x11/no_display.sh BUILD_FOLDER
set -euo pipefail

# shellcheck source=tests/lib/harness.sh
source "$(dirname "$0")/../lib/harness.sh"
harness_init no-display
vlmax=$(cd "${1:?usage: no_display.sh BUILD_FOLDER}" && pwd)/vlmax
[[ -x $vlmax ]] || fail "$vlmax has not been built"

# An X display number that no server of this machine has: :99 when free.
free=99
while [[ -e /tmp/.X11-unix/X$free || -e /tmp/.X$free-lock ]]; do free=$((free + 1)); done

# without_display WHAT EXPECTED-LINE ENV...: runs vlmax with only the
# variables given (and PATH, HOME), expects status 1 and EXPECTED-LINE alone
# on standard error.
without_display() {
  local what=$1 expected=$2 status=0 lines
  shift 2
  bounded 20 env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" "$@" \
    "$vlmax" >"$work/out" 2>"$work/err" || status=$?
  ((status == 1)) || fail "$what: vlmax ended with status $status, not 1:"$'\n'"$(log_tail "$work/err")"
  lines=$(wc -l <"$work/err")
  ((lines == 1)) || fail "$what: $lines lines on standard error, not one:"$'\n'"$(log_tail "$work/err")"
  [[ $(cat "$work/err") == "$expected" ]] ||
    fail "$what: standard error is '$(cat "$work/err")', expected '$expected'"
  [[ ! -s $work/out ]] || fail "$what: vlmax wrote to standard output: $(cat "$work/out")"
  pass "$what: status 1, \"$expected\""
}

mkdir -p "$work/runtime"
without_display "no DISPLAY, no WAYLAND_DISPLAY" \
  'vlmax: cannot open a display (DISPLAY is not set, WAYLAND_DISPLAY is not set)'
without_display "DISPLAY=:$free with no X server" \
  "vlmax: cannot open a display (DISPLAY=\":$free\", WAYLAND_DISPLAY is not set)" DISPLAY=":$free"
without_display "DISPLAY of control characters and broken UTF-8" \
  'vlmax: cannot open a display (DISPLAY="\x1b]0;title\x07\n:0\xff", WAYLAND_DISPLAY="wayland-\t7")' \
  DISPLAY=$'\e]0;title\a\n:0\xff' WAYLAND_DISPLAY=$'wayland-\t7'
