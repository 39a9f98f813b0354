#!/usr/bin/env bash
# Sets up, builds, and runs gmatrix on the example data set in examples/ (outputs go to examples/out/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
rm -rf "$root/examples/out"
mkdir -p "$root/examples/out"
cp "$root"/examples/*.dat "$root/examples/out/"
cd "$root/examples/out"
"$root/build/gmatrix"
