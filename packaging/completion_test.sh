#!/usr/bin/env bash
# The bash completion of vlmax-cli, against the program's own --help: every
# option and command that --help lists is offered, and nothing else; after
# --key-file, file names are.
# Usage: completion_test.sh COMPLETION-FILE VLMAX-CLI
set -euo pipefail
completion=${1:?usage: completion_test.sh COMPLETION-FILE VLMAX-CLI}
cli=${2:?usage: completion_test.sh COMPLETION-FILE VLMAX-CLI}

failures=0
checks=0
# shellcheck source=packaging/vlmax-cli.bash-completion
source "$completion"
[[ "$(complete -p vlmax-cli)" == "complete -F _vlmax_cli vlmax-cli" ]] ||
  { echo "FAIL: the file does not register _vlmax_cli for vlmax-cli" >&2; exit 1; }

# complete_line "LINE": what the completion offers for the last word of
# LINE, sorted, one a line (a LINE ending in a blank completes a new word).
# bash splits words at blanks and at '='.
complete_line() {
  local line=$1
  read -ra COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=("")
  [[ $line == *= ]] && COMP_WORDS[-1]="" && COMP_WORDS[-2]="="
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _vlmax_cli vlmax-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}" | sort; fi
}

expect() {  # LINE EXPECTED-WORDS...
  local line=$1 got want
  shift
  got=$(complete_line "$line" | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
  checks=$((checks + 1))
  if [[ $got != "$want" ]]; then
    printf 'FAIL: "%s" offers [%s], expected [%s]\n' "$line" "$got" "$want" >&2
    failures=$((failures + 1))
  fi
}

# What --help lists: the options (each "-x, --long <arg>  text" line) and
# the commands ("Usage: ... encode|decode").
help=$("$cli" --help)
mapfile -t help_options < <(sed -n 's/^  \(-[^ ].*\)  .*/\1/p' <<<"$help" | tr ',' '\n' |
  sed 's/^ *//; s/ <.*//; s/ *$//' | sed '/^$/d')
read -ra help_commands <<<"$(sed -n 's/^Usage: .* \([a-z|]*\)$/\1/p' <<<"$help" | tr '|' ' ')"
((${#help_options[@]} >= 4)) || { echo "FAIL: read only ${help_options[*]} from --help" >&2; exit 1; }
((${#help_commands[@]} == 2)) || { echo "FAIL: read the commands '${help_commands[*]}' from --help" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/keys"
: >"$scratch/keys/secret.key"
: >"$scratch/keys/spare key.txt"
cd "$scratch"

expect "vlmax-cli -" "${help_options[@]}"
expect "vlmax-cli " "${help_commands[@]}"
expect "vlmax-cli en" encode
expect "vlmax-cli --key" --key-file
expect "vlmax-cli --key-file keys/s" "keys/secret.key" "keys/spare key.txt"
expect "vlmax-cli --key-file keys/sp" "keys/spare key.txt"
expect "vlmax-cli --key-file=keys/se" keys/secret.key
expect "vlmax-cli --key-file=" keys
expect "vlmax-cli --key-file keys/secret.key " "${help_commands[@]}"
expect "vlmax-cli --key-file=keys/secret.key --bytes " "${help_commands[@]}"
# One command only; after it, the options that may still come.
expect "vlmax-cli decode "
expect "vlmax-cli decode --" --key-file --bytes
expect "vlmax-cli encode --bytes -" --key-file --bytes
# Help and version stand alone.
expect "vlmax-cli --help "
expect "vlmax-cli --version -"
# After "--" only the command.
expect "vlmax-cli -- " "${help_commands[@]}"
expect "vlmax-cli -- -"

printf '%d passed, %d failed\n' "$((checks - failures))" "$failures"
((failures == 0))
