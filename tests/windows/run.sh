#!/usr/bin/env bash
# The Windows program under Wine, built by scripts/test-windows.sh (which
# says what is tested), in an X server and a Wine prefix of their own.
# Usage: tests/windows/run.sh WINDOWS_BUILD_FOLDER HOST_BUILD_FOLDER
#   (scripts/test-windows.sh passes build-windows and build)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/${1:?usage: run.sh WINDOWS_BUILD_FOLDER HOST_BUILD_FOLDER}
host=$root/${2:?usage: run.sh WINDOWS_BUILD_FOLDER HOST_BUILD_FOLDER}
shots=$build/screenshots
jobs=$(($(nproc) < 4 ? $(nproc) : 4))

# shellcheck source=tests/x11/lib.sh
source tests/x11/lib.sh
harness_init windows

need x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump wine wineboot wineserver \
  Xvfb xauth xdpyinfo xdotool xclip xwininfo xprop import convert cmake ninja
wine_fonts=/usr/share/wine/fonts
[[ -f $wine_fonts/tahoma.ttf ]] ||
  fail "Wine's own fonts are missing from $wine_fonts (fonts-wine; scripts/install-deps.sh test installs it)"

# --- What was built ---------------------------------------------------------

exe=$build/VLMax.exe
[[ -f $exe ]] || fail "no $exe"

# One file that needs nothing but Windows itself.
system_dlls='^(kernel32|user32|gdi32|comctl32|normaliz|msvcrt|advapi32|shell32|ole32|uxtheme)\.dll$'
while read -r dll; do
  [[ ${dll,,} =~ $system_dlls ]] || fail "VLMax.exe needs $dll, which is not part of Windows"
done < <(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
log "VLMax.exe imports only system DLLs: $(x86_64-w64-mingw32-objdump -p "$exe" |
  awk '/DLL Name:/ { printf "%s ", $3 }')"

# shellcheck source=tests/windows/resources.sh
source tests/windows/resources.sh

# The Linux programs that scripts/test-windows.sh built.
for program in vlmax-cli vlmax-layout vlmax-contrast; do
  [[ -x $host/$program ]] || fail "$host/$program has not been built"
done
contrast_tool=$host/vlmax-contrast
cli=$host/vlmax-cli
load_layouts "$host/vlmax-layout"

# --- X server and Wine prefix ----------------------------------------------

# shellcheck source=tests/windows/wine_session.sh
source tests/windows/wine_session.sh
make_wine_prefix "$build/wine-prefix"
log "prefix ready after $(elapsed) s"

# start_x_server WIDTHxHEIGHT: an X server of that size with its Wine
# session, its desktop up before the tests start their programs side by
# side. The keeper also holds Wine's clipboard once a program has ended, as
# Windows itself does.
keeper_pid=
start_x_server() {
  [[ -n $keeper_pid ]] && stop_process "$keeper_pid"
  start_wine_session "$1"
  (cd "$build" && exec wine clipboard_keeper.exe 900) &
  keeper_pid=$!
  track "$keeper_pid"
}
start_x_server 1280x1024

# With no window manager, Wine gives the X focus itself when it activates a
# window. A message box that comes up on a busy machine can miss it (the
# focus asked for before X shows the window): the box is the active window
# for Wine, its title bar says so, but the keys would go to the window
# under it. A window that has not got the focus shortly is given it, as a
# click on it would, and the log says so.
wait_focus() {
  wait_until 3 has_focus "$1" && return 0
  log "window $1 has not got the X focus from Wine: given it"
  bounded 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  wait_until 10 has_focus "$1" || fail "window $1 did not get the keyboard focus"
}

# --- Unit tests and the tests on real windows ------------------------------

log "unit tests and tests on real windows (CTest, under Wine)"
# The tests' own limits grow by the same factor as the harness's.
export VLMAX_TEST_TIME_SCALE=$wait_scale
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout "$(limit 120)"
log "CTest done after $(elapsed) s"
tests/windows/cli.sh "$build/vlmax-cli.exe" "$cli"

