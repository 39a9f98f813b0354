#!/usr/bin/env bash
# The CPU of G in k parts (gmatrix --part i/k, one after another) against one whole run, from the
# text marker file and from a .bed of the same genotypes, and whether the parts' files joined in
# order are the whole run's G file. CPU is user + sys of each process (/usr/bin/time).
# Usage: bench/parts.sh [ANIMALS [MARKERS [K [BINARY]]]]     e.g. bench/parts.sh 5000 50000 4
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-5000}
markers=${2:-50000}
k=${3:-4}
gmatrix=${4:-$root/build/gmatrix}
[ -x "$gmatrix" ] || "$root/scripts/build.sh" gmatrix gmatrix-simulate >/dev/null
gmatrix=$(realpath "$gmatrix")  # the runs start in a folder of their own
data="$root/bench/data/plink_${animals}x${markers}"
if [ ! -f "$data/marker.bed" ]; then
  mkdir -p "$data"
  "$root/build/gmatrix-simulate" --animals "$animals" --markers "$markers" --generations 5 \
    --missing 0.01 --seed 11 --plink --out "$data" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in marker.bed marker.bim marker.fam marker.dat map.dat id.dat; do
  [ -f "$data/$f" ] && ln -s "$data/$f" "$work/$f"
done
par() {  # par FILE DATATYPE MARKERFILE
  printf '%s\n' '$MARKERFILE' "$3" '$MAPFILE' map.dat '$IDFILE' id.dat '$GMATRIXFILE' \
    gmatrix.txt '%PARSTART' '$DATATYPE' "$2" '$OUT_GMATRIX' 1 '$OUT_IGMATRIX' 0 '$CAL_DET' 0 \
    >"$work/$1"
}
cpu() {  # cpu LOG: user + sys seconds of the /usr/bin/time line
  awk '/^cpu/ { print $2 + $3 }' "$1"
}
run() {  # run PARFILE [--part i/k]: prints the CPU seconds
  (cd "$work" && /usr/bin/time -f "cpu %U %S %M" "$gmatrix" "$@" >run.log 2>time.log) ||
    { tail -3 "$work/run.log" >&2; exit 1; }
  cpu "$work/time.log"
}
inputs=(bed)
[ -f "$data/marker.dat" ] && inputs+=(text)
echo "$animals animals x $markers markers, $k parts, $(nproc) cores, load: $(uptime | sed 's/.*average: //')"
for input in "${inputs[@]}"; do
  if [ "$input" = bed ]; then par p.dat 4 marker.bed; else par p.dat 2 marker.dat; fi
  if [ "$input" = text ]; then
    printf '%s\n' '$DELIMITER' 1 '$A1A1CODE' 0 '$MISSGENOTYPE' 9 >>"$work/p.dat"
  fi
  whole=$(run p.dat)
  mv "$work/gmatrix.txt" "$work/whole.txt"
  total=0
  for ((i = 1; i <= k; i++)); do
    c=$(run p.dat --part "$i/$k")
    total=$(echo "$total + $c" | bc)
  done
  joined=same
  for ((i = 1; i <= k; i++)); do cat "$work/gmatrix.txt.part_${k}_$i"; done | cmp -s - "$work/whole.txt" ||
    joined=DIFFERENT
  printf '%-5s whole %7.2f s CPU, %d parts %7.2f s CPU, ratio %.2f; joined parts %s as the whole G file\n' \
    "$input" "$whole" "$k" "$total" "$(echo "$total / $whole" | bc -l)" "$joined"
  rm -f "$work"/gmatrix.txt*
done
