#!/usr/bin/env bash
# Configures and builds gmatrix (Release) into build/: every target, or only the targets named
# (scripts/build.sh gmatrix builds the program alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A compiler cache, when there is one, makes a rebuild after a small change (or a fresh checkout
# built before on this machine) take seconds instead of minutes.
launcher=()
# Paths are taken relative to the checkout, so a checkout elsewhere finds the same entries.
export CCACHE_BASEDIR="$root"
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$root/build" -j"$(nproc)" "${targets[@]}"
