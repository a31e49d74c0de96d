#!/usr/bin/env bash
# Velmira Max in a real X server with a window manager, used through the mouse
# and the keyboard, the clipboard shared with other programs (xclip), code
# texts checked with vlmax-cli. Clicks go where the layouts put the controls.
# Usage: tests/x11/run.sh BUILD_FOLDER   (scripts/test-x11.sh passes build/)
set -euo pipefail

# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
harness_init x11
use_build "${1:?usage: run.sh BUILD_FOLDER}" screenshots

need Xvfb xauth xdpyinfo xfwm4 dbus-daemon xdotool xclip xwininfo xprop import cmp timeout
[[ -f "$build/fox.txt" ]] || fail "$build/fox.txt, the sample key file, is missing"
cp "$build/fox.txt" "$work/keys/fox.txt"

# Starts the program in the folder of the key files and waits for its main
# window.
start_vlmax() {
  start_program "$work/keys" "$vlmax"
  main=$(wait_window Form1) || fail "the main window did not appear"
}

# expect_client WINDOW FORM WHAT: the window's client area stands where the
# layout puts the form, at the layout's size.
expect_client() {
  local actual expected
  actual=$(window_geometry "$1")
  expected=$(layout_of "$2")
  [[ $actual == "$expected" ]] || fail "$3 is $(described "$actual"), expected $(described "$expected")"
}

start_xvfb
start_session_bus
start_window_manager
log "X server $DISPLAY with xfwm4"

# --- Start-up ----------------------------------------------------------------
start_vlmax
expect_client "$main" Form1 "the main window's client area"
actions=$(xprop -id "$main" _NET_WM_ALLOWED_ACTIONS)
[[ "$actions" != *MAXIMIZE* ]] || fail "the main window can be maximized"
[[ "$actions" == *MINIMIZE* && "$actions" == *CLOSE* ]] || fail "the main window cannot be minimized or closed: $actions"
screenshot main-window
pass "main window: client area $(described "$(layout_of Form1)"); minimize and close, no maximize"

# --- The tab order, Get Key with "fox", Enter in the main box, encoding ------
activate "$main"
type_text fox        # the caret starts in the file name box
key Tab space        # "Get Key" loads fox.txt into the key box
key Tab Tab          # "Get Clipboard", then the main text box
type_text "Meet me at the station"
key Return
type_text "at noon."
key Tab space        # "Encrypt / Encode"
wait_window message >/dev/null || fail "no notice after encoding"
screenshot notice
key Return
wait_gone message || fail "the notice did not close with Enter"
screenshot main-window-code "$main"
printf 'Meet me at the station\r\nat noon.' >"$work/expected.txt"
decode_clipboard "$work/keys/fox.txt" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the typed message, encoded with fox.txt"
[[ "$(clipboard_types)" != *x-kde-passwordManagerHint* ]] || fail "a code text is marked secret"
clipboard_of_type "text/plain;charset=utf-8" | cmp -s - "$work/code.txt" ||
  fail "the code text is not on the clipboard as text/plain;charset=utf-8"
pass "Tab from the file name box reaches Get Key, Get Clipboard, the main box, Encrypt / Encode"
pass "Get Key with \"fox\", Enter in the main box, encode: vlmax-cli decodes the clipboard to the message"

# --- Exit, then Cancel ----------------------------------------------------------
printf 'Set by another program' >"$work/other.txt"
clipboard_from_file "$work/other.txt"
key Tab Tab space    # the key box, "Exit" (the option buttons are one stop)
wait_window message >/dev/null || fail "\"Exit\" asked nothing"
screenshot exit-question
key Escape
wait_gone message || fail "the exit question did not close with Escape"
program_running || fail "the program ended on Cancel"
clipboard_is_file "$work/other.txt" || fail "Cancel changed the clipboard: $(clipboard_text)"
pass "Tab reaches Exit; Exit then Cancel: the program stays, the clipboard keeps another program's text"

