#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for a
# bounded time, starting from the seeds in fuzz/corpus/. Fails on any crash,
# sanitizer report or failed check; what the runs found stays in
# build-fuzz/artifacts/.
#   FUZZ_SECONDS  seconds per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds="${FUZZ_SECONDS:-60}"
build_dir="$root/build-fuzz"

BUILD_DIR=$build_dir BUILD_TARGETS=fuzz_targets scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLMAX_FUZZ=ON -DVLMAX_TESTS=OFF -DVLMAX_BENCH=OFF -DVLMAX_GUI=OFF

mkdir -p "$build_dir/artifacts"
summary=()
for target in decode round_trip; do
  for variant in vectors plain; do
    name="fuzz_${target}_${variant}"
    # New inputs go to a corpus in the build folder; fuzz/corpus/ stays as it is.
    corpus="$build_dir/corpus/$target"
    mkdir -p "$corpus"
    log="$build_dir/$name.log"
    echo "--- $name: ${seconds}s"
    if ! "$build_dir/$name" "$corpus" "$root/fuzz/corpus/$target" -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$name-" >"$log" 2>&1; then
      tail -n 40 "$log"
      echo "FAILED: $name (see $log and $build_dir/artifacts/)"
      exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    summary+=("$name: ${runs:-?} runs, no failure")
  done
done
printf '%s\n' "${summary[@]}"
