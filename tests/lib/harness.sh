# shellcheck shell=bash
# What every script that drives a real program shares, whatever it runs on
# (an X server, Wine, a Wayland compositor): messages, waits with a deadline,
# the processes it starts (ended again at the end, those and no others), the
# program under test, a session bus, the windows' geometry as the layouts
# give it, and the checks that every display makes alike. tests/x11/lib.sh
# and tests/wayland/lib.sh source it and add the display's own functions, with
# the same names on every display (find_window, has_focus, click_control,
# key, type_text, clipboard_text_once, clipboard_types_once,
# clipboard_of_type_once, clipboard_from_file, screenshot,
# failure_screenshot); scripts/test-package.sh
# uses it without a display.
#
# A script calls harness_init NAME first. Then:
#   $work         a scratch folder, removed at the end
#   shots         set it to the folder for screenshots; fail() leaves the
#                 screen there as failure.png, when the display can
#   program_pid   the program under test, set by start_program
#   program_log   what the program writes, shown by fail()
#   build, vlmax, cli   the build folder and its programs (use_build)
#
# Every wait polls for a state with a time limit instead of sleeping a fixed
# time. The limits written in the scripts are those of a quiet machine; each
# is multiplied by wait_scale, which harness_init measures (how long small
# programs take to start and the load average per core, against their
# quiet-machine values, and doubled on two cores or fewer: see
# measure_wait_scale) unless VLMAX_TEST_TIME_SCALE sets it. A function
# that prints a value stops only its own subshell when it fails: call it as
# `value=$(function ...)`, so that set -e ends the script too.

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
  wait_scale=$(measure_wait_scale)
  trap harness_cleanup EXIT
  trap 'exit 130' INT TERM HUP
  ((wait_scale == 1)) || log "every limit on a wait is $wait_scale times its quiet-machine value"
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
  if [[ -n ${shots:-} ]] && declare -F failure_screenshot >/dev/null && mkdir -p "$shots" &&
    failure_screenshot "$shots/failure.png" 2>/dev/null; then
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

# The factor for every limit (see above), a whole number from 1 to 10: the
# largest of three readings, each against its quiet-machine value.
#  - Starting a small program: fork, exec and the wakeups between them wait
#    for a core like every step of a test does, so this slows under CPU
#    contention even where a loop of the shell's own runs at near full speed
#    (measured: 4 times slower with stress-ng on every core, the loop 2).
#  - The load average per core of the whole machine, which also counts the
#    work of other builds and tests that has not slowed the start yet.
#  - A loop of the shell's own, for a slow processor.
# Doubled on two cores or fewer, where the test's own processes compete.
measure_wait_scale() {
  local set=${VLMAX_TEST_TIME_SCALE:-} start started looped i scale
  if [[ -n $set ]]; then
    [[ $set =~ ^[1-9][0-9]*$ ]] || {
      echo "VLMAX_TEST_TIME_SCALE must be a whole number of 1 or more, not '$set'" >&2
      exit 2
    }
    echo "$set"
    return
  fi
  start=$EPOCHREALTIME
  for ((i = 0; i < 50000; i++)); do :; done
  looped=$EPOCHREALTIME
  for ((i = 0; i < 40; i++)); do /bin/true; done
  started=$EPOCHREALTIME
  # Quiet-machine values: 0.125 s for the loop, 0.08 s for the 40 starts;
  # with more runnable processes than cores, each waits its turn about as
  # many times over.
  scale=$(awk -v a="$start" -v b="$looped" -v c="$started" -v cores="$(getconf _NPROCESSORS_ONLN)" \
    -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
      s = (b - a) / 0.125
      if ((c - b) / 0.08 > s) s = (c - b) / 0.08
      if (load / cores > s) s = load / cores
      s = int(s + 0.5)
      print (s < 1 ? 1 : (s > 10 ? 10 : s))
    }')
  (($(nproc) > 2)) || scale=$((scale * 2))
  echo "$scale"
}

