#!/usr/bin/env bash
# The Windows program: cross-builds VLMax.exe and its tests with mingw-w64 and
# runs them under Wine, in an X server and a Wine prefix of their own:
#   1. the unit tests and the tests on real windows, through CTest;
#   2. VLMax.exe clicked with xdotool, its code text read with xclip and
#      decoded by the Linux vlmax-cli, and a code text made by vlmax-cli
#      decoded by VLMax.exe; Exit, and closing through the frame.
# Screenshots land in build-windows/screenshots/.
# Usage: scripts/test-windows.sh   (needs no display; nothing in the home folder)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
shots=$build/screenshots
jobs=$(($(nproc) < 4 ? $(nproc) : 4))

log() { printf '[windows] %s\n' "$*"; }
fail() {
  printf '[windows] FAILED: %s\n' "$*" >&2
  exit 1
}
started=$(date +%s.%N)
elapsed() { awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump wine wineboot wineserver \
  Xvfb xdotool xclip import cmake ninja; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
done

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

# The Linux command-line program, to check code texts against.
cli=$root/build/vlmax-cli
if [[ ! -x $cli ]]; then
  log "building vlmax-cli for Linux in build-win-host"
  cmake -S . -B build-win-host -G Ninja -DVLMAX_TESTS=OFF -DVLMAX_BENCH=OFF >/dev/null
  cmake --build build-win-host --target vlmax-cli -j "$jobs"
  cli=$root/build-win-host/vlmax-cli
fi

# --- X server and Wine prefix ----------------------------------------------

# shellcheck source=tests/windows/wine_session.sh
source "$root/tests/windows/wine_session.sh"
keeper_pid=
vlmax_pid=
cleanup() {
  set +e
  [[ -n $vlmax_pid ]] && kill "$vlmax_pid" 2>/dev/null
  [[ -n $keeper_pid ]] && kill "$keeper_pid" 2>/dev/null
  stop_wine_session
  wait 2>/dev/null
}
trap cleanup EXIT

start_wine_session "$build/wine-prefix" "$build"
log "prefix and X server ready after $(elapsed) s"

# The session's desktop up before the tests start their programs side by
# side. The keeper also holds Wine's clipboard once a program has ended, as
# Windows itself does.
(cd "$build" && exec wine clipboard_keeper.exe 900) &
keeper_pid=$!
timeout 30 wine cmd /c exit >/dev/null 2>&1 || fail "Wine does not run programs"

# --- Unit tests and the tests on real windows ------------------------------

log "unit tests and tests on real windows (CTest, under Wine)"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 120
log "CTest done after $(elapsed) s"

# A benchmark, not a test of its time: the seconds are printed, and only a
# wrong result (a decode or an undo that does not give the text back) fails.
# scripts/bench-windows.sh sets them beside the Qt desktop's.
log "the main window with a 1 MB message (seconds; scripts/bench-windows.sh compares)"
(cd "$build" && timeout 240 wine win32_gui_bench.exe 1000000) | sed 's/^/[windows]   /' ||
  fail "the main window with a 1 MB message gave a wrong result"

# --- VLMax.exe end to end ---------------------------------------------------

mkdir -p "$shots"
work=$build/end-to-end
rm -rf "$work"
mkdir -p "$work"

# Screen points of the controls of the main window, whose client area stands
# at 215,232 at 96 DPI (the tests above check that): client point + origin.
point() { echo "$((215 + $1)) $((232 + $2))"; }
text1=$(point 276 100)
text3=$(point 228 241)
get_key=$(point 68 276)
get_clipboard=$(point 68 316)
view_instructions=$(point 68 236)
option1=$(point 392 260)
option2=$(point 392 292)
exit_button=$(point 508 308)
# The pages' buttons, client area at 77,171: Next and Back, then Close.
page_turn="$((77 + 336)) $((171 + 364))"
page_close="$((77 + 424)) $((171 + 364))"

# A screenshot of the part of the screen where the program's windows stand.
shot() { import -window root -crop 760x500+40+140 +repage "$1"; }
click() {
  # shellcheck disable=SC2086
  xdotool mousemove --sync $1 click 1
}
# The number of shown windows with exactly this title.
window_ids() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | sort | tr '\n' ' '; }
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
wait_windows() { # title count [seconds]
  local end=$((SECONDS + ${3:-20}))
  until [[ $(windows_named "$1") -eq $2 ]]; do
    ((SECONDS < end)) || fail "expected $2 window(s) named '$1', found $(windows_named "$1")"
    sleep 0.05
  done
}
# Answers the program's message box with Enter (OK is its default button).
answer_notice() {
  wait_windows VelmiraMax 1
  [[ -n ${1:-} ]] && shot "$shots/$1"
  xdotool key Return
  wait_windows VelmiraMax 0
}
# The clipboard as X programs see it.
clipboard() { xclip -selection clipboard -o 2>/dev/null || true; }
wait_clipboard() { # expected text
  local end=$((SECONDS + 10))
  until [[ $(clipboard) == "$1" ]]; do
    ((SECONDS < end)) || fail "the clipboard holds '$(clipboard)', not '$1'"
    sleep 0.05
  done
}
# The clipboard as Windows programs see it, into wine_text (line breaks CR LF,
# as Wine hands them over); fails when it holds no text. Wine takes over what
# an X program sets, and hands on to X what a Windows program sets, each in
# its own time, so both sides are waited for.
wine_text=
read_wine_clipboard() {
  local text status=0
  # The dot keeps line breaks at the end of the text.
  text=$(cd "$build" && wine clipboard_keeper.exe --print && printf .) || status=$?
  ((status <= 1)) || fail "cannot read the clipboard under Wine"
  wine_text=
  ((status == 1)) || wine_text=${text%.}
  return "$status"
}
wine_clipboard_shown() { read_wine_clipboard && printf "'%s'" "$wine_text" || echo "no text"; }
# Sets the clipboard from X, as another program does, and returns once the
# Windows programs read the text.
set_clipboard() { # text
  printf '%s' "$1" | xclip -selection clipboard -i
  local expected=${1//$'\n'/$'\r\n'} end=$((SECONDS + 20))
  until read_wine_clipboard && [[ $wine_text == "$expected" ]]; do
    ((SECONDS < end)) || fail "Windows programs read $(wine_clipboard_shown) from the clipboard," \
      "not the text set from X: '$1'"
    sleep 0.05
  done
}
# The code text that VLMax.exe has put on the clipboard, once X programs read
# the same.
code_text() { # -> the code text, LF line breaks
  local end=$((SECONDS + 20))
  until read_wine_clipboard && [[ $wine_text == "VLMax "* &&
    $(clipboard) == "${wine_text//$'\r\n'/$'\n'}" ]]; do
    ((SECONDS < end)) || fail "no code text on the clipboard after encoding:" \
      "Windows programs read $(wine_clipboard_shown), X programs '$(clipboard)'"
    sleep 0.05
  done
  printf '%s' "${wine_text//$'\r\n'/$'\n'}"
}
start_vlmax() {
  (cd "$build" && exec wine VLMax.exe) &
  vlmax_pid=$!
  wait_windows "Velmira Max" 1 30
}
wait_vlmax_exit() { # -> status
  local end=$((SECONDS + 20))
  while kill -0 "$vlmax_pid" 2>/dev/null; do
    ((SECONDS < end)) || fail "VLMax.exe did not end"
    sleep 0.05
  done
  local status=0
  wait "$vlmax_pid" || status=$?
  vlmax_pid=
  echo "$status"
}
key_file=$root/resources/fox.txt

log "end to end: a message from the clipboard, the key from fox.txt, encoded by VLMax.exe"
# Text with accents comes in through the clipboard: xdotool types accented
# capitals in lower case. Line breaks are LF on the X side, CR LF in Windows.
message=$'Grüße aus Köln, 100 € für Ærø!\nZweite Zeile: "VLMax" ¿?'
start_vlmax
shot "$shots/main-window.png"
set_clipboard "$message"
click "$get_clipboard"
click "$text3"
xdotool type --delay 20 fox
click "$get_key"
click "$option1"
answer_notice encoded.png
code=$(code_text)
printf '%s' "$code" >"$work/code-from-vlmax.txt"
"$cli" --key-file "$key_file" decode <"$work/code-from-vlmax.txt" >"$work/decoded-by-cli.txt" ||
  fail "vlmax-cli cannot decode the code text of VLMax.exe"
[[ $(tr -d '\r' <"$work/decoded-by-cli.txt") == "$message" ]] ||
  fail "vlmax-cli decodes the code text of VLMax.exe into '$(cat "$work/decoded-by-cli.txt")'"
log "vlmax-cli decodes the code text of VLMax.exe"

log "end to end: a code text made by vlmax-cli, decoded by VLMax.exe"
reply=$'Danke! Bis Montag – café at 10\nÇa va? ½ ¼ ¾'
printf '%s' "$reply" | "$cli" --key-file "$key_file" encode >"$work/code-from-cli.txt"
set_clipboard "$(cat "$work/code-from-cli.txt")"
click "$get_clipboard"
click "$option2"
answer_notice decoded.png
wait_clipboard "$reply"
log "VLMax.exe decodes the code text of vlmax-cli"

log "end to end: the instruction pages"
click "$view_instructions"
wait_windows "Velmira Max" 2
shot "$shots/instructions-1.png"
first_page=$(window_ids "Velmira Max")
click "$page_turn"
end=$((SECONDS + 20))
until [[ $(windows_named "Velmira Max") -eq 2 && $(window_ids "Velmira Max") != "$first_page" ]]; do
  ((SECONDS < end)) || fail "Next did not turn the page"
  sleep 0.05
done
shot "$shots/instructions-2.png"
click "$page_close"
wait_windows "Velmira Max" 1

log "end to end: Exit and OK empties the clipboard and ends with status 0"
click "$exit_button"
answer_notice exit-question.png
status=$(wait_vlmax_exit)
[[ $status -eq 0 ]] || fail "VLMax.exe ended with status $status after Exit"
wait_clipboard ""
! read_wine_clipboard || fail "Windows programs still read '$wine_text' from the clipboard after Exit"

log "end to end: closing through the frame asks nothing and leaves the code text"
start_vlmax
click "$text1"
xdotool type --delay 20 "Hello"
click "$text3"
xdotool type --delay 20 fox
click "$get_key"
click "$option1"
answer_notice
code=$(code_text)
xdotool key alt+F4
status=$(wait_vlmax_exit)
[[ $status -eq 0 ]] || fail "VLMax.exe ended with status $status after closing through the frame"
if ! read_wine_clipboard || [[ $wine_text != "${code//$'\n'/$'\r\n'}" || $(clipboard) != "$code" ]]; then
  fail "the code text left the clipboard with the program"
fi
[[ $(printf '%s' "$code" | "$cli" --key-file "$key_file" decode) == "Hello" ]] ||
  fail "the code text of a typed message does not decode"

log "all Windows tests passed in $(elapsed) s; screenshots in $shots"
