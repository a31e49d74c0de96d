#!/usr/bin/env bash
# The Windows program: cross-builds VLMax.exe and its tests with mingw-w64 and
# runs them under Wine, in an X server and a Wine prefix of their own:
#   1. the unit tests and the tests on real windows, through CTest;
#   2. VLMax.exe clicked with xdotool, its code text read with xclip and
#      decoded by the Linux vlmax-cli, and a code text made by vlmax-cli
#      decoded by VLMax.exe; Enter on a focused button; Exit, and closing
#      through the frame;
#   3. the instruction pages in Liberation Sans (what Wine draws without
#      fonts of its own) and in Wine's own fonts (Tahoma for MS Shell Dlg),
#      each in the standard colours and in white on black, with the contrast
#      of their texts measured on the screenshots;
#   4. VLMax.exe at 144 DPI on a 1024 x 768 screen, its windows inside the
#      work area.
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
wine_fonts=/usr/share/wine/fonts
[[ -f $wine_fonts/tahoma.ttf ]] ||
  fail "Wine's own fonts are missing from $wine_fonts (fonts-wine; scripts/install-deps.sh test installs it)"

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

make_wine_prefix "$build/wine-prefix"
log "prefix ready after $(elapsed) s"

# An X server of the size given with a Wine session on it, its desktop up
# before the tests start their programs side by side; the one started
# before ends first. The keeper also holds Wine's clipboard once a program
# has ended, as Windows itself does.
start_x_server() { # WIDTHxHEIGHT
  start_wine_session "$1" "$build"
  [[ -n $keeper_pid ]] && { wait "$keeper_pid" 2>/dev/null || true; }
  (cd "$build" && exec wine clipboard_keeper.exe 900) &
  keeper_pid=$!
  timeout 30 wine cmd /c exit >/dev/null 2>&1 || fail "Wine does not run programs"
}
start_x_server 1280x1024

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
# Where the shown window of the class stands, in screen pixels, into the
# arrays frame, client and work_area (left top right bottom) and dpi.
probe() { # window class
  local line fields
  line=$(cd "$build" && wine window_probe.exe "$1" | tr -d '\r') || fail "no window of class $1: $line"
  read -r -a fields <<<"$line"
  frame=("${fields[@]:1:4}") client=("${fields[@]:6:4}") work_area=("${fields[@]:11:4}")
  dpi=${fields[16]}
}
shown() { (cd "$build" && wine window_probe.exe "$1" >/dev/null 2>&1); }
# A screenshot of a rectangle of the screen (left top right bottom).
shot_of() { # picture left top right bottom
  import -window root -crop "$(($4 - $2))x$(($5 - $3))+$2+$3" +repage "$1"
}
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

