#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the "fuzz" preset, in build-fuzz/)
# and runs each for a bounded time, starting from the seeds in fuzz/corpus/,
# after a run over big inputs made here. Every input has a time limit, so a
# path that grows faster than its input fails like a crash. Fails on any crash, timeout, sanitizer report
# or failed check; what the runs found stays in build-fuzz/artifacts/.
#   FUZZ_SECONDS  seconds per target (default 50; all of it stays within
#                 about 7 minutes on 2 cores, a minute and a half on 15)
#   FUZZ_JOBS     targets run at the same time (default: one a core)
# The time limits of one input grow on a busy machine by the factor that the
# end-to-end tests measure (VLMAX_TEST_TIME_SCALE sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=tests/lib/harness.sh
source tests/lib/harness.sh
scale=$(measure_wait_scale)
seconds="${FUZZ_SECONDS:-50}"
jobs="${FUZZ_JOBS:-$(nproc)}"
build_dir="$root/build-fuzz"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p "$build_dir/artifacts"

# New inputs go to a corpus in the build folder; fuzz/corpus/ stays as it is.
for target in decode round_trip stream unicode_to_text codec nfc utf8_pieces; do mkdir -p "$build_dir/corpus/$target"; done

# Big inputs, run once each before the fuzzing with a time limit of their
# own: a path that takes the square of the time, such as normalizing a long
# text all over again for each piece of it, runs far beyond the limit here,
# while the fuzzing itself keeps to inputs small enough to try many.
big="$build_dir/big"
rm -rf "$big"
mkdir -p "$big/round_trip" "$big/stream" "$big/unicode_to_text" "$big/utf8_pieces"
head -c $((1 << 20)) /dev/urandom | { printf '\x10\x00'; cat; } >"$big/round_trip/message"
cp "$big/round_trip/message" "$big/stream/message"
# 2 MiB of decomposed letters (e + U+0301), then one character without a byte:
# UTF-8 refused and dropped, UTF-16 refused; then random pieces.
perl -e 'print "\x00", "e\xCC\x81" x 700000, "\xE2\x86\x92"' >"$big/unicode_to_text/decomposed-report"
perl -e 'print "\x01", "e\xCC\x81" x 700000, "\xE2\x86\x92"' >"$big/unicode_to_text/decomposed-drop"
perl -e 'print "\x02", "e\x00\x01\x03" x 700000, "\x92\x21"' >"$big/unicode_to_text/decomposed-utf16"
head -c $((2 << 20)) /dev/urandom | { printf '\x04'; cat; } >"$big/unicode_to_text/pieces-report"
head -c $((2 << 20)) /dev/urandom | { printf '\x07'; cat; } >"$big/unicode_to_text/pieces-utf16-drop"
# A code text and a letter in UTF-8, cut into pieces of about 1000 bytes.
head -c $((1 << 20)) /dev/urandom | perl -0777 -ne 'binmode STDOUT, ":utf8"; print "\x00\xe8\x03";
  print map { chr(0xC0 + ord($_) % 55) . (ord($_) % 5 ? "" : " ") } split //' >"$big/utf8_pieces/code-text"
perl -e 'binmode STDOUT, ":utf8"; print "\x01\x10\x00", map { ("Gr\x{fc}\x{df}e \x{20ac}\r\n", "e\x{301}", "\x{2192}")[$_ % 3] } 1 .. 200000' \
  >"$big/utf8_pieces/letter"
big_timeout=$((5 * scale))

# target, the seeds it shares, then its options: the longest input and the
# time limit of one input in seconds, with the sanitizers on.
targets=(
  "decode_vectors       decode          -max_len=65536 -timeout=$((2 * scale))"
  "decode_plain         decode          -max_len=65536 -timeout=$((2 * scale))"
  "round_trip_vectors   round_trip      -max_len=65536 -timeout=$((2 * scale))"
  "round_trip_plain     round_trip      -max_len=65536 -timeout=$((2 * scale))"
  "stream_vectors       stream          -max_len=65536 -timeout=$((2 * scale))"
  "stream_plain         stream          -max_len=65536 -timeout=$((2 * scale))"
  "stream_wide          stream          -max_len=65536 -timeout=$((2 * scale))"
  "unicode_to_text      unicode_to_text -max_len=65536 -timeout=$((2 * scale))"
  "codec                codec           -max_len=65536 -timeout=$((2 * scale))"
  "utf8_pieces          utf8_pieces     -max_len=65536 -timeout=$((2 * scale))"
  "unicode_to_text_narrow unicode_to_text -max_len=65536 -timeout=$((2 * scale))"
  "utf8_pieces_narrow   utf8_pieces     -max_len=65536 -timeout=$((2 * scale))"
  "unicode_to_text_wide unicode_to_text -max_len=65536 -timeout=$((2 * scale))"
  "utf8_pieces_wide     utf8_pieces     -max_len=65536 -timeout=$((2 * scale))"
  "nfc                  nfc             -max_len=256   -timeout=$((2 * scale))"
)

run() {
  local name=$1 corpus=$2
  shift 2
  local log="$build_dir/fuzz_$name.log"
  : >"$log"
  if [[ -d $big/$corpus ]] && ! timeout --kill-after=10 300 "$build_dir/fuzz_$name" -timeout="$big_timeout" \
      -artifact_prefix="$build_dir/artifacts/fuzz_$name-" "$big/$corpus"/* >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "FAILED: fuzz_$name on a big input within ${big_timeout}s (see $log and $build_dir/artifacts/)"
    return 1
  fi
  # The outer bound catches a fuzzer that does not stop by itself.
  if timeout --kill-after=10 $((seconds + 120)) "$build_dir/fuzz_$name" "$build_dir/corpus/$corpus" \
      "$root/fuzz/corpus/$corpus" -max_total_time="$seconds" "$@" -print_final_stats=1 \
      -artifact_prefix="$build_dir/artifacts/fuzz_$name-" >>"$log" 2>&1; then
    echo "fuzz_$name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1) runs, no failure"
  else
    tail -n 40 "$log"
    echo "FAILED: fuzz_$name (see $log and $build_dir/artifacts/)"
    return 1
  fi
}

echo "--- ${#targets[@]} targets, ${seconds}s each, $jobs at a time, $((2 * scale)) s at most an input"
pids=()
for entry in "${targets[@]}"; do
  # Each run ends within its outer bound, so this wait has one too.
  while (($(jobs -rp | wc -l) >= jobs)); do sleep 1; done
  # shellcheck disable=SC2086
  run $entry &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if ((failed)); then
  echo "FAILED: at least one fuzz target (see above)"
  exit 1
fi
echo "All fuzz targets passed"