# limit SECONDS: a limit of the scripts', in seconds on this machine.
limit() { echo $(($1 * wait_scale)); }
# deadline_in SECONDS: the value of $SECONDS at which that limit is up.
deadline_in() { echo $((SECONDS + $1 * wait_scale)); }
# bounded SECONDS COMMAND...: COMMAND, ended when the limit is up (status 124).
bounded() {
  local seconds=$1
  shift
  timeout "$((seconds * wait_scale))" "$@"
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds; false when
# the limit is up.
wait_until() {
  local deadline
  deadline=$(deadline_in "$1")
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
  local entry kept=()
  for entry in "${harness_stack[@]}"; do
    [[ $entry == "pid $1" ]] || kept+=("$entry")
  done
  harness_stack=("${kept[@]}")
}

# stop_process PID: ends a tracked process before the run ends.
stop_process() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  untrack "$1"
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

# use_build FOLDER SHOTS [PROGRAM...]: the programs of a build folder: sets
# build, vlmax, cli, contrast_tool (and checks that they, vlmax-layout and the PROGRAMs
# named are built), reads the layouts, and starts $build/SHOTS afresh as
# $shots. Key files go to $work/keys, where the program starts.
use_build() {
  local program
  build=$(cd "$1" && pwd) || fail "no build folder $1"
  vlmax=$build/vlmax
  cli=$build/vlmax-cli
  contrast_tool=$build/vlmax-contrast
  for program in vlmax vlmax-cli vlmax-layout vlmax-contrast "${@:3}"; do
    [[ -x $build/$program ]] || fail "$build/$program has not been built"
  done
  load_layouts "$build/vlmax-layout"
  shots=$build/$2
  rm -rf "$shots"
  mkdir -p "$shots" "$work/keys"
}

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

# program_stacks: what each of the program's threads is doing, for a failure
# message: the stacks when gdb is there, else the kernel's wait channel.
program_stacks() {
  if command -v gdb >/dev/null; then
    bounded 60 gdb -p "$program_pid" -batch -ex "thread apply all bt 30" 2>&1 | grep -E '^(Thread|#)' | sed 's/^/    /'
  else
    local task
    for task in /proc/"$program_pid"/task/*; do
      printf '    thread %s: %s in %s\n' "${task##*/}" "$(cat "$task/comm" 2>/dev/null)" "$(cat "$task/wchan" 2>/dev/null)"
    done
  fi
}
program_ended() { ! program_running; }

# wait_program_exit [SECONDS]: waits for the program to end; its status in
# exit_status.
wait_program_exit() {
  wait_until "${1:-20}" program_ended || fail "the program did not end; where its threads are:"$'\n'"$(program_stacks)"
  exit_status=0
  wait "$program_pid" || exit_status=$?
  untrack "$program_pid"
}

# --- Session bus ---------------------------------------------------------------

# start_session_bus: a session bus of its own for everything started after
# it, ended with the run (else the first program that asks for one starts a
# bus that outlives the run), and a runtime folder in $work, where the
# services on it keep their sockets.
start_session_bus() {
  local address_file=$work/dbus.address
  export XDG_RUNTIME_DIR=$work/runtime
  install -d -m 0700 "$XDG_RUNTIME_DIR"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$address_file" \
    >"$work/dbus.log" 2>&1 &
  track $!
  wait_until 10 test -s "$address_file" || fail "no session bus:"$'\n'"$(log_tail "$work/dbus.log")"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
  export DBUS_SESSION_BUS_ADDRESS
  # No accessibility bus either.
  export NO_AT_BRIDGE=1
}

# --- Windows -------------------------------------------------------------------

# wait_window KIND [SECONDS]: waits for the display's find_window KIND and
# prints the window's id.
wait_window() {
  wait_until "${2:-20}" find_window "$1" || return 1
  find_window "$1"
}

absent() { ! find_window "$1"; }
wait_gone() { wait_until "${2:-15}" absent "$1"; }
# stays_absent KIND SECONDS: no such window appears within the time, for
# what must not happen; on a slow machine the check only takes longer.
stays_absent() { ! wait_window "$1" "$2" >/dev/null; }

# --- Keys to a window -------------------------------------------------------------
# On the display's has_focus WINDOW (the window has the keyboard focus), key
# KEY... and type_text TEXT (to whatever has the focus).

