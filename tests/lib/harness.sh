# What every test that drives the real program shares, whatever it runs on
# (an X server, a Wayland compositor). Sourced through tests/x11/lib.sh and
# tests/wayland/lib.sh, which add the display's own helpers.
#
# Every wait polls with a time limit instead of sleeping a fixed time; a
# check that fails stops the run with a message that says what was expected.
#
# Expects: $work (a scratch folder), $cli (vlmax-cli), and from the display's
# helpers clipboard_to FILE and, if it can, failure_screenshot FILE.

poll_interval=0.05

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  if [[ -n "${shots:-}" ]] && declare -F failure_screenshot >/dev/null &&
    failure_screenshot "$shots/failure.png" 2>/dev/null; then
    printf '      screen at the failure: %s\n' "$shots/failure.png" >&2
  fi
  if [[ -s "${work:-/nonexistent}/vlmax.log" ]]; then
    printf '      the program wrote:\n' >&2
    sed 's/^/        /' "$work/vlmax.log" >&2
  fi
  exit 1
}

pass() { printf 'ok   %s\n' "$*"; }

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds; false when
# the time is up.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep "$poll_interval"
  done
}

# Processes started here, ended by their ids when the run ends.
started_pids=()
track() { started_pids+=("$1"); }

stop_all() {
  local pid
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    pid=${started_pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${started_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}

# --- The program ------------------------------------------------------------

# The program runs (a process that has ended but is not yet waited for is
# no longer running).
running() {
  local state
  state=$(awk '{print $3}' "/proc/$vlmax_pid/stat" 2>/dev/null) && [[ "$state" != Z ]]
}
ended() { ! running; }

# Waits for the program to end and sets exit_status.
wait_exit() {
  wait_until 15 ended || fail "the program did not end"
  exit_status=0
  wait "$vlmax_pid" || exit_status=$?
}

# --- Checks -------------------------------------------------------------------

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
