#!/usr/bin/env bash
# Deep pedigrees: times the inbreeding step and the pedigree phase, and the whole run of gmatrix.
# Usage: bench/deep_pedigree.sh [RUNS [CASE...]]      (default: 3 runs of deep100 deep50 sim50)
#   deep100  1,000,000 animals in 100 equal generations, generation 0 founders, every later
#            animal with a sire from 5 % of the previous generation's males and a dam from its
#            females; the 5,000 last animals genotyped, 300 markers, AGSCALE 1
#   deep50   the same in 50 generations
#   sim50    the simulator's --animals 5000 --markers 2000 --generations 50
#            --per-generation 20000 --seed 3, AGSCALE 1
#   shallow10 the simulator's --animals 5000 --markers 300 --generations 10
#            --per-generation 100000 --seed 3, AGSCALE 1 (the shallow pedigree to compare with)
#   sim10m   national size: the simulator's --animals 20000 --markers 300 --generations 49
#            --per-generation 200000 --seed 3, AGSCALE 1: 10,000,000 animals in 50 generations
#            (200,000 founders and 49 generations of 200,000), the 20,000 youngest genotyped
# Each timed command is stopped after GM_BENCH_LIMIT seconds (default 1200) and reported as not
# finished: the sweeps of the largest cases take far longer.
# Data sets are kept in bench/data/<case>/ (or GM_BENCH_DATA/<case>/) for reuse. Prints the
# medians over RUNS runs: from the step timer (wall and processor seconds of reading the pedigree,
# the inbreeding of the ancestry of the genotyped animals, the whole indirect A11, the sparse
# A-inverse of the whole pedigree, and the size of the live windows: of the first two, and of the
# parents' inbreeding of A-inverse, each used where it fits), and from gmatrix itself (wall
# seconds, peak memory, and its "Time used" lines, which count the processor seconds of all
# threads).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
limit=${GM_BENCH_LIMIT:-1200}
shift $(($# > 0 ? 1 : 0))
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(deep100 deep50 sim50)
# Only what the cases run (the machine is shared; the tests and other benchmarks are not needed).
"$root/scripts/build.sh" gmatrix gmatrix-simulate gm_pedigree_bench >/dev/null
sim="$root/build/gmatrix-simulate"
steps="$root/build/gm_pedigree_bench"
data_root=${GM_BENCH_DATA:-$root/bench/data}

make_data() {
  local name=$1 data="$data_root/$1"
  [ -f "$data/par.dat" ] && return
  rm -rf "$data"
  mkdir -p "$data"
  case $name in
    deep100 | deep50)
      local generations=${name#deep} size
      size=$((1000000 / generations))
      # The simulator writes the genotypes and files of the 5,000 youngest (their IDs are
      # 1001 + pedigree index); the pedigree is then replaced by the generator's.
      "$sim" --animals 5000 --markers 300 --founders "$size" --generations $((generations - 1)) \
        --per-generation "$size" --seed 5 --set AGSCALE=1 --out "$data" >/dev/null
      "$steps" generate 1000000 "$generations" 7 1001 >"$data/pedigree.dat"
      ;;
    sim50)
      "$sim" --animals 5000 --markers 2000 --generations 50 --per-generation 20000 --seed 3 \
        --set AGSCALE=1 --out "$data" >/dev/null
      ;;
    sim10m)
      "$sim" --animals 20000 --markers 300 --generations 49 --per-generation 200000 --seed 3 \
        --set AGSCALE=1 --out "$data" >/dev/null
      ;;
    shallow10)
      "$sim" --animals 5000 --markers 300 --generations 10 --per-generation 100000 --seed 3 \
        --set AGSCALE=1 --out "$data" >/dev/null
      ;;
    *) echo "unknown case $name" >&2; exit 2 ;;
  esac
}

for name in "${cases[@]}"; do
  make_data "$name"
  data="$data_root/$name"
  genotyped=5000
  [ "$name" = sim10m ] && genotyped=20000
  echo "== $name: $(wc -l <"$data/pedigree.dat") pedigree lines, $genotyped genotyped, $runs runs, $(nproc) cores"
  timeout "$limit" "$steps" time "$data/pedigree.dat" "$genotyped" "$runs" ||
    echo "step timer: not finished within $limit s"
  results=$(mktemp)
  for ((r = 1; r <= runs; r++)); do
    start=$(date +%s.%N)
    if ! (cd "$data" && timeout "$limit" /usr/bin/time -f "peak_rss_kb %M" "$root/build/gmatrix" \
      >run.log 2>time.log); then
      echo "gmatrix: not finished within $limit s (or failed; see $data/run.log)"
      continue
    fi
    end=$(date +%s.%N)
    awk '/^ Time used/ { l = substr($0, 2, length($0) - 25); sub(/[ =]+$/, "", l);
          v = substr($0, length($0) - 23); gsub(/ /, "", v); print l " (processor)|" v }' \
      "$data/run.log" >>"$results"
    echo "gmatrix wall seconds|$(echo "$end - $start" | bc)" >>"$results"
    echo "gmatrix peak memory MB|$(($(awk '/peak_rss_kb/ {print $2}' "$data/time.log") / 1024))" >>"$results"
  done
  [ -s "$results" ] || { rm -f "$results"; continue; }
  echo "gmatrix, median of $runs runs:"
  sort -t'|' -k1,1 -s "$results" | awk -F'|' '
    { v[$1] = v[$1] " " $2; n[$1]++ }
    END { for (k in v) { split(substr(v[k], 2), a, " "); m = n[k];
          for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
          printf "  %-45s %12.3f\n", k, a[int((m + 1) / 2)] } }' | sort
  rm -f "$results"
done
