#!/usr/bin/env bash
# The Windows program: cross-builds VLMax.exe and its tests with mingw-w64 and
# runs them under Wine, in an X server and a Wine prefix of their own:
#   1. the unit tests and the tests on real windows, through CTest;
#   2. VLMax.exe clicked with xdotool where the layouts put its controls, its
#      code text read with xclip and decoded by the Linux vlmax-cli, and a
#      code text made by vlmax-cli decoded by VLMax.exe; Exit, and closing
#      through the frame.
# Screenshots land in build-windows/screenshots/. The Linux vlmax-cli and
# vlmax-layout are brought up to date in $BUILD_DIR (default build/).
# Usage: scripts/test-windows.sh   (needs no display; nothing in the home folder)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
host=$root/${BUILD_DIR:-build}
shots=$build/screenshots
jobs=$(($(nproc) < 4 ? $(nproc) : 4))

# shellcheck source=tests/x11/lib.sh
source tests/x11/lib.sh
harness_init windows

need x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump wine wineboot wineserver \
  Xvfb xauth xdpyinfo xdotool xclip xwininfo xprop import cmake ninja

# --- Build -----------------------------------------------------------------

log "building VLMax.exe and the tests"
cmake --preset windows >/dev/null
cmake --build --preset windows
exe=$build/VLMax.exe
[[ -f $exe ]] || fail "no $exe"

# One file that needs nothing but Windows itself.
system_dlls='^(kernel32|user32|gdi32|comctl32|normaliz|msvcrt|advapi32|shell32|ole32|uxtheme)\.dll$'
while read -r dll; do
  [[ ${dll,,} =~ $system_dlls ]] || fail "VLMax.exe needs $dll, which is not part of Windows"
done < <(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
log "VLMax.exe imports only system DLLs: $(x86_64-w64-mingw32-objdump -p "$exe" |
  awk '/DLL Name:/ { printf "%s ", $3 }')"

# The Linux command-line program, to check code texts against, and the
# geometry of the windows, to click at.
log "bringing vlmax-cli and vlmax-layout for Linux up to date in $host"
BUILD_DIR=$host BUILD_TARGETS="vlmax-cli vlmax-layout" scripts/build.sh -DVLMAX_TESTS=ON
cli=$host/vlmax-cli
load_layouts "$host/vlmax-layout"

# --- X server and Wine prefix ----------------------------------------------

export WINEPREFIX=$build/wine-prefix
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer; no menu entries in the home folder.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

start_xvfb
log "X server on $DISPLAY"
# Ends every Windows program of the prefix, while the X server still runs.
at_exit 'wineserver -k 2>/dev/null'

log "making a fresh Wine prefix in $WINEPREFIX"
rm -rf "$WINEPREFIX"
# Made without a display, so that it opens no windows.
timeout 180 env -u DISPLAY wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the Wine prefix"
# Windows not handed to a window manager: without this each closing window
# costs two seconds under Xvfb. Wine draws the frames itself.
timeout 60 env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
  fail "cannot tell Wine to draw its windows' frames itself"
timeout 60 wineserver -w || fail "the Wine prefix did not settle"
log "prefix ready after $(elapsed) s"

# One Wine session for everything that follows, with its desktop up before
# the tests start their programs side by side. The keeper also holds Wine's
# clipboard once a program has ended, as Windows itself does.
wineserver -p
(cd "$build" && exec wine clipboard_keeper.exe 900) &
track $!
timeout 30 wine cmd /c exit >/dev/null 2>&1 || fail "Wine does not run programs"

# --- Unit tests and the tests on real windows ------------------------------

log "unit tests and tests on real windows (CTest, under Wine)"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 120
log "CTest done after $(elapsed) s"

# --- VLMax.exe end to end ---------------------------------------------------

# The code texts of the checks stay here after the run.
kept=$build/end-to-end
rm -rf "$kept" "$shots"
mkdir -p "$kept" "$shots"

