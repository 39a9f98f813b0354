#!/usr/bin/env bash
# The single-step example of docs/single-step.md from end to end: gmatrix runs examples/par-single-step.dat
# on the example files in a temporary folder, then the Python snippet examples/single_step.py
# solves the mixed-model equations from the files it wrote. Fails unless the snippet runs and its
# solution satisfies the equations.
# Usage: check-single-step-example.sh GMATRIX PYTHON3
set -euo pipefail
gmatrix=$(realpath "$1")
python=$2
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples"/*.dat "$examples"/marker.bed "$examples"/marker.bim "$examples"/marker.fam "$work/"
cd "$work"
"$gmatrix" par-single-step.dat > log.txt
out=$("$python" "$examples/single_step.py")
echo "$out"
echo "$out" | grep -q '^mu '
residual=$(echo "$out" | awk '$1 == "max" && $2 == "residual" { print $3 }')
awk -v r="$residual" 'BEGIN { exit !(r != "" && r + 0 < 1e-8) }'
