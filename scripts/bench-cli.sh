#!/usr/bin/env bash
# vlmax-cli against coreutils base64 on the same data: "vlmax-cli encode"
# against "base64" and "vlmax-cli decode" (of that code text) against
# "base64 -d" (of that base64 text), in the UTF-8 mode that people use, on
# Western-European text (accents, euro signs, line breaks), and with
# --bytes on random bytes; each from a file to /dev/null, from a file into
# a real file (which /dev/null hides: the system copies what is written
# into its cache, and the code text is four times the UTF-8 text), and
# through pipes on both sides ("cat file | ... | cat >/dev/null", as with a
# clipboard program). The data and the real output file are in $TMPDIR. The
# runs take turns, base64 in the same rounds as the anchor; printed are the
# medians, their ratio (1.0 or less: vlmax-cli is as fast), the slowest run
# against base64's median (the tail a busy machine gives), and each case's
# peak memory (resident, in MiB, as /usr/bin/time gives it), then the
# start-up time of "vlmax-cli --version" against "base64 --version".
#   BUILD_DIR  where vlmax-cli is (default: build)
#   OLD_CLI    another vlmax-cli to measure in the same runs (an older build)
#   REPEAT     runs of each (default: 5)
#   MIB        size of the data in MiB (default: 64)
#   DATA       which data: "text", "bytes" or both (default: "text bytes")
#   HOW        which ways: any of "file into-file pipe" (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${BUILD_DIR:-build}/vlmax-cli"
old="${OLD_CLI:-}"
repeat="${REPEAT:-5}"
mib="${MIB:-64}"
read -r -a datas <<<"${DATA:-text bytes}"
read -r -a hows <<<"${HOW:-file into-file pipe}"
[[ -x $cli ]] || { echo "no $cli: build it first (scripts/build.sh)" >&2; exit 1; }
[[ -z $old || -x $old ]] || { echo "no $old" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "no /usr/bin/time (package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
head -c "$((mib << 20))" /dev/urandom >"$work/bytes"
# Words of a letter, with accents, euro signs and line breaks: as many
# characters as the random data has bytes.
perl -CS -Mutf8 -e 'srand(7); my @w = qw(Grüße aus Köln café naïve für Œuvres und der die très señor Ärger
  the and of Straße Éclair déjà-vu 5 €); my $n = 0; while ($n < $ARGV[0]) { my $l = join(" ", map { $w[rand @w] } 1 .. 12) . ".\r\n"; $n += length($l); print $l }' \
  "$((mib << 20))" >"$work/text"
head -c 32 /dev/urandom >"$work/bytes-key"
printf 'The quick brown fox jumps over the lazy dog.\n' >"$work/text-key"
"$cli" encode --bytes --key-file "$work/bytes-key" <"$work/bytes" >"$work/bytes-code"
"$cli" encode --key-file "$work/text-key" <"$work/text" >"$work/text-code"
for data in bytes text; do base64 <"$work/$data" >"$work/$data-base64"; done
"$cli" decode --bytes --key-file "$work/bytes-key" <"$work/bytes-code" | cmp -s - "$work/bytes" \
  || { echo "vlmax-cli --bytes does not give the data back" >&2; exit 1; }
"$cli" decode --key-file "$work/text-key" <"$work/text-code" | cmp -s - "$work/text" \
  || { echo "vlmax-cli does not give the text back" >&2; exit 1; }

