#!/usr/bin/env bash
# Configures and builds gmatrix (Release) into build/: every target, or only the targets named
# (scripts/build.sh gmatrix builds the program alone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$root/build" -j"$(nproc)" "${targets[@]}"
