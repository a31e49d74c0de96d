#!/usr/bin/env bash
# vlmax-cli.exe under Wine against the Linux vlmax-cli: the same code texts
# byte for byte in both directions (UTF-8 with accents and the euro sign, CR
# LF, --bytes), through a pipe and from a file, into a pipe and into a file;
# the same exit statuses and the same one-line messages on errors; the key
# typed at a console (tests/windows/console_key.py).
# Usage: tests/windows/cli.sh VLMAX-CLI.EXE LINUX-VLMAX-CLI
# (in the Wine prefix of $WINEPREFIX; scripts/test-windows.sh runs it)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# shellcheck source=tests/lib/harness.sh
source tests/lib/harness.sh
harness_init windows-cli

exe=$(realpath "$1")
linux=$(realpath "$2")
# Relative paths, the same on both sides: the programs run in $work.
cp resources/fox.txt "$work/key.txt"
printf 'another key' >"$work/other-key.txt"
mkdir "$work/folder"
cd "$work"

# Each tool's standard output into $1.out, its standard error into $1.err,
# its status into $1.status.
run_windows() { # name args... (standard input from the caller)
  local name=$1 status=0
  shift
  bounded 60 "$root/cmake/wine-run.sh" "$exe" "$@" >"$name.out" 2>"$name.err" || status=$?
  ((status != 124)) || fail "vlmax-cli.exe $* did not end within $(limit 60) s"
  echo "$status" >"$name.status"
}
run_linux() { # name args...
  local name=$1 status=0
  shift
  bounded 20 "$linux" "$@" >"$name.out" 2>"$name.err" || status=$?
  echo "$status" >"$name.status"
}
same() { # file file what
  cmp -s "$1" "$2" || fail "$3: $(od -An -c "$1" | head -c 300) | $(od -An -c "$2" | head -c 300)"
}

# --- Code texts in both directions ---------------------------------------------

# name|options|message (printf's escapes)
messages=(
  'accents|encode|Grüße aus Köln, 100 € für Ærø!\nZweite Zeile: "VLMax" ¿? ½ – café'
  'crlf|encode|Erste Zeile € \r\nZweite Zeile\r\n\r\nEnde'
  'empty|encode|'
  'bytes|--bytes encode|Caf\xe9 \x80 10\r\n\xc6r\xf8 \xbf?\n'
  'long|encode|@'  # lines of 2- and 3-byte characters over several pieces of 1 MiB
)
for entry in "${messages[@]}"; do
  IFS='|' read -r name command message <<<"$entry"
  # shellcheck disable=SC2059
  printf -- "$message" >"$name.message"
  [[ $message != @ ]] || printf 'Grüße aus Köln, 100 € für Ærø!\r\n%.0s' $(seq 100000) >"$name.message"
  read -r -a options <<<"--key-file key.txt $command"
  decode=("${options[@]/encode/decode}")

  run_linux linux-code "${options[@]}" <"$name.message"
  [[ $(cat linux-code.status) == 0 ]] || fail "$name: the Linux tool cannot encode: $(cat linux-code.err)"
  # From a pipe into a pipe, and from a file into a file.
  run_windows windows-code "${options[@]}" < <(cat "$name.message")
  same windows-code.out linux-code.out "$name: vlmax-cli.exe encodes from a pipe otherwise than Linux"
  bounded 60 "$root/cmake/wine-run.sh" "$exe" "${options[@]}" <"$name.message" >windows-file.out ||
    fail "$name: vlmax-cli.exe cannot encode a file into a file"
  same windows-file.out linux-code.out "$name: vlmax-cli.exe encodes a file otherwise than Linux"

  # Linux's code text, decoded by vlmax-cli.exe; and the other way.
  run_windows windows-plain "${decode[@]}" < <(cat linux-code.out)
  same windows-plain.out "$name.message" "$name: vlmax-cli.exe decodes Linux's code text from a pipe into"
  run_windows windows-plain "${decode[@]}" <linux-code.out
  same windows-plain.out "$name.message" "$name: vlmax-cli.exe decodes Linux's code text from a file into"
  run_linux linux-plain "${decode[@]}" <windows-code.out
  same linux-plain.out "$name.message" "$name: Linux decodes the code text of vlmax-cli.exe into"
  pass "$name: the same code text, decoded by each into the message"
done

