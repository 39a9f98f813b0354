#!/usr/bin/env bash
# Times each phase of gmatrix on a simulated data set and reports the median over several runs.
# Usage: bench/run.sh [ANIMALS [MARKERS [RUNS [extra gmatrix-simulate options...]]]]
#   bench/run.sh 5000 50000 3
#   bench/run.sh 2000 20000 5 --set OUT_GMATRIX=1 --set OUTPRECISION=0
# Prints, per console timing line and for the wall time and peak memory of the whole run, the
# median over RUNS runs; then gmatrix-floors on the same data set: each heavy phase next to its
# floor (bare dsyrk, bare 8-bit product, dpotrf + dpotri, a read of the marker file, a write of
# the G file) and the ratio, timed side by side in one process. Data sets are kept in
# bench/data/<animals>x<markers>/ for reuse.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-2000}
markers=${2:-20000}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
"$root/scripts/build.sh" >/dev/null
source "$root/bench/data_set.sh"
bench_data_set "$root" "$animals" "$markers" "$(($# > 0 ? 1 : 0))" "$@"
echo "data: $animals animals x $markers markers ($(du -h "$data/marker.dat" | cut -f1) marker file), $runs runs, $(nproc) cores"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((r = 1; r <= runs; r++)); do
  start=$(date +%s.%N)
  (cd "$data" && /usr/bin/time -f "peak_rss_kb %M" "$root/build/gmatrix" >run.log 2>time.log)
  end=$(date +%s.%N)
  # A timing line: the label, then the seconds in the last 24 columns.
  awk '/^ Time used/ { l = substr($0, 2, length($0) - 25); sub(/[ =]+$/, "", l);
        v = substr($0, length($0) - 23); gsub(/ /, "", v); print l "|" v }' "$data/run.log" >>"$results"
  echo "wall seconds|$(echo "$end - $start" | bc)" >>"$results"
  echo "peak memory MB|$(($(awk '/peak_rss_kb/ {print $2}' "$data/time.log") / 1024))" >>"$results"
done
echo "median of $runs runs:"
sort -t'|' -k1,1 -s "$results" | awk -F'|' '
  { v[$1] = v[$1] " " $2; n[$1]++ }
  END { for (k in v) { split(substr(v[k], 2), a, " "); m = n[k];
        for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
        printf "  %-45s %12.3f\n", k, a[int((m + 1) / 2)] } }' | sort
if [ -x "$root/build/gmatrix-floors" ]; then
  echo "phases next to their floors (gmatrix-floors, $runs runs):"
  "$root/build/gmatrix-floors" "$data" "$runs" | sed 's/^/  /'
fi
