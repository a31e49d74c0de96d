#!/usr/bin/env bash
# Compares vlmax-cli with coreutils base64 on the same random data (64 MiB):
# "vlmax-cli encode --bytes" against "base64", and "vlmax-cli decode --bytes"
# (of that code text) against "base64 -d" (of that base64 text), each in two
# ways: from a file to /dev/null, and through pipes on both sides
# ("cat file | ... | cat >/dev/null"), as with a clipboard program
# ("xclip -o | vlmax-cli decode ... | xclip -i"). The runs take turns; the
# medians and their ratio are printed (1.0 or less: vlmax-cli is as fast).
#   BUILD_DIR  where vlmax-cli is (default: build)
#   REPEAT     runs of each (default: 7)
#   MIB        size of the data in MiB (default: 64)
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${BUILD_DIR:-build}/vlmax-cli"
repeat="${REPEAT:-7}"
mib="${MIB:-64}"
[[ -x $cli ]] || { echo "no $cli: build it first (scripts/build.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c "$((mib << 20))" /dev/urandom >"$work/data"
head -c 32 /dev/urandom >"$work/key"
"$cli" encode --bytes --key-file "$work/key" <"$work/data" >"$work/code"
base64 <"$work/data" >"$work/base64"
"$cli" decode --bytes --key-file "$work/key" <"$work/code" | cmp -s - "$work/data" \
  || { echo "vlmax-cli does not give the data back" >&2; exit 1; }

# Microseconds that a command takes, its output thrown away: from the
# file itself, or through pipes.
micros() {
  local how=$1 input=$2 start end
  shift 2
  start=${EPOCHREALTIME/[.,]/}
  if [[ $how == file ]]; then
    "$@" <"$input" >/dev/null
  else
    cat "$input" | "$@" | cat >/dev/null
  fi
  end=${EPOCHREALTIME/[.,]/}
  echo $((end - start))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
for ((i = 0; i < repeat; i++)); do
  for how in file pipe; do
    times[vlmax_encode_$how]+="$(micros $how "$work/data" "$cli" encode --bytes --key-file "$work/key") "
    times[base64_encode_$how]+="$(micros $how "$work/data" base64) "
    times[vlmax_decode_$how]+="$(micros $how "$work/code" "$cli" decode --bytes --key-file "$work/key") "
    times[base64_decode_$how]+="$(micros $how "$work/base64" base64 -d) "
  done
done

printf '%s MiB of random data, median of %s runs each\n' "$mib" "$repeat"
printf '%-14s %16s %16s %8s\n' "" "vlmax-cli (ms)" "base64 (ms)" "ratio"
for how in file pipe; do
  for op in encode decode; do
    ours=$(tr ' ' '\n' <<<"${times[vlmax_${op}_$how]}" | grep . | median)
    theirs=$(tr ' ' '\n' <<<"${times[base64_${op}_$how]}" | grep . | median)
    awk -v what="$op $how" -v a="$ours" -v b="$theirs" \
      'BEGIN { printf "%-14s %16.1f %16.1f %8.2f\n", what, a / 1000, b / 1000, a / b }'
  done
done
