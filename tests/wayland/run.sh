#!/usr/bin/env bash
# Velmira Max as a native Wayland client in a headless sway, used through the
# mouse and the keyboard, with the clipboard shared with other programs
# (wl-copy, wl-paste) and code texts checked with vlmax-cli.
# Usage: tests/wayland/run.sh BUILD_FOLDER   (scripts/test-wayland.sh passes build/)
set -euo pipefail

# shellcheck source=tests/wayland/lib.sh
source "$(dirname "$0")/lib.sh"
harness_init wayland
use_build "${1:?usage: run.sh BUILD_FOLDER}" screenshots-wayland wayland_input_devices
input_devices=$build/wayland_input_devices

need sway swaymsg setpriv wtype wl-copy wl-paste grim jq cmp timeout

start_compositor
log "$(printf 'sway %s, headless, at %s' "$(sway_msg -t get_version | jq -r .human_readable)" "$WAYLAND_DISPLAY")"

# --- Start-up ----------------------------------------------------------------
start_vlmax
IFS=$'\t' read -r _ shell _ _ _ w h _ < <(windows)
[[ $shell == xdg_shell ]] || fail "the main window is a $shell window, not a native Wayland (xdg_shell) one"
read -r _ _ width height < <(layout_of Form1)
[[ "$w $h" == "$width $height" ]] || fail "the main window's content is $w x $h, expected $width x $height"
app_id=$(sway_msg -t get_tree | jq -r --argjson pid "$program_pid" '.. | objects | select(.pid? == $pid) | .app_id' | head -n 1)
[[ $app_id == vlmax ]] || fail "the main window's app id is '$app_id', not vlmax, the desktop entry's name"
wait_until 10 has_focus "$main" || fail "the main window did not get the keyboard focus"
pass "a native Wayland window (xdg_shell, app id vlmax), $w x $h, with the keyboard focus"

# --- Get Clipboard, a typed key, encode: the code text on the clipboard -------------
printf 'Grüße aus Köln, 5 €!' >"$work/message.txt"
# A key file is read byte for byte: the typed key in Windows-1252.
printf 'Schl\xfcssel 7' >"$work/typed.key"
clipboard_from_file "$work/message.txt"
click_control Form1 Text2 "$main"
type_to "$main" "Schlüssel 7"
click_control Form1 Command2 "$main"
click_control Form1 Option1 "$main"
answer_notice Return wayland-encoded
"$cli" encode --key-file "$work/typed.key" <"$work/message.txt" | head -c -1 >"$work/expected.txt"
clipboard_to "$work/code.txt"
expect_same "$work/code.txt" "$work/expected.txt" "the code text on the clipboard, against vlmax-cli encode"
[[ "$(clipboard_types)" != *x-kde-passwordManagerHint* ]] || fail "a code text is marked secret"
pass "wl-copy, Get Clipboard, a key typed with wtype, encode: wl-paste gives vlmax-cli's code text"

# --- Get Clipboard with a code text from vlmax-cli, decode: the marked plain text ---
check_decode_from_cli "$work/typed.key" $'The plain text\r\nof two lines, 20 €' wayland-decoded

# --- A wrong key: the program says so and stays ------------------------------------
check_wrong_key

# --- Exit, then OK: the clipboard is cleared -----------------------------------------
check_exit_ok

# --- No session type said: the compositor that answers is used -------------------
# Qt alone would try X11 only, and the program would find no display.
start_vlmax -u XDG_SESSION_TYPE
IFS=$'\t' read -r _ shell _ < <(windows)
[[ $shell == xdg_shell ]] || fail "without XDG_SESSION_TYPE the main window is a $shell window, not a Wayland one"
stop_process "$program_pid"
pass "WAYLAND_DISPLAY alone, no DISPLAY and no session type: a native Wayland window"

log "all Wayland tests passed in $(elapsed) s; screenshots in $shots"
