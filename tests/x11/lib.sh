# shellcheck shell=bash
# What the scripts that drive a program in an X server share: a private
# Xvfb, a window manager, the program's windows, the mouse and the keyboard
# through xdotool, the clipboard through xclip, and screenshots. Sourced by
# tests/x11/run.sh and scripts/test-windows.sh (Wine draws on X too).
# shellcheck source=tests/lib/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/harness.sh"

# --- X server and window manager ------------------------------------------------

# start_xvfb [WIDTHxHEIGHT]: an X server of its own (1280x1024 unless told)
# on a display that it picks free itself (-displayfd), with an authority file
# in $work; sets DISPLAY, XAUTHORITY and xvfb_pid.
start_xvfb() {
  local display_file=$work/xvfb.display cookie pid
  export XAUTHORITY=$work/Xauthority
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie in the file; the display it is for is
  # added once the server has told its number.
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -auth "$XAUTHORITY" -nolisten tcp -noreset \
    3>"$display_file" >"$work/xvfb.log" 2>&1 &
  pid=$!
  xvfb_pid=$pid
  track "$pid"
  local deadline
  deadline=$(deadline_in 15)
  until [[ -s $display_file ]]; do
    alive_child "$pid" || fail "Xvfb did not start:"$'\n'"$(log_tail "$work/xvfb.log")"
    ((SECONDS < deadline)) || fail "Xvfb told no display within $(limit 15) s"
    sleep "$poll_interval"
  done
  DISPLAY=":$(head -n 1 "$display_file")"
  export DISPLAY
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  wait_until 15 xdpyinfo || fail "the X server on $DISPLAY does not answer"
}

# start_window_manager: xfwm4, which gives the windows their frames and
# honours their hints (after start_session_bus: it needs a session bus).
start_window_manager() {
  xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
  track $!
  wait_until 20 window_manager_running ||
    fail "xfwm4 did not start:"$'\n'"$(log_tail "$work/xfwm4.log")"
}

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# --- Windows and input ----------------------------------------------------------

# The shown windows of the program whose title matches a regular expression,
# one id a line.
windows_titled() {
  xdotool search --all --onlyvisible --pid "$program_pid" --name "$1" 2>/dev/null || true
}
count_windows() { windows_titled "$1" | wc -l; }

# wait_windows REGEX COUNT [SECONDS]: until exactly COUNT windows match.
wait_windows() {
  local deadline
  deadline=$(deadline_in "${3:-20}")
  until [[ $(count_windows "$1") -eq $2 ]]; do
    ((SECONDS < deadline)) || fail "expected $2 window(s) titled '$1', found $(count_windows "$1")"
    sleep "$poll_interval"
  done
}

# "left top width height" of a window on the screen.
window_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF}
    END {if (w) print x, y, w, h}'
}

# The window of a form (Form1, Form2, Form3: the pages share a title and a
# place but not their width) or of a message box ("message", titled
# "VelmiraMax"). Prints its id.
find_window() {
  local title='^Velmira Max$' width='' w
  if [[ $1 == message ]]; then
    title='^VelmiraMax$'
  else
    read -r _ _ width _ < <(layout_of "$1")
  fi
  for w in $(windows_titled "$title"); do
    if [[ -z "$width" ]] || [[ "$(window_geometry "$w" | cut -d' ' -f3)" == "$width" ]]; then
      printf '%s\n' "$w"
      return 0
    fi
  done
  return 1
}

# The window has the keyboard focus (xdotool names the top-level window
# that holds it).
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }

# Brings a window to the front with the keyboard focus (xdotool waits for
# that without a limit of its own; without a window manager only the focus
# can be given), and waits until it has it.
activate() {
  bounded 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
    bounded 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 ||
    fail "window $1 could not be activated"
  wait_focus "$1"
}