# wait_focus WINDOW: until the window has the keyboard focus, as it gets it
# from the program itself, a click or activate.
wait_focus() {
  wait_until 10 has_focus "$1" || fail "window $1 did not get the keyboard focus"
}
# key_to WINDOW KEY...: keys to a window once it has the focus.
key_to() {
  wait_focus "$1"
  key "${@:2}"
}
# type_to WINDOW TEXT: a text typed into a window once it has the focus.
type_to() {
  wait_focus "$1"
  type_text "$2"
}

# answer_notice [KEY [SCREENSHOT]]: the program's notice is shown and has the
# focus; KEY (Return unless told) answers it, and the notice is gone.
answer_notice() {
  local notice
  notice=$(wait_window message) || fail "no notice appeared"
  [[ -z ${2:-} ]] || screenshot "$2"
  key_to "$notice" "${1:-Return}"
  wait_gone message || fail "the notice did not close with ${1:-Return}"
}

# --- Clipboard -----------------------------------------------------------------
# Built on the display's clipboard_text_once (the text other programs read),
# clipboard_types_once (the types it is offered in, one a line),
# clipboard_of_type_once TYPE and clipboard_from_file FILE (another program
# owns the clipboard with a file's content).

# The display gives clipboard_text_once, clipboard_types_once and
# clipboard_of_type_once TYPE: status 1 when the clipboard holds no such
# content, 2 when its owner did not answer in time. The functions without
# "_once" ask again until the limit is up, so that an owner slow to answer
# never counts as no text; status 1 for none (nothing printed).
ask_clipboard() { # FUNCTION [ARG]
  local deadline status file=$work/clipboard-answer
  deadline=$(deadline_in 30)
  while :; do
    status=0
    "$@" >"$file" 2>/dev/null || status=$?
    if ((status == 0)); then
      cat "$file"
      return 0
    fi
    ((status == 2)) || return 1
    ((SECONDS < deadline)) || fail "the clipboard's owner did not answer within $(limit 30) s"
  done
}
clipboard_text() { ask_clipboard clipboard_text_once; }
clipboard_types() { ask_clipboard clipboard_types_once; }
clipboard_of_type() { ask_clipboard clipboard_of_type_once "$1"; }
clipboard_to() { clipboard_text >"$1" || true; }
clipboard_is_file() { cmp -s <(clipboard_text) "$1"; }
clipboard_is() { [[ $(clipboard_text) == "$1" ]]; }
clipboard_offers() { clipboard_types | grep -qxF "$1"; }
clipboard_empty() {
  local text status=0
  text=$(clipboard_text) || status=$?
  ((status == 1)) || [[ -z $text ]]
}

# clipboard_set TEXT: another program owns the clipboard with TEXT.
clipboard_set() {
  local file
  file=$(mktemp "$work/clipboard.XXXXXX")
  printf '%s' "$1" >"$file"
  clipboard_from_file "$file"
}

# wait_clipboard TEXT [SECONDS]: until other programs read TEXT from the
# clipboard.
wait_clipboard() {
  wait_until "${2:-10}" clipboard_is "$1" ||
    fail "the clipboard holds '$(clipboard_text)', not '$1'"
}

# --- Geometry from the layouts --------------------------------------------------