# Runs a command on input, from the file itself or through pipes, its
# output thrown away or written into a file (emptied first, outside the
# time); prints the microseconds it took and the peak memory of the
# command in KiB.
run() {
  local how=$1 input=$2 start end
  shift 2
  [[ $how == into-file ]] && : >"$work/out"
  start=${EPOCHREALTIME/[.,]/}
  if [[ $how == file ]]; then
    /usr/bin/time -f %M -o "$work/peak" "$@" <"$input" >/dev/null
  elif [[ $how == into-file ]]; then
    /usr/bin/time -f %M -o "$work/peak" "$@" <"$input" >"$work/out"
  else
    cat "$input" | /usr/bin/time -f %M -o "$work/peak" "$@" | cat >/dev/null
  fi
  end=${EPOCHREALTIME/[.,]/}
  echo "$((end - start)) $(tail -n 1 "$work/peak")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
slowest() { sort -n | tail -n 1; }

programs=(new)
[[ -n $old ]] && programs+=(old)
declare -A times peaks
for ((i = 0; i < repeat; i++)); do
  for data in "${datas[@]}"; do
    option=()
    [[ $data == bytes ]] && option=(--bytes)
    for how in "${hows[@]}"; do
      for program in "${programs[@]}"; do
        binary=$cli
        [[ $program == old ]] && binary=$old
        read -r t m < <(run $how "$work/$data" "$binary" encode "${option[@]}" --key-file "$work/$data-key")
        times[${program}_${data}_encode_$how]+="$t "
        peaks[${program}_${data}_encode_$how]+="$m "
        read -r t m < <(run $how "$work/$data-code" "$binary" decode "${option[@]}" --key-file "$work/$data-key")
        times[${program}_${data}_decode_$how]+="$t "
        peaks[${program}_${data}_decode_$how]+="$m "
      done
      read -r t m < <(run $how "$work/$data" base64)
      times[base64_${data}_encode_$how]+="$t "
      read -r t m < <(run $how "$work/$data-base64" base64 -d)
      times[base64_${data}_decode_$how]+="$t "
    done
  done
done

of() { tr ' ' '\n' <<<"$1" | grep . | median; }
worst() { tr ' ' '\n' <<<"$1" | grep . | slowest; }
printf '%s MiB of data, median of %s runs each; slowest: the slowest run against base64'"'"'s median;\n' "$mib" "$repeat"
printf 'memory is the peak resident size in MiB; files in %s\n' "${TMPDIR:-/tmp}"
printf 'text: %s bytes of UTF-8 text; its code text: %s bytes\n' "$(stat -c %s "$work/text")" "$(stat -c %s "$work/text-code")"
header="%-28s %10s %10s %7s %8s %9s"
[[ -n $old ]] && header+=" %11s %7s %8s %9s"
# shellcheck disable=SC2059
printf "$header\n" "" "vlmax (ms)" "base64" "ratio" "slowest" "memory" ${old:+"before (ms)" "ratio" "slowest" "memory"}
for data in "${datas[@]}"; do
  for how in "${hows[@]}"; do
    for op in encode decode; do
      key=${data}_${op}_$how
      label="$op $how"
      [[ $data == bytes ]] && label="$op --bytes $how"
      [[ $how == into-file ]] && label="${label% into-file} file > file"
      theirs=$(of "${times[base64_$key]}")
      line=$(awk -v what="$label" -v a="$(of "${times[new_$key]}")" -v b="$theirs" -v m="$(of "${peaks[new_$key]}")" \
        -v w="$(worst "${times[new_$key]}")" \
        'BEGIN { printf "%-28s %10.1f %10.1f %7.2f %8.2f %9.1f", what, a / 1000, b / 1000, a / b, w / b, m / 1024 }')
      if [[ -n $old ]]; then
        line+=$(awk -v a="$(of "${times[old_$key]}")" -v b="$theirs" -v m="$(of "${peaks[old_$key]}")" \
          -v w="$(worst "${times[old_$key]}")" \
          'BEGIN { printf " %11.1f %7.2f %8.2f %9.1f", a / 1000, a / b, w / b, m / 1024 }')
      fi
      echo "$line"
    done
  done
done

# Start-up: many runs of a command that does nothing else.
startup() {
  local start end n=200
  start=${EPOCHREALTIME/[.,]/}
  for ((k = 0; k < n; k++)); do "$@" >/dev/null; done
  end=${EPOCHREALTIME/[.,]/}
  echo $(((end - start) / n))
}
declare -A starts
for ((i = 0; i < repeat; i++)); do
  starts[new]+="$(startup "$cli" --version) "
  [[ -n $old ]] && starts[old]+="$(startup "$old" --version) "
  starts[base64]+="$(startup base64 --version) "
done
line=$(awk -v a="$(of "${starts[new]}")" -v b="$(of "${starts[base64]}")" \
  'BEGIN { printf "%-28s %10.2f %10.2f %7.2f", "start-up (--version)", a / 1000, b / 1000, a / b }')
if [[ -n $old ]]; then
  line+=$(awk -v a="$(of "${starts[old]}")" -v b="$(of "${starts[base64]}")" \
    'BEGIN { printf " %10.2f %7.2f", a / 1000, a / b }')
fi
echo "$line"
