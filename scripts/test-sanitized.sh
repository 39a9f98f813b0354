#!/usr/bin/env bash
# Builds gmatrix and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (no benchmarks) and runs the whole test suite there. Any sanitizer report fails it:
# UBSan stops at the first finding, and a report in a run of the binary exits with status 86,
# which no test accepts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
launcher=()
# Paths are taken relative to the checkout, so a checkout elsewhere finds the same entries.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DGM_SANITIZE=ON -DGM_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$root/build-asan" -j"$(nproc)"
cd "$root/build-asan"
export ASAN_OPTIONS=exitcode=86:detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --output-on-failure -j"$(nproc)"