# Wine puts the client areas where the layouts say (the tests above check
# that), so the controls are clicked at the layout's place on the screen.
# Windows by their exact titles: the program's windows and its message box.
windows_named() { count_windows "^$1\$"; }
window_ids() { windows_titled "^$1\$" | sort | tr '\n' ' '; }
# Answers the program's message box with Enter (OK is its default button).
answer_notice() {
  wait_windows '^VelmiraMax$' 1
  [[ -n ${1:-} ]] && screenshot "$1"
  key Return
  wait_windows '^VelmiraMax$' 0
}
# The clipboard as Windows programs see it, into wine_text (line breaks CR LF,
# as Wine hands them over). Status 1 when it holds no text, 2 when Wine did
# not answer within 10 s (now and then Wine's clipboard stalls as an X
# program takes it over; the callers' deadlines ask again). Wine takes over
# what an X program sets, and hands on to X what a Windows program sets, each
# in its own time, so both sides are waited for.
wine_text=
read_wine_clipboard() {
  local text status=0
  wine_text=
  # The dot keeps line breaks at the end of the text.
  text=$(cd "$build" && timeout 10 wine clipboard_keeper.exe --print && printf .) || status=$?
  ((status != 124)) || return 2
  ((status <= 1)) || fail "cannot read the clipboard under Wine"
  ((status == 1)) || wine_text=${text%.}
  return "$status"
}
wine_clipboard_shown() {
  local status=0
  read_wine_clipboard || status=$?
  case $status in
    0) printf "'%s'" "$wine_text" ;;
    1) echo "no text" ;;
    *) echo "nothing within 10 s" ;;
  esac
}
# Sets the clipboard from X, as another program does, and returns once the
# Windows programs read the text.
set_clipboard() { # text
  clipboard_set "$1"
  local expected=${1//$'\n'/$'\r\n'} end=$((SECONDS + 20))
  until read_wine_clipboard && [[ $wine_text == "$expected" ]]; do
    ((SECONDS < end)) || fail "Windows programs read $(wine_clipboard_shown) from the clipboard," \
      "not the text set from X: '$1'"
    sleep "$poll_interval"
  done
}
# The code text that VLMax.exe has put on the clipboard, once X programs read
# the same.
code_text() { # -> the code text, LF line breaks
  local end=$((SECONDS + 20))
  until read_wine_clipboard && [[ $wine_text == "VLMax "* &&
    $(clipboard_text) == "${wine_text//$'\r\n'/$'\n'}" ]]; do
    ((SECONDS < end)) || fail "no code text on the clipboard after encoding:" \
      "Windows programs read $(wine_clipboard_shown), X programs '$(clipboard_text)'"
    sleep "$poll_interval"
  done
  printf '%s' "${wine_text//$'\r\n'/$'\n'}"
}
start_vlmax() {
  start_program "$build" wine VLMax.exe
  wait_windows '^Velmira Max$' 1 30
}
key_file=$root/resources/fox.txt

log "end to end: a message from the clipboard, the key from fox.txt, encoded by VLMax.exe"
# Text with accents comes in through the clipboard: xdotool types accented
# capitals in lower case. Line breaks are LF on the X side, CR LF in Windows.
message=$'Grüße aus Köln, 100 € für Ærø!\nZweite Zeile: "VLMax" ¿?'
start_vlmax
screenshot main-window
set_clipboard "$message"
click_control Form1 Command2
click_control Form1 Text3
type_text fox
click_control Form1 Command4
click_control Form1 Option1
answer_notice encoded
code=$(code_text)
printf '%s' "$code" >"$kept/code-from-vlmax.txt"
"$cli" --key-file "$key_file" decode <"$kept/code-from-vlmax.txt" >"$kept/decoded-by-cli.txt" ||
  fail "vlmax-cli cannot decode the code text of VLMax.exe"
[[ $(tr -d '\r' <"$kept/decoded-by-cli.txt") == "$message" ]] ||
  fail "vlmax-cli decodes the code text of VLMax.exe into '$(cat "$kept/decoded-by-cli.txt")'"
log "vlmax-cli decodes the code text of VLMax.exe"

log "end to end: a code text made by vlmax-cli, decoded by VLMax.exe"
reply=$'Danke! Bis Montag – café at 10\nÇa va? ½ ¼ ¾'
printf '%s' "$reply" | "$cli" --key-file "$key_file" encode >"$kept/code-from-cli.txt"
set_clipboard "$(cat "$kept/code-from-cli.txt")"
click_control Form1 Command2
click_control Form1 Option2
answer_notice decoded
wait_clipboard "$reply"
log "VLMax.exe decodes the code text of vlmax-cli"

log "end to end: the instruction pages"
click_control Form1 Command3
wait_windows '^Velmira Max$' 2
screenshot instructions-1
first_page=$(window_ids "Velmira Max")
page_turned() { [[ $(windows_named "Velmira Max") -eq 2 && $(window_ids "Velmira Max") != "$first_page" ]]; }
click_control Form2 Command2  # "Next"
wait_until 20 page_turned || fail "Next did not turn the page"
screenshot instructions-2
click_control Form3 Command1  # "Close"
wait_windows '^Velmira Max$' 1

log "end to end: Exit and OK empties the clipboard and ends with status 0"
click_control Form1 Command1
answer_notice exit-question
wait_program_exit
((exit_status == 0)) || fail "VLMax.exe ended with status $exit_status after Exit"
wait_clipboard ""
wine_status=0
read_wine_clipboard || wine_status=$?
((wine_status == 1)) || fail "after Exit, Windows programs read $(wine_clipboard_shown) from the clipboard, not no text"

log "end to end: closing through the frame asks nothing and leaves the code text"
start_vlmax
click_control Form1 Text1
type_text "Hello"
click_control Form1 Text3
type_text fox
click_control Form1 Command4
click_control Form1 Option1
answer_notice
code=$(code_text)
key alt+F4
wait_program_exit
((exit_status == 0)) || fail "VLMax.exe ended with status $exit_status after closing through the frame"
if ! read_wine_clipboard || [[ $wine_text != "${code//$'\n'/$'\r\n'}" || $(clipboard_text) != "$code" ]]; then
  fail "the code text left the clipboard with the program"
fi
[[ $(printf '%s' "$code" | "$cli" --key-file "$key_file" decode) == "Hello" ]] ||
  fail "the code text of a typed message does not decode"

log "all Windows tests passed in $(elapsed) s; screenshots in $shots"
