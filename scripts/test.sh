#!/usr/bin/env bash
# Sets up, checks the formatting, builds, and runs every test through CTest, then once more under
# the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# Every C++ file formatted as .clang-format says, before anything is built.
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)"
# The whole suite a second time under AddressSanitizer and UndefinedBehaviorSanitizer.
"$root/scripts/test-sanitized.sh"
