#!/usr/bin/env bash
# Velmira Max in a real X server with a window manager, used through the mouse
# and the keyboard, the clipboard shared with other programs (xclip), code
# texts checked with vlmax-cli. Clicks go where the layouts put the controls.
# Usage: tests/x11/run.sh BUILD_FOLDER   (scripts/test-x11.sh passes build/)
set -euo pipefail

# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/lib.sh"
harness_init x11
use_build "${1:?usage: run.sh BUILD_FOLDER}" screenshots x11_clipboard_tool portal_settings_stub
clipboard_tool=$build/x11_clipboard_tool
portal_stub=$build/portal_settings_stub

need Xvfb xauth xdpyinfo xfwm4 dbus-daemon xfce4-clipman trayer xdotool xmodmap xclip xwininfo xprop import cmp \
  mkfifo timeout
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

# The program logs how it hands the clipboard over to a manager as its last
# window closes (when it asked, each request the manager made of it, the
# manager's answer); the clipboard manager steps show the answer's times.
export QT_LOGGING_RULES="vlmax.clipboard.debug=true"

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
# Without a desktop portal: the theme's own colours (light).
expect_readable "$main" "the main window's Label1" Form1 Label1
light_main=$seen_background
pass "main window: client area $(described "$(layout_of Form1)"); minimize and close, no maximize"

# xfwm4 offers every window full screen (Alt+F11), whatever the window asks
# for: a window that cannot be maximized goes back at once.
activate "$main"
xprop -spy -id "$main" _NET_WM_STATE >"$work/main-states.txt" 2>&1 &
spy=$!
track "$spy"
wait_until 10 test -s "$work/main-states.txt" || fail "xprop -spy printed nothing"
key_to "$main" alt+F11
wait_until 10 grep -q FULLSCREEN "$work/main-states.txt" ||
  fail "xfwm4 did not make the main window full screen on Alt+F11, so there was nothing to refuse"
wait_until 10 not_full_screen "$main" || fail "the main window stayed full screen after Alt+F11"
wait_until 10 at_place "$main" Form1 ||
  fail "after Alt+F11 the main window's client area is $(described "$(window_geometry "$main")"), not $(described "$(layout_of Form1)")"
stop_process "$spy"
pass "Alt+F11, xfwm4's full screen: the main window goes back to $(described "$(layout_of Form1)") at once"

# --- The tab order, Get Key with "fox", Enter in the main box, encoding ------
activate "$main"
key_to "$main" Return  # the caret starts in the empty file name box: no button is pressed
stays_absent message 2 || fail "Enter in the file name box pressed a button"
type_to "$main" fox
key_to "$main" Tab Return  # Enter on "Get Key" loads fox.txt into the key box
key_to "$main" Tab Tab     # "Get Clipboard", then the main text box
type_to "$main" "Meet me at the station"
key_to "$main" Return
type_to "$main" "at noon."
key_to "$main" Tab space   # "Encrypt / Encode"
answer_notice Return notice
screenshot main-window-code "$main"
printf 'Meet me at the station\r\nat noon.' >"$work/expected.txt"
decode_clipboard "$work/keys/fox.txt" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the typed message, encoded with fox.txt"
! clipboard_offers x-kde-passwordManagerHint || fail "a code text is marked secret"
clipboard_of_type "text/plain;charset=utf-8" | cmp -s - "$work/code.txt" ||
  fail "the code text is not on the clipboard as text/plain;charset=utf-8"
pass "Enter in the file name box presses nothing; Enter on Get Key presses it"
pass "Tab from the file name box reaches Get Key, Get Clipboard, the main box, Encrypt / Encode"
pass "Get Key with \"fox\", Enter in the main box, encode: vlmax-cli decodes the clipboard to the message"

# --- Exit, then Cancel ----------------------------------------------------------
printf 'Set by another program' >"$work/other.txt"
clipboard_from_file "$work/other.txt"
key_to "$main" Tab Tab space  # the key box, "Exit" (the option buttons are one stop)
answer_notice Escape exit-question
program_running || fail "the program ended on Cancel"
clipboard_is_file "$work/other.txt" || fail "Cancel changed the clipboard: $(clipboard_text)"
pass "Tab reaches Exit; Exit then Cancel: the program stays, the clipboard keeps another program's text"

