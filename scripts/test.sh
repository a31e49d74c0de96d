#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# unit tests, the sanitizer build, the fuzz targets, the tests in a real X
# server and in a Wayland compositor, the Windows build under Wine, the
# package checks and the web edition in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

step() { printf '\n=== %s ===\n' "$*"; }

step "Installing missing packages"
scripts/install-deps.sh test

step "Build with warnings as errors"
BUILD_DIR=build scripts/build.sh -DVLMAX_WERROR=ON -DVLMAX_TESTS=ON -DVLMAX_BENCH=ON

step "Unit tests"
ctest --test-dir build --output-on-failure -j "$jobs"

step "Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR=build-asan scripts/build.sh -DVLMAX_WERROR=ON -DVLMAX_SANITIZE=ON -DVLMAX_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

for part in fuzz x11 wayland windows package web; do
  if [[ -x "scripts/test-$part.sh" ]]; then
    step "Tests: $part"
    "scripts/test-$part.sh"
  fi
done

step "All tests passed"