# A benchmark, not a test of its time: the seconds are printed, and only a
# wrong result (a decode or an undo that does not give the text back) fails.
# scripts/bench-windows.sh sets them beside the Qt desktop's.
log "the main window with a 1 MB message (seconds; scripts/bench-windows.sh compares)"
(cd "$build" && bounded 240 wine win32_gui_bench.exe 1000000) | sed 's/^/[windows]   /' ||
  fail "the main window with a 1 MB message gave a wrong result"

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
# The program's main window, once shown (see start_vlmax).
main=
# The clipboard as Windows programs see it, into wine_text (line breaks CR LF,
# as Wine hands them over). Status 1 when it holds no text, 2 when Wine did
# not answer in time (now and then Wine's clipboard stalls as an X program
# takes it over; the callers' deadlines ask again). Wine takes over what an
# X program sets, and hands on to X what a Windows program sets, each in its
# own time, so both sides are waited for.
wine_text=
read_wine_clipboard() {
  local text status=0
  wine_text=
  # The dot keeps line breaks at the end of the text.
  text=$(cd "$build" && bounded 10 wine clipboard_keeper.exe --print && printf .) || status=$?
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
    *) echo "nothing within $(limit 10) s" ;;
  esac
}
# Sets the clipboard from X, as another program does, and returns once the
# Windows programs read the text.
set_clipboard() { # text
  clipboard_set "$1"
  local expected=${1//$'\n'/$'\r\n'} end
  end=$(deadline_in 20)
  until read_wine_clipboard && [[ $wine_text == "$expected" ]]; do
    ((SECONDS < end)) || fail "Windows programs read $(wine_clipboard_shown) from the clipboard," \
      "not the text set from X: '$1'"
    sleep "$poll_interval"
  done
}
# The code text that VLMax.exe has put on the clipboard, once X programs read
# the same.
code_text() { # -> the code text, LF line breaks
  local end
  end=$(deadline_in 20)
  until read_wine_clipboard && [[ $wine_text == "VLMax "* &&
    $(clipboard_text) == "${wine_text//$'\r\n'/$'\n'}" ]]; do
    ((SECONDS < end)) || fail "no code text on the clipboard after encoding:" \
      "Windows programs read $(wine_clipboard_shown), X programs '$(clipboard_text)'"
    sleep "$poll_interval"
  done
  printf '%s' "${wine_text//$'\r\n'/$'\n'}"
}
# Starts VLMax.exe and waits for its main window to be shown with the
# keyboard focus.
start_vlmax() {
  start_program "$build" wine VLMax.exe
  wait_windows '^Velmira Max$' 1 30
  main=$(windows_titled '^Velmira Max$')
  wait_focus "$main"
}
# The shown page: the program's window of the same title as the main window.
page_window() { windows_titled '^Velmira Max$' | grep -vxF "$main" | head -n 1; }
# Where the shown window of the class stands, in screen pixels, into the
# arrays frame, client and work_area (left top right bottom) and dpi; for
# a message box, its OK button into ok_button.
probe() { # window class
  local line fields deadline
  deadline=$(deadline_in 30)
  # A start that Wine fails on a busy machine prints nothing at all, not
  # even the probe's own word that no such window is shown: asked again.
  until line=$(cd "$build" && bounded 30 wine window_probe.exe "$1" 2>"$work/probe.err" | tr -d '\r') &&
    [[ -n $line ]]; do
    ! grep -q 'no window of class' "$work/probe.err" || fail "no window of class $1: $(cat "$work/probe.err")"
    ((SECONDS < deadline)) || fail "window_probe.exe $1 gave no answer within $(limit 30) s: $(cat "$work/probe.err")"
    sleep "$poll_interval"
  done
  read -r -a fields <<<"$line"
  frame=("${fields[@]:1:4}") client=("${fields[@]:6:4}") work_area=("${fields[@]:11:4}")
  dpi=${fields[16]} ok_button=("${fields[@]:18:4}")
}
shown() { (cd "$build" && bounded 30 wine window_probe.exe "$1" >/dev/null 2>&1); }
# A screenshot of a rectangle of the screen (left top right bottom).
shot_of() { # picture left top right bottom
  import -window root -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage "$1"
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
type_to "$main" fox
click_control Form1 Command4
click_control Form1 Option1
answer_notice Return encoded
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
answer_notice Return decoded
wait_clipboard "$reply"
log "VLMax.exe decodes the code text of vlmax-cli"

log "end to end: a message of one line of 20,000 characters, encoded and decoded by VLMax.exe"
long_message=
while ((${#long_message} < 20000)); do long_message+="Grüße aus Köln, bis bald! "; done
set_clipboard "$long_message"
click_control Form1 Command2
screenshot long-message
click_control Form1 Option1
answer_notice Return long-code
code=$(code_text)
[[ $(printf '%s' "$code" | "$cli" --key-file "$key_file" decode) == "$long_message" ]] ||
  fail "vlmax-cli does not decode the code text of the long message into the message"
click_control Form1 Option2
answer_notice
wait_clipboard "$long_message"
log "VLMax.exe encodes and decodes the long message"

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

log "end to end: Enter presses the focused button, on the main window and on a page"
# Shift+Tab from the file name box reaches "View Instructions".
click_control Form1 Text3
key_to "$main" shift+Tab Return
wait_windows '^Velmira Max$' 2
# The focus is on the page's "Close". Escape: the pages have no cancel
# button, so the page stays, with its focus, and Tab and Enter on it press
# "Next".
page=$(page_window)
first_page=$(window_ids "Velmira Max")
key_to "$page" Escape
key_to "$page" Tab Return
wait_until 20 page_turned || fail "Escape closed the instruction page (Tab and Enter after it did not press Next)"
page=$(page_window)
key_to "$page" Return
wait_windows '^Velmira Max$' 1

log "end to end: Exit and OK empties the clipboard and ends with status 0"
click_control Form1 Command1
answer_notice Return exit-question
wait_program_exit
((exit_status == 0)) || fail "VLMax.exe ended with status $exit_status after Exit"
wait_clipboard ""
wine_status=0
read_wine_clipboard || wine_status=$?
((wine_status == 1)) || fail "after Exit, Windows programs read $(wine_clipboard_shown) from the clipboard, not no text"

log "end to end: closing through the frame asks nothing and leaves the code text"
start_vlmax
# In the empty file name box, Tab reaches "Get Key", and Enter presses it,
# which asks for a file name.
click_control Form1 Text3
key_to "$main" Tab Return
answer_notice
click_control Form1 Text1
type_to "$main" "Hello"
click_control Form1 Text3
type_to "$main" fox
click_control Form1 Command4
click_control Form1 Option1
answer_notice
code=$(code_text)
activate "$main"
key_to "$main" alt+F4
wait_program_exit
((exit_status == 0)) || fail "VLMax.exe ended with status $exit_status after closing through the frame"
if ! read_wine_clipboard || [[ $wine_text != "${code//$'\n'/$'\r\n'}" || $(clipboard_text) != "$code" ]]; then
  fail "the code text left the clipboard with the program"
fi
[[ $(printf '%s' "$code" | "$cli" --key-file "$key_file" decode) == "Hello" ]] ||
  fail "the code text of a typed message does not decode"

# shellcheck source=tests/windows/notices.sh
source tests/windows/notices.sh

# --- The downloads: the zip and the installer --------------------------------

# shellcheck source=tests/windows/downloads.sh
source tests/windows/downloads.sh

# --- The instruction pages in two fonts and two colour schemes -------------

# Both pages, shot whole and measured on their labels (the client area above
# the buttons); the contrast must reach 4.5:1 and the background must be the
# one expected.
labels_bottom=$(layout_of Form2 Command2 | cut -d' ' -f2)
page_turned_alone() { shown VelmiraMax.Form3 && ! shown VelmiraMax.Form2; }
check_pages() { # fonts-and-colours name, expected background (#RRGGBB), what it is
  local name=$1 background=$2 form page measured text seen ratio
  start_vlmax
  click_control Form1 Command3
  wait_windows '^Velmira Max$' 2
  for page in 1 2; do
    form=VelmiraMax.Form$((page + 1))
    probe "$form"
    shot_of "$shots/instructions-$page-$name.png" "${frame[@]}"
    # The labels: the page's client area down to 12 pixels above the buttons
    # (growing labels only move them down).
    shot_of "$work/labels.png" "${client[0]}" "${client[1]}" "${client[2]}" \
      "$((client[1] + labels_bottom - 12))"
    measured=$(contrast_of "$work/labels.png") || fail "cannot measure page $page ($3): $measured"
    read -r text seen ratio <<<"$measured"
    log "page $page, $3: text $text on $seen, contrast $ratio:1"
    [[ $seen == "$background" ]] || fail "page $page ($3) is drawn on $seen, not on $background"
    readable "$ratio" ||
      fail "the text of page $page ($3) contrasts $ratio:1 with its background, less than 4.5:1"
    if ((page == 1)); then
      click_control Form2 Command2  # "Next"
      wait_until 20 page_turned_alone || fail "Next did not turn the page ($3)"
    fi
  done
  click_control Form3 Command1  # "Close"
  wait_windows '^Velmira Max$' 1
  activate "$main"
  key_to "$main" alt+F4
  wait_program_exit
  ((exit_status == 0)) || fail "VLMax.exe ended with status $exit_status ($3)"
}
# The colours of the programs started from now on: the prefix's own, under
# Wine's light theme, or, as Windows does for high contrast, no theme and a
# scheme of white on black for windows and buttons and their texts.
colours_key='HKCU\Control Panel\Colors'
colour_names=(WindowText Window ButtonText ButtonFace)
standard_colours=()
for name in "${colour_names[@]}"; do
  standard_colours+=("$(wine reg query "$colours_key" /v "$name" 2>/dev/null |
    awk '$2 == "REG_SZ" { print $3, $4, $5 }' | tr -d '\r')")
  [[ ${standard_colours[-1]} =~ ^[0-9]+\ [0-9]+\ [0-9]+$ ]] ||
    fail "cannot read the colour $name of the Wine prefix: '${standard_colours[-1]}'"
done
# Sets a registry value with reg.exe (arguments as for "reg add", without
# /f). Once, on a busy machine, a reg.exe here failed with its words thrown
# away: it is run again, three times at most, and what it said the last
# time goes to the log.
reg_add() {
  local said _
  for _ in 1 2 3; do
    said=$(wine reg add "$@" /f 2>&1) && return 0
  done
  log "reg add $*: ${said//$'\r'/}"
  return 1
}
set_scheme() { # standard | white-on-black
  local theme=1 colours=("${standard_colours[@]}") i
  if [[ $1 == white-on-black ]]; then
    theme=0 colours=("255 255 255" "0 0 0" "255 255 255" "0 0 0")
  fi
  # Colours that a program of the session set with SetSysColors (the tests
  # of the backend do) stand, in Wine, in a volatile key over the user's.
  wine reg delete 'HKCU\Software\Wine\Temporary System Parameters\Control Panel\Colors' /f \
    >/dev/null 2>&1 || true
  reg_add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /d "$theme" ||
    fail "cannot set the colour scheme $1"
  for i in "${!colour_names[@]}"; do
    reg_add "$colours_key" /v "${colour_names[i]}" /d "${colours[i]}" ||
      fail "cannot set the colour scheme $1"
  done
}
for fonts in liberation wine; do
  if [[ $fonts == wine ]]; then
    # Wine's own fonts, as a Wine whose data folder holds them has them:
    # Wine's MS Sans Serif, the layouts' face, and Tahoma for MS Shell Dlg.
    # Every program started from now on draws in them.
    cp "$wine_fonts"/* "$WINEPREFIX/drive_c/windows/Fonts/"
    described="Wine's fonts"
    log "the labels in Wine's fonts, at 96 and 144 DPI (the backend's tests of labels)"
    labels_log=$build/labels-wine-fonts.log
    (cd "$build" && timeout 120 wine win32_desktop_tests.exe \
      --gtest_filter='*WholeText*:*AMonitorOfAnotherDpi*') >"$labels_log" 2>&1 ||
      fail "labels are cut in Wine's fonts: $(tail -n 40 "$labels_log")"
    grep -q "draw in MS Sans Serif" "$labels_log" ||
      fail "the windows do not draw in MS Sans Serif, the layouts' face, with Wine's fonts: $(grep -m1 "draw in" "$labels_log")"
    grep " needs " "$labels_log" | sed 's/^/[windows]   /' || true
  else
    described="Liberation Sans"
  fi
  log "the instruction pages in $described: standard colours, then white on black"
  set_scheme standard
  check_pages "$fonts-fonts" "#FFFFFF" "$described, standard colours"
  set_scheme white-on-black
  check_pages "$fonts-fonts-white-on-black" "#000000" "$described, white on black"
  set_scheme standard
done

# --- 144 DPI on a small screen ----------------------------------------------

log "144 DPI on a 1024 x 768 screen: the windows inside the work area"
start_x_server 1024x768
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
  fail "cannot set 144 DPI"
load_layouts "$host/vlmax-layout" 144
log "the notices at 144 DPI on the small screen (the backend's tests of notices)"
notices_log=$build/notices-144-dpi.log
(cd "$build" && bounded 120 wine win32_desktop_tests.exe --gtest_filter='*Notices*') >"$notices_log" 2>&1 ||
  fail "the notices at 144 DPI: $(tail -n 40 "$notices_log")"
inside_work_area() { # what
  log "$1 on a screen of $dpi DPI: frame ${frame[*]}, work area ${work_area[*]}"
  ((dpi == 144)) || fail "the screen has $dpi DPI, not 144"
  ((frame[0] >= work_area[0] && frame[1] >= work_area[1] && frame[2] <= work_area[2] &&
    frame[3] <= work_area[3])) ||
    fail "$1 reaches out of the work area"
}
start_vlmax
probe VelmiraMax.Form1
inside_work_area "the main window"
# The layout's client area at 144 DPI, with no label grown.
read -r _ _ width height < <(layout_of Form1)
(((client[2] - client[0]) == width && (client[3] - client[1]) == height)) ||
  fail "the main window's client area is $((client[2] - client[0])) x $((client[3] - client[1])), not $width x $height"
shot_of "$shots/main-window-144-dpi.png" 0 0 1024 768
# "View Instructions", from the client area wherever the work area put it.
read -r x y < <(control_center Form1 Command3)
click_at "$((client[0] + x))" "$((client[1] + y))"
wait_windows '^Velmira Max$' 2
probe VelmiraMax.Form2
inside_work_area "the first instruction page"
shot_of "$shots/instructions-1-144-dpi.png" 0 0 1024 768
page=$(page_window)
key_to "$page" Return
wait_windows '^Velmira Max$' 1
activate "$main"
key_to "$main" alt+F4
wait_program_exit
((exit_status == 0)) || fail "VLMax.exe ended with status $exit_status at 144 DPI"

log "all Windows tests passed in $(elapsed) s; screenshots in $shots"