# --- The instruction pages ------------------------------------------------------
key_to "$main" Tab space  # "View Instructions"
page=$(wait_window Form2) || fail "\"View Instructions\" opened no page"
expect_client "$page" Form2 "the first page"
# Motif hints: the functions and decorations fields are set (0x3); moving
# and resizing (0x6); a border, resize handles and a title (0xe): no window
# menu or icon, no buttons.
hints=$(xprop -id "$page" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
[[ "$hints" == "0x3, 0x6, 0xe, 0x0, 0x0" ]] ||
  fail "the first page's _MOTIF_WM_HINTS are '$hints', not a title bar alone (0x3, 0x6, 0xe, 0x0, 0x0)"
actions=$(xprop -id "$page" _NET_WM_ALLOWED_ACTIONS)
[[ "$actions" != *MINIMIZE* && "$actions" != *MAXIMIZE* ]] ||
  fail "the first page can be minimized or maximized: $actions"
expect_readable "$page" "the first page's Label4" Form2 Label4
[[ "$seen_background" == "#FFFFFF" ]] || fail "the first page is $seen_background, not white"
screenshot instructions-1 "$page"
key_to "$page" Escape  # a page is a window, not a dialog: Escape closes nothing
! wait_gone Form2 2 || fail "Escape closed the first page"
key_to "$page" Tab space  # the focus is on "Close"; Tab goes to "Next"
page=$(wait_window Form3) || fail "\"Next\" opened no second page"
wait_gone Form2 || fail "the first page stayed after \"Next\""
expect_client "$page" Form3 "the second page"
expect_readable "$page" "the second page's Label6" Form3 Label6
screenshot instructions-2 "$page"
key_to "$page" Tab space  # "Back"
page=$(wait_window Form2) || fail "\"Back\" opened no first page"
wait_gone Form3 || fail "the second page stayed after \"Back\""
key_to "$page" Return  # "Close", where the new page has its focus
wait_gone Form2 || fail "\"Close\" left the first page open"
pass "View Instructions, Next, Back, Close through the keyboard; each new page has its focus on Close"
pass "the pages: a title bar alone in the Motif hints, white, readable; Escape closes nothing, Enter presses Close"

# The tab order closes the circle: from "View Instructions" back to the file
# name box. A name with no key file behind it makes "Get Key" complain.
activate "$main"
key_to "$main" Tab
type_to "$main" x    # Tab selected the name "fox": it is "x" now
click_control Form1 Command4 "$main"
answer_notice Return key-file-missing
pass "Tab from View Instructions returns to the file name box"

# --- A typed key and a typed message with letters beyond ASCII -------------------
printf 'Grüße aus Köln, 5 €!' >"$work/expected.txt"
printf 'my key' >"$work/typed.key"
click_control Form1 Text2 "$main"
key_to "$main" ctrl+a
type_to "$main" "my key"
click_control Form1 Text1 "$main"
key_to "$main" ctrl+a
type_to "$main" "Grüße aus Köln, 5 €!"
click_control Form1 Option1 "$main"
answer_notice
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the typed message, encoded with the typed key"
pass "typed key and message with ü, ß, ö and €: vlmax-cli decodes the clipboard to the message"

# --- Get Clipboard with a code text from vlmax-cli, then decode ----------------
check_decode_from_cli "$work/typed.key" $'The plain text\r\nof two lines'

# --- Get Clipboard while the clipboard's owner does not answer -------------------
# Its owner hangs: the program gives up after a short wait and says the
# clipboard is busy; the main text box keeps its message.
printf 'Kept while the clipboard hangs' >"$work/expected.txt"
click_control Form1 Text1 "$main"
key_to "$main" ctrl+a
type_to "$main" "Kept while the clipboard hangs"
coproc silent { exec "$clipboard_tool" silent; }
silent_pid=$silent_PID
track "$silent_pid"
read -r -t "$(limit 10)" -u "${silent[0]}" owner_line && [[ $owner_line == owner ]] ||
  fail "the silent clipboard owner did not take the clipboard"
click_control Form1 Command2 "$main"
# Qt alone waits ten seconds; the program's own limit is two.
wait_window message 5 >/dev/null ||
  fail "Get Clipboard with a clipboard that does not answer showed no notice in $(limit 5) s"
answer_notice Return clipboard-not-answering
stop_process "$silent_pid"
click_control Form1 Option1 "$main"
answer_notice
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the main text after Get Clipboard from a hung owner"
pass "Get Clipboard while the clipboard's owner never answers: a notice within 5 s, the main text box keeps its text"

# A clipboard that answers with no text (a picture only) is an empty one.
printf '\x89PNG\r\n' >"$work/picture.png"
xclip -quiet -selection clipboard -t image/png -i "$work/picture.png" >/dev/null 2>&1 &
track $!
wait_until 10 clipboard_offers image/png || fail "xclip did not take the clipboard with a picture"
click_control Form1 Command2 "$main"
wait_window message >/dev/null || fail "Get Clipboard with a picture on the clipboard showed no notice"
answer_notice Return clipboard-without-text
click_control Form1 Option1 "$main"
wait_window message >/dev/null || fail "encoding after Get Clipboard from a picture showed no notice"
answer_notice
clipboard_offers image/png ||
  fail "the main text box was not emptied by Get Clipboard from a clipboard without text: encoding replaced the picture"
pass "Get Clipboard from a clipboard with a picture only: the main text box is emptied, nothing to encode"

# --- A wrong key ---------------------------------------------------------------------
check_wrong_key decode-error

# --- A key file with Unix line ends: the same key in the window and in the tool -------
# Its line feeds and its last line break are part of the key, byte for byte.
printf 'first line\nsecond line \xe9\n' >"$work/keys/unix.txt"
printf 'Encoded with a key file written on Linux' >"$work/expected.txt"
click_control Form1 Text3 "$main"
key_to "$main" ctrl+a
type_to "$main" unix
click_control Form1 Command4 "$main"
# An edit in the key box that changes nothing in the end leaves the file's
# line feeds as they are.
click_control Form1 Text2 "$main"
key_to "$main" ctrl+End
type_to "$main" x
key_to "$main" BackSpace
click_control Form1 Text1 "$main"
key_to "$main" ctrl+a
type_to "$main" "Encoded with a key file written on Linux"
click_control Form1 Option1 "$main"
wait_window message >/dev/null || fail "no notice after encoding with unix.txt"
answer_notice
decode_clipboard "$work/keys/unix.txt" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the message encoded with the key file unix.txt"
# (vlmax-cli ends its code text with a line feed, as a line of a terminal.)
printf '%s' "$("$cli" encode --key-file "$work/keys/unix.txt" <"$work/expected.txt")" >"$work/code-cli.txt"
expect_same "$work/code.txt" "$work/code-cli.txt" "the code text with unix.txt, x typed and deleted in the key box"
pass "Get Key with a key file with Unix line ends, x typed and deleted in the key box: the code text is vlmax-cli's with the same file"

# --- Key files that are no files: a notice at once, and the window goes on ----------
mkfifo "$work/keys/fifo.txt"
ln -s /dev/zero "$work/keys/zero.txt"
for name in fifo zero; do
  click_control Form1 Text3 "$main"
  key_to "$main" ctrl+a
  type_to "$main" "$name"
  click_control Form1 Command4 "$main"
  wait_window message 5 >/dev/null || fail "Get Key with $name.txt showed no notice within $(limit 5) s"
  answer_notice Return "key-file-$name"
done
pass "Get Key with a named pipe, or a link to /dev/zero: a notice at once, the window goes on"

# No core dump may hold a key or a message, unless the build is one for debugging.
if ! grep -Eq '^(CMAKE_BUILD_TYPE:STRING=Debug|VLMAX_CORE_DUMPS:BOOL=ON)$' "$build/CMakeCache.txt" 2>/dev/null; then
  grep -Eq '^Max core file size +0 +0 ' "/proc/$program_pid/limits" ||
    fail "vlmax allows core dumps: $(grep 'core file' "/proc/$program_pid/limits")"
  pass "vlmax runs with core dumps off"
fi

# --- Exit, then OK ---------------------------------------------------------------------
check_exit_ok

# --- Closing the main window through its frame ----------------------------------------
clipboard_from_file "$work/other.txt"
start_vlmax
activate "$main"
key_to "$main" alt+F4
wait_program_exit 15
((exit_status == 0)) || fail "the program ended with status $exit_status when its window was closed"
clipboard_is_file "$work/other.txt" || fail "closing the window changed the clipboard"
pass "closing the main window through its frame ends the program without a question; the clipboard stays"

# --- The code text outlives the program closed through its frame -------------------
# Without a clipboard manager the program runs on with no window until
# another program takes the clipboard over; then it ends.
encode_then_close() {
  start_vlmax
  activate "$main"
  click_control Form1 Text2 "$main"
  type_to "$main" "my key"
  click_control Form1 Text1 "$main"
  type_to "$main" "Left on the clipboard"
  click_control Form1 Option1 "$main"
  answer_notice
  clipboard_to "$work/code-before.txt"
  activate "$main"
  key_to "$main" alt+F4
  wait_gone Form1 || fail "the main window did not close"
}
# hand_over_log FROM: what the program said of its clipboard after its
# window closed, after line FROM of its log, but for each request served.
log_lines() { wc -l <"$work/program.log"; }
hand_over_log() {
  tail -n "+$(($1 + 1))" "$work/program.log" | grep -F 'vlmax.clipboard:' | grep -vF ', served at +' |
    sed 's/^/    /' || true
}
printf 'Left on the clipboard' >"$work/expected.txt"
encode_then_close
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the clipboard after the window has closed"
program_running || fail "the program ended with its window, and its code text with it"
clipboard_from_file "$work/other.txt"
wait_program_exit 15
((exit_status == 0)) || fail "the program ended with status $exit_status once the clipboard was replaced"
pass "no clipboard manager: the code text stays on the clipboard after the window has closed; the program ends once another program replaces it"

# With a clipboard manager the manager keeps the text and the program ends
# at once. xfce4-clipman needs a tray for its icon (trayer), or it leaves.
trayer >"$work/trayer.log" 2>&1 &
track $!
xfce4-clipman >"$work/clipman.log" 2>&1 &
clipman_pid=$!
track "$clipman_pid"
wait_until 20 "$clipboard_tool" manager ||
  fail "xfce4-clipman took no CLIPBOARD_MANAGER:"$'\n'"$(log_tail "$work/clipman.log")"
# It takes that selection before it watches the clipboard: a code text put
# there in between goes unnoticed by it, which a busy machine makes likely.
# It is at work once it asks a new owner of the clipboard for its content.
xclip -verbose -selection clipboard -i "$work/other.txt" >"$work/watched.log" 2>&1 &
track $!
wait_until 30 grep -q "selection request number 2" "$work/watched.log" ||
  fail "xfce4-clipman never asked for the clipboard's content:"$'\n'"$(log_tail "$work/clipman.log")"
from=$(log_lines)
encode_then_close
manager_end="the program ends with its window and the manager keeps the code text"
if ! wait_until 30 program_ended; then
  # On a busy machine xfce4-clipman may fail to copy a new clipboard (its
  # log then says that GTK got no targets) and so neither take it over nor
  # answer. The program then does what it does without a manager: it keeps
  # the code text until another program takes the clipboard. Anything else
  # is the program's fault.
  hand_over=$(hand_over_log "$from")
  [[ $hand_over == *"no answer yet from the clipboard manager, after 0 requests"* ]] ||
    fail "the program did not end with xfce4-clipman running ($(alive_child "$clipman_pid" && echo alive || echo gone)):"$'\n'"$hand_over"$'\n'"$(log_tail "$work/clipman.log")"
  decode_clipboard "$work/typed.key" "$work/plain.txt"
  expect_same "$work/plain.txt" "$work/expected.txt" "the clipboard that xfce4-clipman left to the program"
  clipboard_from_file "$work/other.txt"
  manager_end="xfce4-clipman never asked for the code text (it said: $(grep -m 1 -o 'Gtk-CRITICAL.*' "$work/clipman.log" || echo nothing)), so the program kept it and ended once another program took the clipboard"
fi
wait_program_exit 15
log "the hand-over to xfce4-clipman:"$'\n'"$(hand_over_log "$from")"
((exit_status == 0)) || fail "the program ended with status $exit_status with a clipboard manager"
if [[ $manager_end == "the program ends"* ]]; then
  decode_clipboard "$work/typed.key" "$work/plain.txt"
  expect_same "$work/plain.txt" "$work/expected.txt" "the clipboard kept by xfce4-clipman"
fi
pass "with xfce4-clipman: $manager_end"

# A manager that is slow to answer: stopped while the program hands the
# clipboard over, continued after. Whether its answer comes in time or not,
# the code text stays on the clipboard: kept by the manager once the program
# has ended, or by the program, which runs on until another program takes
# the clipboard over.
kill -STOP "$clipman_pid"
from=$(log_lines)
encode_then_close
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the clipboard while xfce4-clipman is stopped"
kill -CONT "$clipman_pid"
wait_until 30 program_ended || true
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the clipboard once xfce4-clipman goes on"
if program_running; then
  clipboard_from_file "$work/other.txt"
  slow_end="the program kept the clipboard and ended once another program took it"
else
  slow_end="the manager went on in time (it answered or took the clipboard over) and the program ended"
fi
wait_program_exit 30
log "the hand-over to a stopped xfce4-clipman:"$'\n'"$(hand_over_log "$from")"
((exit_status == 0)) || fail "the program ended with status $exit_status with a slow clipboard manager"
pass "a clipboard manager stopped during the hand-over: the code text stays on the clipboard; $slow_end"
stop_process "$clipman_pid"

# A manager that refuses to take the text: the program keeps it, as with no
# manager at all.
coproc refusing { exec "$clipboard_tool" refusing-manager; }
refusing_pid=$refusing_PID
track "$refusing_pid"
read -r -t "$(limit 10)" -u "${refusing[0]}" owner_line && [[ $owner_line == manager ]] ||
  fail "the refusing clipboard manager did not take CLIPBOARD_MANAGER"
encode_then_close
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the clipboard after a manager refused it"
program_running || fail "the program ended although the clipboard manager refused the code text"
clipboard_from_file "$work/other.txt"
wait_program_exit 30
((exit_status == 0)) || fail "the program ended with status $exit_status after the refusal"
stop_process "$refusing_pid"
pass "a clipboard manager that refuses: the program keeps the code text until another program takes the clipboard"

# A manager that answers only after the program has stopped waiting for it
# (ten seconds without a word): the program keeps the code text meanwhile,
# and the late answer that the manager has saved it still ends the program.
coproc late { exec "$clipboard_tool" late-manager; }
late_pid=$late_PID
track "$late_pid"
read -r -t "$(limit 10)" -u "${late[0]}" owner_line && [[ $owner_line == manager ]] ||
  fail "the late clipboard manager did not take CLIPBOARD_MANAGER"
stopped_waiting() { tail -n "+$(($1 + 1))" "$work/program.log" | grep -qF 'no answer yet from the clipboard manager'; }
from=$(log_lines)
encode_then_close
wait_until 30 stopped_waiting "$from" ||
  fail "the program did not stop waiting for a clipboard manager that said nothing"
program_running || fail "the program ended before the clipboard manager answered, and its code text with it"
decode_clipboard "$work/typed.key" "$work/plain.txt"
expect_same "$work/plain.txt" "$work/expected.txt" "the clipboard while the manager has not answered"
echo answer >&"${late[1]}"
wait_program_exit 15
log "the hand-over to a manager that answers late:"$'\n'"$(hand_over_log "$from")"
((exit_status == 0)) || fail "the program ended with status $exit_status after the manager's late answer"
stop_process "$late_pid"
pass "a clipboard manager that answers after the program has stopped waiting: the program keeps the code text until then, and ends on the answer"

# --- A page outlives the main window ------------------------------------------------------
start_vlmax
# First a notice with a short prompt: as wide as its title needs.
click_control Form1 Option1 "$main"   # with no key
notice=$(wait_window message) || fail "\"Encrypt / Encode\" without a key showed nothing"
read -r _ _ w _ < <(window_geometry "$notice")
((w >= 200)) || fail "the notice \"There is no Key\" is $w pixels wide, too narrow for its title"
screenshot notice-no-key "$notice"
key_to "$notice" Return
wait_gone message || fail "the notice did not close"
pass "\"There is no Key\" is $w pixels wide, room for its title \"VelmiraMax\""
click_control Form1 Command3 "$main"
page=$(wait_window Form2) || fail "\"View Instructions\" opened no page"
activate "$main"
key_to "$main" alt+F4
wait_gone Form1 || fail "the main window did not close"
program_running || fail "the program ended while a page was open"
click_control Form2 Command2 "$page"  # "Next"
page=$(wait_window Form3) || fail "\"Next\" did not work without the main window"
click_control Form3 Command1 "$page"  # "Close"
wait_program_exit 15
((exit_status == 0)) || fail "the program ended with status $exit_status when its last page closed"
pass "with the main window closed the pages work on; closing the last one ends the program"

# --- The pages in dark and high-contrast themes ------------------------------------------
# GTK's Adwaita dark through Qt's GTK 3 platform theme (qt6-gtk-platformtheme),
# Adwaita's dark style and its inverted high contrast (adwaita-qt6): white
# would leave their light text unreadable, so the pages take the theme's
# own colours.
themes=(
  "gtk3-adwaita-dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark"
  "adwaita-dark QT_STYLE_OVERRIDE=Adwaita-Dark"
  "adwaita-high-contrast-inverse QT_STYLE_OVERRIDE=Adwaita-HighContrastInverse"
)
for theme in "${themes[@]}"; do
  read -r name rest <<<"$theme"
  read -ra settings <<<"$rest"
  export "${settings[@]}"
  start_vlmax
  click_control Form1 Command3 "$main"
  page=$(wait_window Form2) || fail "\"View Instructions\" opened no page in $name"
  expect_readable "$page" "the first page's Label4 in $name" Form2 Label4
  [[ "$seen_background" != "#FFFFFF" ]] ||
    fail "the first page is white in $name (${settings[*]}): is the theme installed?"
  screenshot "instructions-1-$name" "$page"
  click_control Form2 Command2 "$page"  # "Next"
  page=$(wait_window Form3) || fail "\"Next\" opened no second page in $name"
  expect_readable "$page" "the second page's Label6 in $name" Form3 Label6
  screenshot "instructions-2-$name" "$page"
  click_control Form3 Command1 "$page"  # "Close"
  wait_gone Form3 || fail "\"Close\" left the second page open in $name"
  activate "$main"
  key_to "$main" alt+F4
  wait_program_exit 15
  unset "${settings[@]%%=*}"
  pass "$name: the pages take the theme's colours and their text is readable"
done

# --- The desktop's dark preference, from the desktop portal -------------------------------
# A portal on the test's own session bus (portal_settings_stub) whose
# org.freedesktop.appearance color-scheme is 1, prefer dark: the windows
# take the program's dark palette, their text readable, and follow a change
# while they are open. 0 (no preference), or a style the user forces, leaves
# them as they are without a portal.

# start_portal VALUE: the stub holds org.freedesktop.portal.Desktop; lines
# to ${portal[1]} change the value.
start_portal() {
  coproc portal { exec "$portal_stub" "$1"; }
  portal_pid=$portal_PID
  track "$portal_pid"
  read -r -t "$(limit 10)" -u "${portal[0]}" portal_line && [[ $portal_line == ready ]] ||
    fail "the portal stub did not take org.freedesktop.portal.Desktop"
}
# set_portal VALUE: the stub has sent SettingChanged with VALUE.
set_portal() {
  printf '%s\n' "$1" >&"${portal[1]}"
  read -r -t "$(limit 10)" -u "${portal[0]}" portal_line && [[ $portal_line == "changed $1" ]] ||
    fail "the portal stub did not send the value $1"
}
# The commonest colour behind a control of a window, as on the screen.
background_of() { # WINDOW FORM CONTROL
  local x y left top width height
  read -r x y _ < <(window_geometry "$1") || return 1
  read -r left top width height < <(layout_of "$2" "$3")
  import -window root -crop "${width}x${height}+$((x + left))+$((y + top))" +repage "$work/behind.png" ||
    return 1
  contrast_of "$work/behind.png" | cut -d' ' -f2
}
# dark "#RRGGBB": darker than middle grey.
dark() { (($((16#${1:1:2})) + $((16#${1:3:2})) + $((16#${1:5:2})) < 3 * 128)); }
dark_behind() { dark "$(background_of "$@")"; }
white_behind() { [[ $(background_of "$@") == "#FFFFFF" ]]; }

start_portal 1
start_vlmax
for label in Label1 Label2; do
  expect_readable "$main" "the main window's $label, the desktop preferring dark" Form1 "$label"
  dark "$seen_background" || fail "the main window is $seen_background with the desktop preferring dark"
done
screenshot main-window-portal-dark "$main"
click_control Form1 Command3 "$main"
page=$(wait_window Form2) || fail "\"View Instructions\" opened no page with the desktop preferring dark"
expect_readable "$page" "the first page's Label4, the desktop preferring dark" Form2 Label4
dark "$seen_background" || fail "the first page is $seen_background with the desktop preferring dark"
screenshot instructions-1-portal-dark "$page"
click_control Form2 Command2 "$page"  # "Next"
page=$(wait_window Form3) || fail "\"Next\" opened no second page with the desktop preferring dark"
expect_readable "$page" "the second page's Label6, the desktop preferring dark" Form3 Label6
dark "$seen_background" || fail "the second page is $seen_background with the desktop preferring dark"
screenshot instructions-2-portal-dark "$page"
# The desktop's preference changes while the page is open.
set_portal 0
wait_until 10 white_behind "$page" Form3 Label6 ||
  fail "the second page is $(background_of "$page" Form3 Label6), not white, once the desktop has no preference"
expect_readable "$page" "the second page's Label6, the desktop back to no preference" Form3 Label6
set_portal 1
wait_until 10 dark_behind "$page" Form3 Label6 || fail "the second page did not turn dark again"
expect_readable "$page" "the second page's Label6, dark again" Form3 Label6
click_control Form3 Command1 "$page"  # "Close"
wait_gone Form3 || fail "\"Close\" left the second page open"
# The page stood over it: the main window alone.
set_portal 0
wait_until 10 eval '[[ $(background_of "$main" Form1 Label1) == "$light_main" ]]' ||
  fail "the main window is $(background_of "$main" Form1 Label1), not $light_main, once the desktop has no preference"
expect_readable "$main" "the main window's Label1, the desktop back to no preference" Form1 Label1
activate "$main"
key_to "$main" alt+F4
wait_program_exit 15
stop_process "$portal_pid"
pass "the desktop preferring dark (portal color-scheme 1): the main window and the pages are dark and readable; 0 and 1 again while they are open are followed"

# No preference, or a style forced by the user: the windows as without a portal.
for setting in "0" "1 QT_STYLE_OVERRIDE=Fusion"; do
  read -r value rest <<<"$setting"
  read -ra forced <<<"$rest"
  start_portal "$value"
  ((${#forced[@]} == 0)) || export "${forced[@]}"
  start_vlmax
  expect_readable "$main" "the main window's Label1, color-scheme $setting" Form1 Label1
  [[ $seen_background == "$light_main" ]] ||
    fail "the main window is $seen_background with color-scheme $setting, not $light_main as without a portal"
  click_control Form1 Command3 "$main"
  page=$(wait_window Form2) || fail "\"View Instructions\" opened no page with color-scheme $setting"
  expect_readable "$page" "the first page's Label4, color-scheme $setting" Form2 Label4
  [[ $seen_background == "#FFFFFF" ]] || fail "the first page is $seen_background with color-scheme $setting, not white"
  click_control Form2 Command1 "$page"  # "Close"
  wait_gone Form2 || fail "\"Close\" left the first page open"
  activate "$main"
  key_to "$main" alt+F4
  wait_program_exit 15
  ((${#forced[@]} == 0)) || unset "${forced[@]%%=*}"
  stop_process "$portal_pid"
  pass "color-scheme $setting: the main window and the pages as without a portal"
done

# --- A larger font: tests/x11/font_sizes.sh (the windows grow with it) -------------------

log "all X11 tests passed in $(elapsed) s; screenshots in $shots"
