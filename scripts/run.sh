#!/usr/bin/env bash
# Installs what is missing, builds Velmira Max and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh -DVLMAX_TESTS=OFF -DVLMAX_BENCH=OFF
if [[ -x build/vlmax ]]; then
  cd build && exec ./vlmax
else
  exec build/vlmax-cli --help
fi