# load_layouts TOOL [DPI]: reads what vlmax-layout (tests/lib/vlmax_layout.cpp)
# prints: where each window's client area stands and where its controls
# stand in it, in pixels at the DPI (96 unless told).
declare -A layout_pixels=()
load_layouts() {
  local output form name kind left top width height
  output=$("$1" --dpi "${2:-96}") || fail "$1 --dpi ${2:-96} failed"
  layout_pixels=()
  # The twips (the four numbers after the kind) are the layouts' own; the
  # pixels after them are what the backends make of them.
  while read -r form name kind _ _ _ _ left top width height; do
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

# "left top width height" as "width x height at left,top".
described() {
  local x y w h
  read -r x y w h <<<"$1"
  echo "$w x $h at $x,$y"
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

# --- Colours ----------------------------------------------------------------------

# contrast_of PICTURE: the text and the background in a picture of text and
# their contrast ratio as the Web Content Accessibility Guidelines 2 define
# it, as "TEXT BACKGROUND RATIO" (the colours as #RRGGBB), measured by
# vlmax-contrast (tests/lib/vlmax_contrast.cpp) with the desktop core's own
# rule; $contrast_tool is where it was built (use_build sets it).
contrast_of() {
  convert "$1" -alpha off -depth 8 -format %c histogram:info:- | "${contrast_tool:?no vlmax-contrast}"
}

# readable RATIO: the contrast reaches 4.5:1 (level AA).
readable() { awk -v r="$1" 'BEGIN { exit !(r >= 4.5) }'; }

# --- Checks ---------------------------------------------------------------------

expect_same() {  # FILE EXPECTED-FILE WHAT
  cmp -s "$1" "$2" || fail "$3: got '$(cat -A "$1" | head -c 200)', expected '$(cat -A "$2" | head -c 200)'"
}

# decode_clipboard KEYFILE OUT: the clipboard's code text decoded by vlmax-cli.
decode_clipboard() {
  clipboard_to "$work/code.txt"
  [[ "$(head -c 6 "$work/code.txt")" == "VLMax " ]] ||
    fail "the clipboard holds no code text: $(head -c 60 "$work/code.txt")"
  "$cli" decode --key-file "$1" <"$work/code.txt" >"$2" || fail "vlmax-cli cannot decode the program's code text"
}

# The checks that every display makes the same way, on the main window $main
# through the display's mouse, keyboard and clipboard.

# check_decode_from_cli KEYFILE TEXT [SCREENSHOT]: Get Clipboard with the
# code text that vlmax-cli makes of TEXT with KEYFILE (the key in the box),
# then decode: the plain text on the clipboard, marked secret for clipboard
# managers.
check_decode_from_cli() {
  printf '%s' "$2" >"$work/expected.txt"
  "$cli" encode --key-file "$1" <"$work/expected.txt" >"$work/code-in.txt"
  clipboard_from_file "$work/code-in.txt"
  click_control Form1 Command2 "$main"
  click_control Form1 Option2 "$main"
  answer_notice
  [[ -z ${3:-} ]] || screenshot "$3" "$main"
  clipboard_to "$work/plain.txt"
  expect_same "$work/plain.txt" "$work/expected.txt" "the decoded clipboard"
  clipboard_offers x-kde-passwordManagerHint ||
    fail "the clipboard's types do not include x-kde-passwordManagerHint: $(clipboard_types | tr '\n' ' ')"
  [[ "$(clipboard_of_type x-kde-passwordManagerHint)" == secret ]] ||
    fail "the decoded plain text on the clipboard is not marked secret for clipboard managers"
  pass "Get Clipboard with a code text from vlmax-cli, decode: the plain text on the clipboard, marked secret"
}

# check_wrong_key [SCREENSHOT]: a code text that the key in the box cannot
# decode gives a message; the program stays and the clipboard keeps the code.
check_wrong_key() {
  printf 'z' >"$work/z.key"
  printf 'a' >"$work/a.key"
  printf 'ÿÿÿ' | "$cli" encode --key-file "$work/z.key" >"$work/code-in.txt"
  if "$cli" decode --key-file "$work/a.key" <"$work/code-in.txt" >/dev/null 2>&1; then
    fail "the wrong-key fixture decodes"
  fi
  clipboard_from_file "$work/code-in.txt"
  click_control Form1 Text2 "$main"
  key_to "$main" ctrl+a
  type_to "$main" a
  click_control Form1 Command2 "$main"
  click_control Form1 Option2 "$main"
  answer_notice Return "${1:-}"
  program_running || fail "the program ended after a wrong key"
  clipboard_is_file "$work/code-in.txt" || fail "a failed decode changed the clipboard"
  pass "a wrong key: an error message, the program stays, the clipboard keeps the code text"
}

# check_exit_ok: Exit, then OK, clears the clipboard and ends the program
# with status 0.
check_exit_ok() {
  printf 'Plain text left behind' >"$work/left.txt"
  clipboard_from_file "$work/left.txt"
  click_control Form1 Command1 "$main"
  answer_notice
  wait_program_exit 15
  ((exit_status == 0)) || fail "the program ended with status $exit_status after Exit and OK"
  clipboard_empty || fail "Exit and OK left text on the clipboard: $(clipboard_text)"
  pass "Exit then OK: the clipboard is empty and the program has ended with status 0"
}
