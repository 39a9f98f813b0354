#!/usr/bin/env bash
# Sets up, builds gmatrix (the program only), and runs it on the example data set in examples/
# (outputs go to examples/out/). An argument names another parameter file of examples/, e.g.
# par-plink.dat for the same genotypes as PLINK binary files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
parfile=${1:-par.dat}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" gmatrix
rm -rf "$root/examples/out"
mkdir -p "$root/examples/out"
cp "$root"/examples/*.dat "$root"/examples/marker.bed "$root"/examples/marker.bim \
  "$root"/examples/marker.fam "$root/examples/out/"
cd "$root/examples/out"
"$root/build/gmatrix" "$parfile"
