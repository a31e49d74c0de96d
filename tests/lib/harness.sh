# What the scripts that drive the real programs share: messages, waits with a
# deadline, the processes they start (ended again at the end, those and no
# others), a private X server, the X clipboard, screenshots, and the windows'
# geometry as the layouts give it. Sourced by tests/x11/run.sh,
# scripts/test-windows.sh and scripts/test-package.sh.
#
# A script calls harness_init NAME first. Then:
#   $work         a scratch folder, removed at the end
#   shots         set it to the folder for screenshots; fail() leaves the
#                 screen there as failure.png
#   program_pid   the program under test, set by start_program: screenshots
#                 and window searches look at its windows
#   program_log   what the program writes, shown by fail()
#
# Every wait polls with a time limit instead of sleeping a fixed time. A
# function that prints a value stops only its own subshell when it fails:
# call it as `value=$(function ...)`, so that set -e ends the script too.

poll_interval=0.05

# harness_init NAME: messages are tagged [NAME]; makes $work and ends all
# that the script starts when it exits.
harness_init() {
  harness_name=$1
  harness_start=$EPOCHREALTIME
  harness_stack=()
  work=$(mktemp -d "${TMPDIR:-/tmp}/vlmax-$1.XXXXXX")
  program_pid=
  program_log=
  trap harness_cleanup EXIT
  trap 'exit 130' INT TERM HUP
  # A command that stops the script through set -e says so.
  set -E
  trap 'harness_error "$?" "$LINENO" "$BASH_COMMAND"' ERR
}

# Inside a subshell (a value that a function prints) a failed command only
# gives the subshell its status, which the script sees.
harness_error() {
  [[ $BASHPID == "$$" ]] || return 0
  fail "line $2: \"$3\" failed with status $1"
}

# --- Messages -------------------------------------------------------------------

log() { printf '[%s] %s\n' "$harness_name" "$*"; }
pass() { printf '[%s] ok: %s\n' "$harness_name" "$*"; }

# Stops the run: the message, the screen as it is, and what the program wrote.
fail() {
  trap - ERR
  printf '[%s] FAILED: %s\n' "$harness_name" "$*" >&2
  if [[ -n ${DISPLAY:-} && -n ${shots:-} ]] && mkdir -p "$shots" &&
    timeout 10 import -window root "$shots/failure.png" 2>/dev/null; then
    printf '  the screen at the failure: %s\n' "$shots/failure.png" >&2
  fi
  if [[ -s ${program_log:-/nonexistent} ]]; then
    printf '  the program wrote:\n' >&2
    tail -n 40 "$program_log" | sed 's/^/    /' >&2
  fi
  exit 1
}

# The last lines of a log, indented, for a failure message.
log_tail() { tail -n 20 "$1" 2>/dev/null | sed 's/^/    /'; }

# Seconds since harness_init, to one decimal.
elapsed() { awk -v a="$harness_start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

# need TOOL...: fails naming the first tool that is not on PATH.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
  done
}

# --- Waiting --------------------------------------------------------------------

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds; false when
# the time is up.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep "$poll_interval"
  done
}

# --- Processes ------------------------------------------------------------------

# track PID: a process started here (with &), ended when the script exits.
track() { harness_stack+=("pid $1"); }
# at_exit COMMAND...: run when the script exits, before what was started
# before it is ended (the latest first).
at_exit() { harness_stack+=("run $*"); }
# untrack PID: a tracked process that has ended and been waited for; its
# number may soon belong to another process.
untrack() {
  local i
  for i in "${!harness_stack[@]}"; do
    [[ ${harness_stack[i]} == "pid $1" ]] && unset 'harness_stack[i]'
  done
  return 0
}

# The state letter and the parent of a process, from /proc (the name in
# parentheses may hold blanks).
process_state() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  printf '%s\n' "${stat%% *}" "$(cut -d' ' -f2 <<<"$stat")"
}

