#!/usr/bin/env bash
# A wide PLINK data set for the memory of the packed genotype store: the simulated .bed of
# ANIMALS x BASE markers (bench/data/plink_<animals>x<base>, made with gmatrix-simulate --plink)
# with its marker records repeated COPIES times under new marker names, so that 10,000 x 300,000
# takes the time of simulating 10,000 x 50,000. Then times one run of gmatrix on it (peak memory).
# Usage: bench/wide_bed.sh [ANIMALS [BASE [COPIES]]]     e.g. bench/wide_bed.sh 10000 50000 6
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-10000}
base=${2:-50000}
copies=${3:-6}
"$root/scripts/build.sh" gmatrix gmatrix-simulate >/dev/null
src="$root/bench/data/plink_${animals}x${base}"
if [ ! -f "$src/marker.bed" ]; then
  mkdir -p "$src"
  "$root/build/gmatrix-simulate" --animals "$animals" --markers "$base" --generations 5 \
    --missing 0.01 --seed 11 --plink --out "$src" >/dev/null
fi
out="$root/bench/data/plink_${animals}x$((base * copies))"
if [ ! -f "$out/marker.bed" ]; then
  mkdir -p "$out"
  cp "$src/marker.fam" "$src/id.dat" "$out/"
  : >"$out/map.dat"
  : >"$out/marker.bim"
  printf '\x6c\x1b\x01' >"$out/marker.bed"
  for ((c = 1; c <= copies; c++)); do
    tail -c +4 "$src/marker.bed" >>"$out/marker.bed"
    awk -v c="$c" '{ $2 = $2 "_" c; print }' OFS='\t' "$src/marker.bim" >>"$out/marker.bim"
    awk -v c="$c" '{ $1 = $1 "_" c; print }' "$src/map.dat" >>"$out/map.dat"
  done
  cat >"$out/par.dat" <<'PAR'
$MARKERFILE
marker.bed
$MAPFILE
map.dat
$IDFILE
id.dat
$GMATRIXFILE
gmatrix.txt
%PARSTART
$DATATYPE
4
$OUT_GMATRIX
1
$OUT_IGMATRIX
0
$CAL_DET
0
PAR
fi
echo "data: $animals animals x $((base * copies)) markers from a .bed ($(du -h "$out/marker.bed" | cut -f1))"
(cd "$out" && /usr/bin/time -f "wall %e s, user %U s, sys %S s, peak memory %M kB" \
  "$root/build/gmatrix" >run.log 2>time.log) || { tail -5 "$out/run.log"; exit 1; }
grep -E "^ Time used" "$out/run.log" || true
tail -1 "$out/time.log"
