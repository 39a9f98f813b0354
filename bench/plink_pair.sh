#!/usr/bin/env bash
# gmatrix against PLINK 2's relationship matrix on the same genotypes: whole runs, side by side.
# Usage: bench/plink_pair.sh [ANIMALS [MARKERS [PAIRS [GMATRIX OPTIONS...]]]]
#   bench/plink_pair.sh 5000 50000 3
#   bench/plink_pair.sh 5000 50000 3 --set DIRECT_WRITE=1
# The data set (bench/data/plink_<animals>x<markers>/) is simulated once with --plink, so that
# marker.dat and marker.bed hold the same genotypes; gmatrix runs its default settings with only
# the G file asked for ($OUT_IGMATRIX and $CAL_DET 0): text marker file to triangular G file.
# PLINK 2 runs `plink2 --bfile marker --make-rel triangle` (its text relationship triangle). Both
# use every core. The two alternate, PAIRS times, the first of each pair taking turns, so that a
# drift of a shared machine's speed touches both alike; printed are each pair's wall seconds and
# ratio, the medians, gmatrix's peak memory and the load average before and after.
# PLINK 2 is Debian's plink2 package (apt-get install plink2); it is a yardstick of the benchmark
# only, not something gmatrix needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-5000}
markers=${2:-50000}
pairs=${3:-3}
shift $(($# < 3 ? $# : 3))
options=("$@")  # given to every gmatrix run
if ! command -v plink2 >/dev/null; then
  echo "plink2 is not installed: apt-get install plink2 (Debian's PLINK 2 package)" >&2
  exit 1
fi
"$root/scripts/build.sh" gmatrix gmatrix-simulate >/dev/null
data="$root/bench/data/plink_${animals}x${markers}"
if [ ! -f "$data/marker.bed" ]; then
  rm -rf "$data"
  mkdir -p "$data"
  "$root/build/gmatrix-simulate" --animals "$animals" --markers "$markers" --generations 5 \
    --missing 0.01 --seed 11 --plink --set OUT_IGMATRIX=0 --set CAL_DET=0 --out "$data" >/dev/null
fi
echo "data: $animals animals x $markers markers ($(du -h "$data/marker.dat" | cut -f1) marker file), $pairs pairs, $(nproc) cores${options[*]:+, gmatrix options: ${options[*]}}"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
# One run of NAME: wall seconds and peak memory (MB) into the results.
measure() {
  local name=$1
  shift
  local start end
  start=$(date +%s.%N)
  (cd "$data" && /usr/bin/time -f "peak_rss_kb %M" "$@" >"$name.log" 2>"$name.time")
  end=$(date +%s.%N)
  echo "$name $(echo "$end - $start" | bc) $(($(awk '/peak_rss_kb/ {print $2}' "$data/$name.time") / 1024))" >>"$results"
}
gmatrix_run() { measure gmatrix "$root/build/gmatrix" par.dat "${options[@]}"; }
plink_run() { measure plink2 plink2 --bfile marker --make-rel triangle --out plink_rel; }
for ((r = 1; r <= pairs; r++)); do
  if ((r % 2)); then gmatrix_run; plink_run; else plink_run; gmatrix_run; fi
  g=$(awk '$1 == "gmatrix" { v = $2 } END { print v }' "$results")
  p=$(awk '$1 == "plink2" { v = $2 } END { print v }' "$results")
  printf 'pair %d: gmatrix %.2f s, plink2 %.2f s, ratio %.3f\n' "$r" "$g" "$p" "$(echo "$g / $p" | bc -l)"
  echo "ratio $(echo "$g / $p" | bc -l)" >>"$results"
done
rm -f "$data"/gmatrix.txt "$data"/plink_rel.rel "$data"/plink_rel.rel.id
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk '{ v[$1] = v[$1] " " $2; if (NF > 2) m[$1] = m[$1] " " $3 }
     function med(s,   a, k, i, j, t) { k = split(substr(s, 2), a, " ");
       for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
       return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
     END { printf "medians: gmatrix %.2f s (peak %d MB), plink2 %.2f s (peak %d MB), ratio of pairs %.3f\n",
           med(v["gmatrix"]), med(m["gmatrix"]), med(v["plink2"]), med(m["plink2"]), med(v["ratio"]) }' "$results"
