#!/usr/bin/env bash
# The installed desktop program finds the sample key where its instructions
# say: started in a home folder without fox.txt, "Get Key" with the name
# "fox" loads /usr/share/vlmax/fox.txt. Driven through the keyboard in an X
# server of its own; the code text on the clipboard is checked against
# vlmax-cli with the same file. Run by scripts/test-package.sh once the
# package is installed.
# Usage: tests/package/sample_key.sh SAMPLE_KEY   (the file the package holds)
set -euo pipefail

# shellcheck source=tests/x11/lib.sh
source "$(dirname "$0")/../x11/lib.sh"
harness_init package-sample-key
sample=${1:?usage: sample_key.sh SAMPLE_KEY}
need Xvfb xauth xdpyinfo xdotool xclip xwininfo
[[ -f $sample ]] || fail "the package holds no $sample"

# The main window and the notices, by their titles alone (no layouts here).
main_window() { windows_titled '^Velmira Max$' | head -n 1 | grep .; }
notice() { windows_titled '^VelmiraMax$' | head -n 1 | grep .; }

start_xvfb
home=$work/home
mkdir -p "$home"
export HOME=$home
start_program "$home" /usr/bin/vlmax
wait_until 20 main_window || fail "the installed vlmax showed no main window"
main=$(main_window)
activate "$main"
type_to "$main" fox        # the caret starts in the file name box
key_to "$main" Tab Return  # "Get Key"
key_to "$main" Tab Tab     # "Get Clipboard", then the main text box
type_to "$main" Hello
key_to "$main" Tab space   # "Encrypt / Encode"
wait_until 20 notice || fail "no notice after encoding"
# The notice is the encode's: the key file was found, so the code text is
# on the clipboard.
printf 'Hello' | /usr/bin/vlmax-cli encode --key-file "$sample" | tr -d '\n' >"$work/expected.code"
clipboard_to "$work/code"
if ! cmp -s "$work/code" "$work/expected.code"; then
  fail "started in $home (no fox.txt there), Get Key with \"fox\" did not load $sample: the clipboard holds '$(cat "$work/code")', expected '$(cat "$work/expected.code")'"
fi
key_to "$(notice)" Return
stop_process "$program_pid"
pass "installed vlmax started in a home folder without fox.txt: Get Key with \"fox\" loads $sample"