log "end to end: a message of one line of 20,000 characters, encoded and decoded by VLMax.exe"
long_message=
while ((${#long_message} < 20000)); do long_message+="Grüße aus Köln, bis bald! "; done
set_clipboard "$long_message"
click "$get_clipboard"
shot "$shots/long-message.png"
click "$option1"
answer_notice long-code.png
code=$(code_text)
[[ $(printf '%s' "$code" | "$cli" --key-file "$key_file" decode) == "$long_message" ]] ||
  fail "vlmax-cli does not decode the code text of the long message into the message"
click "$option2"
answer_notice
wait_clipboard "$long_message"
log "VLMax.exe encodes and decodes the long message"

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

log "end to end: Enter presses the focused button, on the main window and on a page"
# Shift+Tab from the file name box reaches "View Instructions".
click "$text3"
xdotool key shift+Tab Return
wait_windows "Velmira Max" 2
# The focus is on the page's "Close". Escape: the pages have no cancel button.
xdotool key Escape
sleep 0.5
[[ $(windows_named "Velmira Max") -eq 2 ]] || fail "Escape closed the instruction page"
xdotool key Return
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
# In the empty file name box, Tab reaches "Get Key", and Enter presses it,
# which asks for a file name.
click "$text3"
xdotool key Tab Return
answer_notice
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

# --- The instruction pages in two fonts and two colour schemes -------------

# The contrast of the text with its background in a picture of a page's
# labels: the background is the commonest colour, the text the colour that
# differs most from it (by the contrast ratio of WCAG 2) of those that cover
# at least 0.2 % of the picture: the letters' strokes, not the shades at
# their edges. Prints "text #RRGGBB on #RRGGBB, contrast R:1".
contrast_of() { # picture
  convert "$1" -alpha off -depth 8 -format %c histogram:info:- | awk '
    function linear(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
    function luminance(i) { return 0.2126 * linear(r[i]) + 0.7152 * linear(g[i]) + 0.0722 * linear(b[i]) }
    function ratio(i, j,  a, c) {
      a = luminance(i); c = luminance(j)
      return a > c ? (a + 0.05) / (c + 0.05) : (c + 0.05) / (a + 0.05)
    }
    $2 ~ /^\(/ {
      v = $2; gsub(/[()]/, "", v); k = split(v, ch, ",")
      n++; count[n] = $1 + 0; total += count[n]
      r[n] = ch[1]; g[n] = (k >= 3 ? ch[2] : ch[1]); b[n] = (k >= 3 ? ch[3] : ch[1])
      if (!back || count[n] > count[back]) back = n
    }
    END {
      if (!n) { print "no colours"; exit 1 }
      text = back; best = 1
      for (i = 1; i <= n; i++) {
        if (count[i] >= total * 0.002 && ratio(i, back) > best) { best = ratio(i, back); text = i }
      }
      printf "text #%02X%02X%02X on #%02X%02X%02X, contrast %.2f:1\n",
        r[text], g[text], b[text], r[back], g[back], b[back], best
    }'
}

# Both pages, shot whole and measured on their labels (the client area above
# the buttons); the contrast must reach 4.5:1 and the background must be the
# one expected.
check_pages() { # fonts-and-colours name, expected background (#RRGGBB), what it is
  local name=$1 background=$2 form page measured
  start_vlmax
  click "$view_instructions"
  wait_windows "Velmira Max" 2
  for page in 1 2; do
    form=VelmiraMax.Form$((page + 1))
    probe "$form"
    shot_of "$shots/instructions-$page-$name.png" "${frame[@]}"
    # The labels: the page's client area down to 12 pixels above the buttons
    # (at 352 pixels at 96 DPI; growing labels only move them down).
    shot_of "$work/labels.png" "${client[0]}" "${client[1]}" "${client[2]}" "$((client[1] + 340))"
    measured=$(contrast_of "$work/labels.png") || fail "cannot measure page $page ($3): $measured"
    log "page $page, $3: $measured"
    [[ $measured == *" on $background, "* ]] ||
      fail "page $page ($3) is not drawn on $background: $measured"
    awk -v m="$measured" 'BEGIN { sub(/.*contrast /, "", m); exit !(m + 0 >= 4.5) }' ||
      fail "the text of page $page ($3) contrasts less than 4.5:1 with its background: $measured"
    if ((page == 1)); then
      click "$page_turn"
      end=$((SECONDS + 20))
      until shown VelmiraMax.Form3 && ! shown VelmiraMax.Form2; do
        ((SECONDS < end)) || fail "Next did not turn the page ($3)"
        sleep 0.1
      done
    fi
  done
  click "$page_close"
  wait_windows "Velmira Max" 1
  xdotool key alt+F4
  status=$(wait_vlmax_exit)
  [[ $status -eq 0 ]] || fail "VLMax.exe ended with status $status ($3)"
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
set_scheme() { # standard | white-on-black
  local theme=1 colours=("${standard_colours[@]}") i
  if [[ $1 == white-on-black ]]; then
    theme=0 colours=("255 255 255" "0 0 0" "255 255 255" "0 0 0")
  fi
  # Colours that a program of the session set with SetSysColors (the tests
  # of the backend do) stand, in Wine, in a volatile key over the user's.
  wine reg delete 'HKCU\Software\Wine\Temporary System Parameters\Control Panel\Colors' /f \
    >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive \
    /d "$theme" /f >/dev/null 2>&1 || fail "cannot set the colour scheme $1"
  for i in "${!colour_names[@]}"; do
    wine reg add "$colours_key" /v "${colour_names[i]}" /d "${colours[i]}" /f >/dev/null 2>&1 ||
      fail "cannot set the colour scheme $1"
  done
}
for fonts in liberation wine; do
  if [[ $fonts == wine ]]; then
    # Wine's own fonts, as a Wine whose data folder holds them has them:
    # Tahoma for MS Shell Dlg, Wine's MS Sans Serif. Every program started
    # from now on draws in them.
    cp "$wine_fonts"/* "$WINEPREFIX/drive_c/windows/Fonts/"
    described="Wine's fonts"
    log "the labels in Wine's fonts, at 96 and 144 DPI (the backend's tests of labels)"
    labels_log=$build/labels-wine-fonts.log
    (cd "$build" && timeout 120 wine win32_desktop_tests.exe \
      --gtest_filter='*WholeText*:*AMonitorOfAnotherDpi*') >"$labels_log" 2>&1 ||
      fail "labels are cut in Wine's fonts: $(tail -n 40 "$labels_log")"
    grep -q "draw in Tahoma" "$labels_log" ||
      fail "the windows do not draw in Tahoma with Wine's fonts: $(grep -m1 "draw in" "$labels_log")"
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
# 8295 x 5250 twips at 144 DPI, with no label grown.
(((client[2] - client[0]) == 830 && (client[3] - client[1]) == 525)) ||
  fail "the main window's client area is $((client[2] - client[0])) x $((client[3] - client[1])), not 830 x 525"
shot_of "$shots/main-window-144-dpi.png" 0 0 1024 768
# "View Instructions" (240 3360 1575 375 in twips) at 144 DPI.
click "$((client[0] + 24 + 79)) $((client[1] + 336 + 19))"
wait_windows "Velmira Max" 2
probe VelmiraMax.Form2
inside_work_area "the first instruction page"
shot_of "$shots/instructions-1-144-dpi.png" 0 0 1024 768
xdotool key Return
wait_windows "Velmira Max" 1
xdotool key alt+F4
status=$(wait_vlmax_exit)
[[ $status -eq 0 ]] || fail "VLMax.exe ended with status $status at 144 DPI"

log "all Windows tests passed in $(elapsed) s; screenshots in $shots"