# A child of this script that has not ended (an ended one not yet waited for
# is a zombie, Z).
alive_child() {
  local state
  mapfile -t state < <(process_state "$1") && ((${#state[@]} == 2)) &&
    [[ ${state[0]} != Z && ${state[1]} == "$$" ]]
}

harness_cleanup() {
  local status=$? i entry pid
  set +e
  trap - ERR
  for ((i = ${#harness_stack[@]} - 1; i >= 0; i--)); do
    entry=${harness_stack[i]-}
    case $entry in
      run\ *) eval "${entry#run }" ;;
      pid\ *)
        pid=${entry#pid }
        if alive_child "$pid"; then
          kill "$pid" 2>/dev/null
          wait_until 5 eval "! alive_child $pid" || kill -KILL "$pid" 2>/dev/null
        fi
        wait "$pid" 2>/dev/null
        ;;
    esac
  done
  harness_stack=()
  rm -rf "$work"
  exit "$status"
}

# --- The program under test -----------------------------------------------------

# start_program FOLDER COMMAND...: starts the program in FOLDER, its output
# appended to $work/program.log.
start_program() {
  local folder=$1
  shift
  program_log=$work/program.log
  (cd "$folder" && exec "$@" >>"$program_log" 2>&1) &
  program_pid=$!
  track "$program_pid"
}

program_running() { alive_child "$program_pid"; }
program_ended() { ! program_running; }

# wait_program_exit [SECONDS]: waits for the program to end; its status in
# exit_status.
wait_program_exit() {
  wait_until "${1:-20}" program_ended || fail "the program did not end"
  exit_status=0
  wait "$program_pid" || exit_status=$?
  untrack "$program_pid"
}

# --- X server and window manager ------------------------------------------------

# start_xvfb: an X server of its own on a display that it picks free itself
# (-displayfd), with an authority file in $work; sets DISPLAY and XAUTHORITY.
start_xvfb() {
  local display_file=$work/xvfb.display cookie pid
  export XAUTHORITY=$work/Xauthority
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie in the file; the display it is for is
  # added once the server has told its number.
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -auth "$XAUTHORITY" -nolisten tcp -noreset \
    3>"$display_file" >"$work/xvfb.log" 2>&1 &
  pid=$!
  track "$pid"
  local deadline=$((SECONDS + 15))
  until [[ -s $display_file ]]; do
    alive_child "$pid" || fail "Xvfb did not start:"$'\n'"$(log_tail "$work/xvfb.log")"
    ((SECONDS < deadline)) || fail "Xvfb told no display within 15 s"
    sleep "$poll_interval"
  done
  export DISPLAY=":$(head -n 1 "$display_file")"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  wait_until 15 xdpyinfo || fail "the X server on $DISPLAY does not answer"
}

# start_session_bus: a session bus of its own for everything started after
# it, ended with the run (else the first program that asks for one starts a
# bus that outlives the run), and a runtime folder in $work, where the
# services on it keep their sockets.
start_session_bus() {
  local address_file=$work/dbus.address
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$address_file" \
    >"$work/dbus.log" 2>&1 &
  track $!
  wait_until 10 test -s "$address_file" || fail "no session bus:"$'\n'"$(log_tail "$work/dbus.log")"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
  export DBUS_SESSION_BUS_ADDRESS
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
  local deadline=$((SECONDS + ${3:-20}))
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

# Brings a window to the front with the keyboard focus (xdotool waits for
# that without a limit of its own).
activate() {
  timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
    timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 ||
    fail "window $1 could not be activated"
}

type_text() { xdotool type --delay 25 -- "$1"; }
key() { xdotool key --delay 40 "$@"; }

# click_control FORM CONTROL [WINDOW]: clicks the middle of a control, from
# the corner of the X window WINDOW when one is given (its client area),
# else from the place on the screen where the layout puts the form.
click_control() {
  local point
  if [[ -n ${3:-} ]]; then
    point=$(control_center "$1" "$2") || exit 1
    # shellcheck disable=SC2086 # "x y"
    xdotool mousemove --window "$3" $point click 1
  else
    point=$(screen_point "$1" "$2") || exit 1
    # shellcheck disable=SC2086
    timeout 10 xdotool mousemove --sync $point click 1 || fail "cannot click $1.$2 at $point"
  fi
}

# --- The X clipboard ------------------------------------------------------------

clipboard_text() { timeout 10 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null; }
clipboard_to() { clipboard_text >"$1" || true; }
clipboard_is_file() { cmp -s <(clipboard_text) "$1"; }
clipboard_is() { [[ $(clipboard_text) == "$1" ]]; }
clipboard_empty() { ! clipboard_text >/dev/null 2>&1 || [[ -z $(clipboard_text) ]]; }
clipboard_targets() { timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null; }

# Another program (xclip, kept in the foreground so that it can be ended)
# owns the clipboard with the content of a file.
clipboard_from_file() {
  xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
  track $!
  wait_until 10 clipboard_is_file "$1" || fail "xclip did not take the clipboard"
}

# The same with a text.
clipboard_set() {
  local file
  file=$(mktemp "$work/clipboard.XXXXXX")
  printf '%s' "$1" >"$file"
  clipboard_from_file "$file"
}

# wait_clipboard TEXT [SECONDS]: until X programs read TEXT from the clipboard.
wait_clipboard() {
  wait_until "${2:-10}" clipboard_is "$1" ||
    fail "the clipboard holds '$(clipboard_text)', not '$1'"
}

# --- Screenshots ----------------------------------------------------------------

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
  # Let the last paint reach the screen.
  sleep 0.3
  mkdir -p "$shots"
  if ((x1 > x0)); then
    import -window root -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$shots/$name.png"
  else
    import -window root "$shots/$name.png"
  fi
}

# --- Geometry from the layouts --------------------------------------------------

# load_layouts TOOL: reads what vlmax-layout prints (tests/tools): where each
# window's client area stands and where its controls stand in it, in pixels
# at 96 DPI.
declare -A layout_pixels=()
load_layouts() {
  local output form name kind tl tt tw th left top width height
  output=$("$1") || fail "$1 failed"
  while read -r form name kind tl tt tw th left top width height; do
    [[ -n $height ]] || fail "$1 printed a line of too few fields: $form $name $kind"
    layout_pixels[$form.$name]="$left $top $width $height"
  done <<<"$output"
  [[ -n ${layout_pixels[Form1.Form1]-} ]] || fail "$1 printed no layout of Form1"
}

# layout_of FORM [CONTROL]: "left top width height" in pixels: of the form's
# client area on the screen, or of a control from that client area.
layout_of() {
  local place=${layout_pixels[$1.${2:-$1}]-}
  [[ -n $place ]] || fail "the layouts have no ${2:+control $2 in }$1"
  printf '%s\n' "$place"
}

# control_center FORM CONTROL: "x y", the middle of a control, from the
# form's client area.
control_center() {
  local place left top width height
  place=$(layout_of "$1" "$2") || exit 1
  read -r left top width height <<<"$place"
  echo "$((left + width / 2)) $((top + height / 2))"
}

# screen_point FORM CONTROL: "x y" on the screen, for a form whose client
# area stands where the layout puts it.
screen_point() {
  local form center x y left top
  form=$(layout_of "$1") || exit 1
  center=$(control_center "$1" "$2") || exit 1
  read -r left top _ <<<"$form"
  read -r x y <<<"$center"
  echo "$((left + x)) $((top + y))"
}
