#!/usr/bin/env bash
# Get Clipboard against clipboard owners that answer carelessly or with
# intent (tests/x11/clipboard_tool.cpp, "offer"): an answer of the wrong type
# or unit size is no text, and after every format the owner named, the
# notice says there is nothing on the clipboard and the main text box keeps
# its text; broken UTF-8 is refused with its line and column and changes
# nothing; a text offered only as UTF-16 or only as Latin-1, or behind a list
# of formats that is no list, is read, and so is one offered only as TEXT or
# COMPOUND_TEXT, or as UTF-16 in big-endian order without a byte order mark;
# UTF-16 with a lone surrogate is refused. Each result is checked by encoding
# the main box and decoding the clipboard with vlmax-cli.
# Usage: tests/x11/clipboard_replies.sh BUILD_FOLDER
set -euo pipefail

# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
harness_init x11-clipboard-replies
use_build "${1:?usage: clipboard_replies.sh BUILD_FOLDER}" screenshots-clipboard-replies x11_clipboard_tool
need Xvfb xauth xdpyinfo xfwm4 dbus-daemon xdotool xclip xwininfo xprop import cmp

start_xvfb
start_session_bus
start_window_manager
start_program "$work/keys" "$vlmax"
main=$(wait_window Form1) || fail "the main window did not appear"
printf 'my key' >"$work/typed.key"
activate "$main"
click_control Form1 Text2 "$main"
type_to "$main" "my key"

# offer HOW: the hostile owner takes the clipboard.
offer() {
  coproc owner { exec "$build/x11_clipboard_tool" offer "$1"; }
  owner_pid=$owner_PID
  track "$owner_pid"
  local line
  read -r -t "$(limit 10)" -u "${owner[0]}" line && [[ $line == owner ]] || fail "the owner '$1' did not take the clipboard"
}

# main_box_then_encode EXPECTED WHAT: encodes the main box; the code text
# on the clipboard decodes to EXPECTED.
main_box_then_encode() {
  click_control Form1 Option1 "$main"
  wait_window message >/dev/null || fail "$2: no notice after encoding"
  answer_notice
  printf '%s' "$1" >"$work/expected.txt"
  decode_clipboard "$work/typed.key" "$work/plain.txt"
  expect_same "$work/plain.txt" "$work/expected.txt" "$2: the main text box"
}

# refused HOW WHAT: Get Clipboard shows a notice and the box keeps its text.
refused() {
  click_control Form1 Text1 "$main"
  key_to "$main" ctrl+a
  type_to "$main" "Kept in the box"
  offer "$1"
  click_control Form1 Command2 "$main"
  wait_window message >/dev/null || fail "$2: Get Clipboard showed no notice"
  notice=$(find_window message)
  screenshot "clipboard-$1" "$notice"
  key_to "$notice" Return
  wait_gone message || fail "$2: the notice did not close"
  stop_process "$owner_pid"
  main_box_then_encode "Kept in the box" "$2"
  pass "$2: a notice, the main text box keeps its text"
}

# read_as HOW TEXT WHAT: Get Clipboard puts TEXT into the box.
read_as() {
  offer "$1"
  click_control Form1 Command2 "$main"
  main_box_then_encode "$2" "$3"
  stop_process "$owner_pid"
  pass "$3: read as \"$2\""
}

refused wrong-type "UTF8_STRING answered as an INTEGER, STRING in 16-bit units"
refused wrong-type-bytes "UTF8_STRING answered in 8-bit units as image/png"
refused bad-utf8 "UTF8_STRING with a broken sequence at line 2, column 1"
read_as utf16 "Grüße €" "a text offered only as text/plain;charset=utf-16"
read_as latin1 "Grüße" "a text offered only as STRING (Latin-1)"
read_as bad-targets "listed badly" "a list of formats that is a STRING"
read_as text-string "Grüße" "a text offered only as TEXT, answered as a STRING"
read_as text-compound "Grüße Š" "a text offered only as TEXT, answered as a COMPOUND_TEXT"
read_as compound-text "Grüße Š" "a text offered only as COMPOUND_TEXT, with an ISO 8859-2 part"
read_as utf16-big "Grüße" "UTF-16 in big-endian order without a byte order mark"
refused utf16-lone "UTF-16 with a lone surrogate"
log "screenshots in $shots"
