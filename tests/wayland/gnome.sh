#!/usr/bin/env bash
# Velmira Max on GNOME's compositor: a private headless mutter with
# XWayland, started as a GNOME session starts the program. mutter draws no
# frames for Wayland windows, so the program goes through XWayland there,
# where mutter frames each window from its hints: the main window with
# minimize and close and no maximize, the instruction pages with a title bar
# alone, the notices with close alone. mutter offers every button here
# (button-layout), so that only the windows' hints keep any away; its
# answers are read from XWayland (_NET_WM_ALLOWED_ACTIONS, the frame's
# extents) and its frames are saved as pictures. QT_QPA_PLATFORM=wayland
# keeps the program on Wayland.
# Usage: tests/wayland/gnome.sh BUILD_FOLDER   (scripts/test-wayland.sh passes build/)
set -euo pipefail

# The program's windows are X windows here: the X display's helpers.
# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
harness_init gnome
use_build "${1:?usage: gnome.sh BUILD_FOLDER}" screenshots-gnome

need mutter Xwayland dbus-daemon xdpyinfo xdotool xprop xwininfo import compare timeout

# --- The compositor -------------------------------------------------------------

# The X display that mutter tells in its log once XWayland is up, and its
# authority file.
xwayland_up() {
  local display
  display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/mutter.log" | head -n 1)
  [[ -n $display ]] || return 1
  DISPLAY=$display
  XAUTHORITY=$(compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n 1) || return 1
  export DISPLAY XAUTHORITY
  timeout 5 xdpyinfo >/dev/null 2>&1
}

# mutter as GNOME's session runs it, headless, with one 1280 x 1024 monitor,
# its settings from a key file of its own (every title bar button offered)
# instead of the user's.
start_mutter() {
  local config=$work/mutter-config
  mkdir -p "$config/glib-2.0/settings" "$work/mutter-home"
  cat >"$config/glib-2.0/settings/keyfile" <<'SETTINGS'
[org/gnome/desktop/wm/preferences]
button-layout='appmenu:minimize,maximize,close'
SETTINGS
  env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY \
    HOME="$work/mutter-home" XDG_CONFIG_HOME="$config" GSETTINGS_BACKEND=keyfile \
    mutter --headless --wayland --virtual-monitor 1280x1024 --wayland-display vlmax-gnome \
    >"$work/mutter.log" 2>&1 &
  track $!
  wait_until 30 xwayland_up ||
    fail "mutter with XWayland did not start within $(limit 30) s; it wrote:"$'\n'"$(log_tail "$work/mutter.log")"
  export WAYLAND_DISPLAY=vlmax-gnome
}

# XWayland keeps no picture of its root window: each frame is taken alone.
failure_screenshot() {
  local w
  w=$(windows_titled . | head -n 1)
  [[ -n $w ]] && timeout 10 import -window "$(frame_of "$w")" "$1"
}

# The frame window that mutter put around a window of the program.
frame_of() { xwininfo -id "$1" -tree | awk '/Parent window id/ {print $4}'; }

# screenshot NAME WINDOW: the window in mutter's frame, once the program has
# finished drawing (two takes in a row alike), as $shots/NAME.png.
screenshot() {
  local picture=$shots/$1.png frame deadline
  frame=$(frame_of "$2")
  deadline=$(deadline_in 10)
  bounded 10 import -window "$frame" "$picture" || fail "cannot take a picture of window $2"
  while :; do
    bounded 10 import -window "$frame" "$work/settled.png" || fail "cannot take a picture of window $2"
    compare -metric AE "$picture" "$work/settled.png" null: >/dev/null 2>&1 && return 0
    mv "$work/settled.png" "$picture"
    ((SECONDS < deadline)) || return 0
  done
}

# The actions that mutter allows a window, without their prefix, on one line.
actions_of() {
  xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | sed -n 's/.*= //p' | sed 's/_NET_WM_ACTION_//g; s/,//g'
}

# expect_frame WINDOW WHAT ALLOWED FORBIDDEN...: mutter drew a title bar
# (its frame's top is the taller side) and allows the window the action
# ALLOWED (or nothing, "-") and none of the FORBIDDEN ones.
expect_frame() {
  local actions extents action l t b
  actions=" $(actions_of "$1") "
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l _ t b <<<"${extents:-0,0,0,0}"
  ((t > l && t > b)) || fail "$2 has no title bar from mutter (frame extents '${extents}')"
  [[ $3 == - || $actions == *" $3 "* ]] || fail "$2 cannot be ${3,,}d:$actions"
  for action in "${@:4}"; do
    [[ $actions != *" $action "* ]] || fail "$2 can be ${action,,}d:$actions"
  done
}

start_session_bus
start_mutter
log "$(mutter --version | head -n 1), headless, at $WAYLAND_DISPLAY with XWayland at $DISPLAY"

# As a GNOME session starts the program: both displays, the session type
# named, no platform forced on Qt.
start_vlmax() {
  start_program "$work/keys" env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME "$@" "$vlmax"
}

# --- The main window: minimize and close, no maximize ---------------------------
start_vlmax
main=$(wait_window Form1) ||
  fail "no window of the program on XWayland: it drew frames of its own as a Wayland client"
expect_frame "$main" "the main window" MINIMIZE MAXIMIZE
expect_frame "$main" "the main window" CLOSE
screenshot gnome-main-window "$main"
pass "the main window on XWayland in mutter's frame: minimize and close, no maximize"

# --- A page: the title bar alone ---------------------------------------------------
activate "$main"
click_control Form1 Command3 "$main"
page=$(wait_window Form2) || fail "\"View Instructions\" opened no page"
expect_frame "$page" "the first page" - MINIMIZE MAXIMIZE CLOSE
screenshot gnome-instructions "$page"
key_to "$page" Return  # "Close", where a new page has its focus
wait_gone Form2 || fail "\"Close\" left the first page open"
pass "the first page in mutter's frame: a title bar alone, no button"

# --- A notice: close alone -----------------------------------------------------------
activate "$main"
click_control Form1 Command1 "$main"
notice=$(wait_window message) || fail "\"Exit\" showed no question"
expect_frame "$notice" "the exit question" CLOSE MINIMIZE MAXIMIZE
screenshot gnome-notice "$notice"
key_to "$notice" Escape
wait_gone message || fail "the exit question did not close with Escape"
program_running || fail "the program ended on Cancel"
pass "the exit question in mutter's frame: close alone"
stop_process "$program_pid"

# --- Told to use Wayland, it does ----------------------------------------------------
start_vlmax QT_QPA_PLATFORM=wayland
stays_absent Form1 5 || fail "with QT_QPA_PLATFORM=wayland the program opened an X window"
program_running || fail "with QT_QPA_PLATFORM=wayland the program ended:"$'\n'"$(log_tail "$program_log")"
stop_process "$program_pid"
pass "QT_QPA_PLATFORM=wayland: the program runs on and opens no X window"

log "all GNOME tests passed in $(elapsed) s; screenshots in $shots"
