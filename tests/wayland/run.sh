#!/usr/bin/env bash
# Velmira Max as a native Wayland client in a headless sway, used through the
# mouse and the keyboard, with the clipboard shared with other programs
# (wl-copy, wl-paste) and code texts checked with vlmax-cli.
# Usage: tests/wayland/run.sh BUILD_FOLDER   (scripts/test-wayland.sh passes build/)
set -euo pipefail

build=$(cd "${1:?usage: run.sh BUILD_FOLDER}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
vlmax=$build/vlmax
cli=$build/vlmax-cli
input_devices=$build/wayland_input_devices
shots=$build/screenshots-wayland

work=$(mktemp -d)
# shellcheck source=tests/wayland/lib.sh
source "$here/lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT

for tool in sway swaymsg setpriv wtype wl-copy wl-paste grim jq cmp timeout; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
done
for program in "$vlmax" "$cli" "$input_devices" "$build/vlmax_layout_places"; do
  [[ -x "$program" ]] || fail "$program has not been built"
done
# shellcheck source=tests/lib/controls.sh
source "$here/../lib/controls.sh"

rm -rf "$shots"
mkdir -p "$shots" "$work/keys"

start_compositor
printf 'sway %s, headless, at %s\n' "$(sway_msg -t get_version | jq -r .human_readable)" "$WAYLAND_DISPLAY"

# --- Start-up ----------------------------------------------------------------
start_vlmax
IFS=$'\t' read -r _ shell _ _ _ w h _ < <(windows)
[[ $shell == xdg_shell ]] || fail "the main window is a $shell window, not a native Wayland (xdg_shell) one"
[[ "$w $h" == "553 350" ]] || fail "the main window's content is $w x $h, expected 553 x 350"
app_id=$(sway_msg -t get_tree | jq -r --argjson pid "$vlmax_pid" '.. | objects | select(.pid? == $pid) | .app_id' | head -n 1)
[[ $app_id == vlmax ]] || fail "the main window's app id is '$app_id', not vlmax, the desktop entry's name"
wait_until 10 focused "$main" || fail "the main window did not get the keyboard focus"
pass "a native Wayland window (xdg_shell, app id vlmax), 553 x 350, with the keyboard focus"

# --- Get Clipboard, a typed key, encode: the code text on the clipboard -------------
printf 'Grüße aus Köln, 5 €!' >"$work/message.txt"
# A key file is read byte for byte: the typed key in Windows-1252.
printf 'Schl\xfcssel 7' >"$work/typed.key"
clipboard_from_file "$work/message.txt"
click_control "$main" "${TEXT2[@]}"
type_text "Schlüssel 7"
click_control "$main" "${GET_CLIPBOARD[@]}"
click_control "$main" "${OPTION1[@]}"
wait_window message >/dev/null || fail "no notice after encoding"
screenshot wayland-encoded
key Return
wait_gone message || fail "the notice did not close with Enter"
"$cli" encode --key-file "$work/typed.key" <"$work/message.txt" | head -c -1 >"$work/expected.txt"
clipboard_to "$work/code.txt"
expect_same "$work/code.txt" "$work/expected.txt" "the code text on the clipboard, against vlmax-cli encode"
[[ "$(clipboard_types)" != *x-kde-passwordManagerHint* ]] || fail "a code text is marked secret"
pass "wl-copy, Get Clipboard, a key typed with wtype, encode: wl-paste gives vlmax-cli's code text"

# --- Get Clipboard with a code text from vlmax-cli, decode: the marked plain text ---
printf 'The plain text\r\nof two lines, 20 €' >"$work/expected.txt"
"$cli" encode --key-file "$work/typed.key" <"$work/expected.txt" >"$work/code-in.txt"
clipboard_from_file "$work/code-in.txt"
click_control "$main" "${GET_CLIPBOARD[@]}"
click_control "$main" "${OPTION2[@]}"
wait_window message >/dev/null || fail "no notice after decoding"
key Return
wait_gone message || fail "the notice did not close"
screenshot wayland-decoded "$main"
clipboard_to "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the decoded clipboard"
grep -qx x-kde-passwordManagerHint <(clipboard_types) ||
  fail "wl-paste --list-types does not list x-kde-passwordManagerHint: $(clipboard_types | tr '\n' ' ')"
[[ "$(timeout 10 wl-paste --no-newline --type x-kde-passwordManagerHint)" == secret ]] ||
  fail "the decoded plain text on the clipboard is not marked secret for clipboard managers"
pass "wl-copy of a code text from vlmax-cli, Get Clipboard, decode: wl-paste gives the plain text, marked secret"

# --- A wrong key: the program says so and stays ------------------------------------
printf 'z' >"$work/z.key"
printf 'a' >"$work/a.key"
printf 'ÿÿÿ' | "$cli" encode --key-file "$work/z.key" >"$work/code-in.txt"
if "$cli" decode --key-file "$work/a.key" <"$work/code-in.txt" >/dev/null 2>&1; then
  fail "the wrong-key fixture decodes"
fi
clipboard_from_file "$work/code-in.txt"
click_control "$main" "${TEXT2[@]}"
key ctrl+a
type_text a
click_control "$main" "${GET_CLIPBOARD[@]}"
click_control "$main" "${OPTION2[@]}"
wait_window message >/dev/null || fail "a wrong key showed no message"
key Return
wait_gone message || fail "the error message did not close"
running || fail "the program ended after a wrong key"
clipboard_is_file "$work/code-in.txt" || fail "a failed decode changed the clipboard"
pass "a wrong key: a message, the program stays, the clipboard keeps the code text"

# --- Exit, then OK: the clipboard is cleared -----------------------------------------
printf 'Plain text left behind' >"$work/left.txt"
clipboard_from_file "$work/left.txt"
click_control "$main" "${EXIT[@]}"
wait_window message >/dev/null || fail "\"Exit\" asked nothing"
key Return
wait_exit
((exit_status == 0)) || fail "the program ended with status $exit_status after Exit and OK"
clipboard_empty || fail "Exit and OK left text on the clipboard: $(clipboard_text)"
pass "Exit then OK: the clipboard is empty and the program has ended with status 0"

printf 'All Wayland tests passed; screenshots in %s\n' "$shots"