# A key file whose name is not in the code page: the command line is read
# whole, in Unicode.
cp key.txt "Schlüssel für €.txt"
printf 'Grüße €' >unicode-name.message
run_linux linux-code --key-file "Schlüssel für €.txt" encode <unicode-name.message
run_windows windows-code --key-file "Schlüssel für €.txt" encode <unicode-name.message
[[ $(cat windows-code.status) == 0 ]] || fail "vlmax-cli.exe cannot read 'Schlüssel für €.txt': $(cat windows-code.err)"
same windows-code.out linux-code.out "with the key file 'Schlüssel für €.txt', vlmax-cli.exe encodes otherwise than Linux"
pass "a key file named 'Schlüssel für €.txt'"

# --- Exit statuses and messages ------------------------------------------------

printf 'Hallo €' | "$linux" --key-file key.txt encode >code.txt
printf 'Grüße\n\xff\n' >not-utf8.txt
printf 'VLMax ÇÇÇ\r\n' >damaged.txt
# name|standard input|arguments
errors=(
  'help||--help'
  'windows-help||/?'
  'version||--version'
  'no-command||--key-file key.txt'
  'unknown-option||--key-file key.txt --keyfile x encode'
  'wrong-key|code.txt|--key-file other-key.txt decode'
  'damaged|damaged.txt|--key-file key.txt decode'
  'no-code-text|key.txt|--key-file key.txt decode'
  'not-utf8|not-utf8.txt|--key-file key.txt encode'
  'no-windows-1252|no-windows-1252.txt|--key-file key.txt encode'
  'key-folder||--key-file folder encode'
  'empty-key||--key-file empty.txt encode'
)
: >empty.txt
printf 'ok ✓' >no-windows-1252.txt
for entry in "${errors[@]}"; do
  IFS='|' read -r name input arguments <<<"$entry"
  read -r -a args <<<"$arguments"
  run_linux linux "${args[@]}" <"${input:-/dev/null}"
  run_windows windows "${args[@]}" <"${input:-/dev/null}"
  same windows.status linux.status "$name: vlmax-cli.exe ends with another status than Linux"
  same windows.err linux.err "$name: vlmax-cli.exe says otherwise than Linux"
  same windows.out linux.out "$name: vlmax-cli.exe writes otherwise than Linux"
  pass "$name: status $(cat linux.status)${arguments:+, $(head -c 70 linux.err)}"
done

# A key file that is not there: the reason is the system's own, the rest the same.
run_linux linux --key-file missing.txt encode </dev/null
run_windows windows --key-file missing.txt encode </dev/null
same windows.status linux.status "a missing key file: vlmax-cli.exe ends with another status than Linux"
[[ $(cat windows.err) == "vlmax-cli: cannot open key file 'missing.txt': "* && $(wc -l <windows.err) == 1 ]] ||
  fail "a missing key file: vlmax-cli.exe says '$(cat windows.err)'"
pass "a missing key file: status 2, $(cat windows.err)"

# No console to type the key at: a message at once, not a wait.
run_windows windows encode </dev/null
[[ $(cat windows.status) == 2 && $(cat windows.err) == "vlmax-cli: no key: give --key-file PATH, or type the key on a terminal (cannot "* ]] ||
  fail "without a console and a key file, vlmax-cli.exe ends with $(cat windows.status): '$(cat windows.err)'"
pass "no console and no key file: status 2, $(cat windows.err)"

# A failure leaves what an output file held before, and nothing of its own.
printf 'kept\r\n' >kept.txt
cp kept.txt kept-before.txt
bounded 60 "$root/cmake/wine-run.sh" "$exe" --key-file key.txt decode <damaged.txt >>kept.txt 2>/dev/null &&
  fail "vlmax-cli.exe decodes a damaged code text"
same kept.txt kept-before.txt "after a failure, the output file holds"
pass "a failure leaves the output file as it was"

