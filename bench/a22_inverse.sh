#!/usr/bin/env bash
# A22-inverse by its two paths side by side: the dense one (the indirect A11, its Cholesky factor
# and inverse) and the sparse one (the Schur complement of the pruned pedigree's A-inverse), with
# the estimated cost that chooses between them in a run.
# Usage: bench/a22_inverse.sh [RUNS [CASE:GENOTYPED ...]]   (default: 3 runs of gen1m:5000
#        gen2:5000 deep20:2000)
#   gen1m   the simulator's --generations 1 --per-generation 50000 --founders 950000 (1,000,000
#           animals, the genotyped ones among the 50,000 offspring)
#   gen2    --generations 2 --per-generation 400000 --founders 200000 (1,000,000 animals)
#   deep20  --generations 20 --per-generation 50000 --founders 50000 (1,050,000 animals)
# all with --animals 20000 --markers 300 --seed 11; GENOTYPED of the youngest are the genotyped
# animals (at most 20,000). Each path runs in a process of its own (gm_pedigree_bench a22i), so
# that its peak memory is its own; in a run of gmatrix the environment variable GM_A22I_PATH=dense
# or sparse forces a path the same way (for benchmarks and tests only).
# Prints the medians of the wall seconds (after the pedigree is read) and of the peak memory, and
# the ratios sparse / dense. The machine may be shared: the timings are as noisy as its load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
shift $(($# > 0 ? 1 : 0))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(gen1m:5000 gen2:5000 deep20:2000)
"$root/scripts/build.sh" gmatrix-simulate gm_pedigree_bench >/dev/null
sim="$root/build/gmatrix-simulate"
steps="$root/build/gm_pedigree_bench"
data_root=${GM_BENCH_DATA:-$root/bench/data}

make_data() {
  local name=$1 data="$data_root/a22i_$1"
  [ -f "$data/pedigree.dat" ] && return
  mkdir -p "$data"
  local shape
  case $name in
    gen1m) shape="--generations 1 --per-generation 50000 --founders 950000" ;;
    gen2) shape="--generations 2 --per-generation 400000 --founders 200000" ;;
    deep20) shape="--generations 20 --per-generation 50000 --founders 50000" ;;
    *) echo "unknown case $name" >&2; exit 2 ;;
  esac
  # shellcheck disable=SC2086
  "$sim" --animals 20000 --markers 300 $shape --seed 11 --out "$data" >/dev/null
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for c in "${cases[@]}"; do
  name=${c%%:*}
  n=${c#*:}
  make_data "$name"
  ped="$data_root/a22i_$name/pedigree.dat"
  echo "== $name: $(wc -l <"$ped") pedigree lines, $n genotyped, $runs runs, $(nproc) cores"
  "$steps" a22i "$ped" "$n" cost | sed 's/^/  /'
  for path in dense sparse; do
    out=$(mktemp)
    for ((r = 1; r <= runs; r++)); do "$steps" a22i "$ped" "$n" "$path" | grep "^$path:" >>"$out"; done
    sed -n 1p "$out" | sed 's/^/  /'
    sec=$(sed 's/.*total \([0-9.]*\) s.*/\1/' "$out" | median)
    mb=$(sed 's/.*peak \([0-9.]*\) MB.*/\1/' "$out" | median)
    echo "  $path: median $sec s, $mb MB"
    eval "${path}_s=$sec ${path}_mb=$mb"
    rm -f "$out"
  done
  # shellcheck disable=SC2154
  echo "  sparse / dense: time $(echo "scale=3; $sparse_s / $dense_s" | bc), memory $(echo "scale=3; $sparse_mb / $dense_mb" | bc)"
done