# Types a text. A letter that the keymap lacks is first bound to a free
# keycode for the rest of the run: xdotool would otherwise bind it for a
# moment and undo that after the key press, and a program under load that
# reads the press after the undo loses the letter.
declare -A typed_letters=()
type_text() {
  local text=$1 i letter code
  local LC_ALL=C.UTF-8
  for ((i = 0; i < ${#text}; i++)); do
    letter=${text:i:1}
    printf -v code '%d' "'$letter"
    ((code > 127)) && [[ -z ${typed_letters[$code]:-} ]] && bind_letter "$code"
  done
  bounded 60 xdotool type --delay 25 -- "$text" || fail "xdotool could not type '$text'"
}
bind_letter() {
  local keysym free
  printf -v keysym 'U%04X' "$1"
  free=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 && !found { found = $2 } END { print found }')
  [[ -n $free ]] || fail "no free keycode for the letter $keysym"
  xmodmap -e "keycode $free = $keysym $keysym" || fail "xmodmap could not bind $keysym"
  typed_letters[$1]=$free
}
key() { bounded 20 xdotool key --delay 40 "$@" || fail "xdotool could not press $*"; }

# click_control FORM CONTROL [WINDOW]: clicks the middle of a control, from
# the corner of the X window WINDOW when one is given (its client area),
# else from the place on the screen where the layout puts the form.
click_control() {
  local point
  if [[ -n ${3:-} ]]; then
    point=$(control_center "$1" "$2") || exit 1
    # shellcheck disable=SC2086 # "x y"
    bounded 10 xdotool mousemove --window "$3" $point click 1 || fail "cannot click $2 of $1"
  else
    point=$(screen_point "$1" "$2") || exit 1
    # shellcheck disable=SC2086
    click_at $point
  fi
}

# click_at X Y: clicks a point of the screen.
click_at() { bounded 10 xdotool mousemove --sync "$1" "$2" click 1 || fail "cannot click at $1,$2"; }

# --- The X clipboard ------------------------------------------------------------

# xclip fails with status 1 when the clipboard has no owner or no content
# of the type.
clipboard_text_once() { clipboard_of_type_once UTF8_STRING; }
clipboard_types_once() { clipboard_of_type_once TARGETS; }
clipboard_of_type_once() {
  local status=0
  bounded 5 xclip -o -selection clipboard -t "$1" 2>/dev/null || status=$?
  ((status == 124)) && return 2
  return "$status"
}

# Another program (xclip, kept in the foreground so that it can be ended)
# owns the clipboard with the content of a file.
clipboard_from_file() {
  xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
  track $!
  wait_until 10 clipboard_is_file "$1" || fail "xclip did not take the clipboard"
}

# --- Screenshots ----------------------------------------------------------------

failure_screenshot() { [[ -n ${DISPLAY:-} ]] && timeout 10 import -window root "$1"; }

# shot_settled PICTURE [IMPORT-OPTION...]: the screen (or the part of it
# that the options crop) once the program has finished drawing: two takes
# in a row alike.
shot_settled() {
  local picture=$1 deadline
  shift
  deadline=$(deadline_in 10)
  import -window root "$@" "$picture" || return 1
  while :; do
    import -window root "$@" "$work/settled.png" || return 1
    compare -metric AE "$picture" "$work/settled.png" null: >/dev/null 2>&1 && return 0
    mv "$work/settled.png" "$picture"
    ((SECONDS < deadline)) || return 0
  done
}

# screenshot NAME [WINDOW...]: saves the given windows (all the program's
# shown windows when none is given), with their frames, as $shots/NAME.png:
# the smallest part of the screen that holds them.
screenshot() {
  local name=$1 w extents l r t b x y cw ch
  local x0=100000 y0=100000 x1=0 y1=0
  shift
  local windows=("$@")
  if ((${#windows[@]} == 0)); then
    mapfile -t windows < <(windows_titled .)
  fi
  for w in "${windows[@]}"; do
    read -r x y cw ch < <(window_geometry "$w") || continue
    extents=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
    ((x - l < x0)) && x0=$((x - l))
    ((y - t < y0)) && y0=$((y - t))
    ((x + cw + r > x1)) && x1=$((x + cw + r))
    ((y + ch + b > y1)) && y1=$((y + ch + b))
  done
  mkdir -p "$shots"
  if ((x1 > x0)); then
    shot_settled "$shots/$name.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage
  else
    shot_settled "$shots/$name.png"
  fi
}


# --- What a person sees ------------------------------------------------------------

# expect_readable WINDOW WHAT FORM CONTROL: the text of a control of the
# window, as it is on the screen, contrasts at least 4.5:1 with its
# background (level AA); prints both. Sets seen_background (#RRGGBB).
expect_readable() {
  local window=$1 what=$2 x y left top width height place text ratio
  read -r x y _ < <(window_geometry "$window") || fail "$what: window $window is gone"
  place=$(layout_of "$3" "$4") || exit 1
  read -r left top width height <<<"$place"
  import -window root -crop "${width}x${height}+$((x + left))+$((y + top))" +repage "$work/seen.png" ||
    fail "$what: cannot take it from the screen"
  read -r text seen_background ratio < <(contrast_of "$work/seen.png") ||
    fail "$what: its colours could not be read from the screen"
  log "$what: text $text on $seen_background, contrast $ratio:1"
  readable "$ratio" || fail "$what: text $text on $seen_background contrasts $ratio:1, less than 4.5:1"
}

# The window's _NET_WM_STATE has no full-screen state.
not_full_screen() { [[ "$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)" != *FULLSCREEN* ]]; }
# at_place WINDOW FORM: the window's client area stands where the layout
# puts the form, at the layout's size.
at_place() { [[ "$(window_geometry "$1")" == "$(layout_of "$2")" ]]; }