# Stopped half-way, vlmax-cli.exe takes back what it wrote to the file that
# the Unix shell's ">" or ">>" gave it, a handle that Wine cannot cut
# itself (and whose position it gives at the start for ">>"): on Ctrl+C
# (SIGINT, which Wine hands on as the console's Ctrl+C) in an encode from a
# pipe that never ends, and on a disk of 2 MiB that fills up. The small
# disk is a tmpfs, which only root can mount.
has_bytes() { [[ $(stat -c %s "$1") -gt $2 ]]; }
gone() { ! alive_child "$1"; }
# The command with standard output into the file, by > or >>, in the place
# of the (sub)shell that runs it.
into() { # redirection file command...
  if [[ $1 == '>>' ]]; then exec "${@:3}" >>"$2"; else exec "${@:3}" >"$2"; fi
}
stop_encode() { # how (interrupt|full) redirection output
  local pid status=0 before
  before=$(stat -c %s "$3")
  case $1 in
    interrupt)
      yes 'Grüße aus Köln, 100 € für Ærø!' |
        into "$2" "$3" "$root/cmake/wine-run.sh" "$exe" --key-file key.txt --bytes encode 2>stopped.err &
      pid=$!
      track "$pid"
      wait_until 60 has_bytes "$3" "$before" || fail "Ctrl+C: vlmax-cli.exe wrote nothing within $(limit 60) s"
      kill -INT "$pid"
      wait_until 60 gone "$pid" || fail "Ctrl+C: vlmax-cli.exe did not end within $(limit 60) s"
      wait "$pid" || status=$?
      untrack "$pid"
      ;;
    full)
      (into "$2" "$3" timeout "$(limit 60)" "$root/cmake/wine-run.sh" "$exe" --key-file key.txt encode \
        <large.message 2>stopped.err) || status=$?
      ((status != 124)) || fail "full disk: vlmax-cli.exe did not end within $(limit 60) s"
      ;;
  esac
  echo "$status" >stopped.status
}
printf 'Grüße aus Köln, 100 € für Ærø!\r\n%.0s' $(seq 80000) >large.message
printf 'kept\r\n' >kept-before.txt
: >empty.txt
# name|how it stops|redirection|status (STATUS_CONTROL_C_EXIT's low byte for
# Ctrl+C)|what it says (a pattern)|the file after it: as the shell left it,
# or with an unfinished result after that. A file that can only be added to
# (chattr +a) is cut back by no one, which vlmax-cli.exe says.
stops=(
  'ctrl-c|interrupt|>|58||as left'
  'ctrl-c-appending|interrupt|>>|58||as left'
  'full-disk|full|>|2|vlmax-cli: cannot write standard output: Disk full|as left'
  'full-disk-appending|full|>>|2|vlmax-cli: cannot write standard output: Disk full|as left'
  "append-only|interrupt|>>|58|vlmax-cli: cannot cut standard output back to where it ended before: Access denied; its last [1-9]* bytes are an unfinished result|unfinished"
)
for entry in "${stops[@]}"; do
  IFS='|' read -r name how redirection status said after <<<"$entry"
  output=$name.out
  if [[ $how == full ]]; then
    if (($(id -u) != 0)); then
      log "skipped $name: a small full disk is a tmpfs, which only root can mount (this is user $(id -u))"
      continue
    fi
    mkdir -p small-disk
    mount -t tmpfs -o size=2m vlmax-small-disk small-disk || fail "$name: cannot mount a tmpfs of 2 MiB"
    at_exit "umount '$work/small-disk' 2>/dev/null"
    output=small-disk/$name.out
  fi
  cp kept-before.txt "$output"
  if [[ $name == append-only ]]; then
    if ! chattr +a "$output" 2>chattr.err; then
      log "skipped $name: chattr +a (root, on a file system that has the attribute) says: $(cat chattr.err)"
      continue
    fi
    at_exit "chattr -a '$work/$output'"
  fi
  stop_encode "$how" "$redirection" "$output"
  [[ $(cat stopped.status) == "$status" ]] ||
    fail "$name: vlmax-cli.exe ended with status $(cat stopped.status), not $status: $(head -c 300 stopped.err)"
  expected='kept-before.txt'
  [[ $redirection == '>>' ]] || expected=empty.txt
  if [[ $after == unfinished ]]; then
    if ! cmp -s "$expected" <(head -c "$(stat -c %s "$expected")" "$output"); then
      fail "$name: the file no longer starts with what '$redirection' left in it"
    fi
  else
    cmp -s "$output" "$expected" ||
      fail "$name: vlmax-cli.exe left $(stat -c %s "$output") bytes in the file, not the $(stat -c %s "$expected") that '$redirection' left"
  fi
  # shellcheck disable=SC2053  # a pattern
  [[ $(tr -d '\r' <stopped.err) == $said ]] ||
    fail "$name: vlmax-cli.exe says '$(head -c 300 stopped.err)', not '$said'"
  [[ $how != full ]] || umount small-disk
  left="the file as '$redirection' left it"
  [[ $after != unfinished ]] || left="an unfinished result after what '$redirection' left"
  pass "$name: status $status, $left${said:+, $(head -c 150 stopped.err)}"
done

# At a console: the key typed without echo, and Ctrl+C at the prompt.
python3 "$root/tests/windows/console_key.py" "$root/cmake/wine-run.sh" "$exe" "$linux" key.txt "$work" ||
  fail "vlmax-cli.exe at a console"
