#!/usr/bin/env bash
# Configures and builds the Linux programs into build/ (or $BUILD_DIR), with
# the "dev" preset and the CMake options given. BUILD_TARGETS
# (blank-separated) builds only those targets and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
read -ra targets <<<"${BUILD_TARGETS:-}"
cmake --preset dev -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" ${targets[@]:+--target "${targets[@]}"}