# --- The instruction pages ------------------------------------------------------
key Tab space        # "View Instructions"
page=$(wait_window Form2) || fail "\"View Instructions\" opened no page"
expect_client "$page" Form2 "the first page"
screenshot instructions-1 "$page"
key Tab space        # the focus is on "Close"; Tab goes to "Next"
page=$(wait_window Form3) || fail "\"Next\" opened no second page"
wait_gone Form2 || fail "the first page stayed after \"Next\""
expect_client "$page" Form3 "the second page"
screenshot instructions-2 "$page"
key Tab space        # "Back"
wait_window Form2 >/dev/null || fail "\"Back\" opened no first page"
wait_gone Form3 || fail "the second page stayed after \"Back\""
key space            # "Close", where the new page has its focus
wait_gone Form2 || fail "\"Close\" left the first page open"
pass "View Instructions, Next, Back, Close through the keyboard; each new page has its focus on Close"

# The tab order closes the circle: from "View Instructions" back to the file
# name box. A name with no key file behind it makes "Get Key" complain.
activate "$main"
key Tab
type_text x          # Tab selected the name "fox": it is "x" now
click_control Form1 Command4 "$main"
wait_window message >/dev/null || fail "\"Get Key\" with foxx.txt missing showed nothing"
screenshot key-file-missing
key Return
wait_gone message || fail "the message did not close"
pass "Tab from View Instructions returns to the file name box"

# --- A typed key and a typed message with letters beyond ASCII -------------------
printf 'Grüße aus Köln, 5 €!' >"$work/expected.txt"
printf 'my key' >"$work/typed.key"
click_control Form1 Text2 "$main"
key ctrl+a
type_text "my key"
click_control Form1 Text1 "$main"
key ctrl+a
type_text "Grüße aus Köln, 5 €!"
click_control Form1 Option1 "$main"
wait_window message >/dev/null || fail "no notice after encoding"
key Return
wait_gone message || fail "the notice did not close"
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the typed message, encoded with the typed key"
pass "typed key and message with ü, ß, ö and €: vlmax-cli decodes the clipboard to the message"

# --- Get Clipboard with a code text from vlmax-cli, then decode ----------------
check_decode_from_cli "$work/typed.key" $'The plain text\r\nof two lines'

# --- A wrong key ---------------------------------------------------------------------
check_wrong_key decode-error

# --- A key file with Unix line ends: the same key in the window and in the tool -------
# Its line feeds and its last line break are part of the key, byte for byte.
printf 'first line\nsecond line \xe9\n' >"$work/keys/unix.txt"
printf 'Encoded with a key file written on Linux' >"$work/expected.txt"
click_control Form1 Text3 "$main"
key ctrl+a
type_text unix
click_control Form1 Command4 "$main"
click_control Form1 Text1 "$main"
key ctrl+a
type_text "Encoded with a key file written on Linux"
click_control Form1 Option1 "$main"
wait_window message >/dev/null || fail "no notice after encoding with unix.txt"
key Return
wait_gone message || fail "the notice did not close"
decode_clipboard "$work/keys/unix.txt" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the message encoded with the key file unix.txt"
pass "Get Key with a key file with Unix line ends: vlmax-cli decodes with the same file"

# --- Exit, then OK ---------------------------------------------------------------------
check_exit_ok

# --- Closing the main window through its frame ----------------------------------------
clipboard_from_file "$work/other.txt"
start_vlmax
activate "$main"
key alt+F4
wait_program_exit 15
((exit_status == 0)) || fail "the program ended with status $exit_status when its window was closed"
clipboard_is_file "$work/other.txt" || fail "closing the window changed the clipboard"
pass "closing the main window through its frame ends the program without a question; the clipboard stays"

# --- A page outlives the main window ------------------------------------------------------
start_vlmax
click_control Form1 Command3 "$main"
page=$(wait_window Form2) || fail "\"View Instructions\" opened no page"
activate "$main"
key alt+F4
wait_gone Form1 || fail "the main window did not close"
program_running || fail "the program ended while a page was open"
click_control Form2 Command2 "$page"  # "Next"
page=$(wait_window Form3) || fail "\"Next\" did not work without the main window"
click_control Form3 Command1 "$page"  # "Close"
wait_program_exit 15
((exit_status == 0)) || fail "the program ended with status $exit_status when its last page closed"
pass "with the main window closed the pages work on; closing the last one ends the program"

log "all X11 tests passed in $(elapsed) s; screenshots in $shots"
