#!/usr/bin/env bash
# What quality control costs: the whole run (marker file to G file) with every filter and check on,
# against the same run without them, on one simulated data set.
# Usage: bench/qc.sh [ANIMALS [MARKERS [RUNS]]]
#   bench/qc.sh 10000 50000 3
# Both runs write the triangular G file and neither inverts G. The checked run adds the three
# filters, the parent-progeny check, the checks of G (with G against A22, which makes A11 from
# the data set's pedigree) and the report. The pair runs twice: without a pedigree in the plain
# run (the checked run then makes A11 for G against A22 alone), and with A11 blended into G in both
# (as single-step runs do: A11 is made either way). They run in turn, RUNS times over, then the
# medians of wall time and peak memory and their ratios are printed (target: wall at most 1.15x).
# Data sets are kept in bench/data/<animals>x<markers>/ (the same as bench/run.sh makes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-10000}
markers=${2:-50000}
runs=${3:-3}
"$root/scripts/build.sh" gmatrix gmatrix-simulate >/dev/null
source "$root/bench/data_set.sh"
bench_data_set "$root" "$animals" "$markers"
awk 'skip { print "0"; skip = 0; next }
     /^\$(OUT_IGMATRIX|CAL_DET)$/ { print; skip = 1; next } { print }' \
  "$data/par.dat" >"$data/par-g.dat"
cp "$data/par-g.dat" "$data/par-qc.dat"
printf '%s\n' '$MINCALLMARKER' 0.95 '$MINCALLANIMAL' 0.9 '$MINHWEP' 1e-8 '$PPCHECK' 1 \
  '$GCHECK' 1 '$OUT_QCREPORT' 1 >>"$data/par-qc.dat"
for p in g qc; do
  cp "$data/par-$p.dat" "$data/par-$p-blend.dat"
  printf '%s\n' '$PROP_A_to_G' 0.05 >>"$data/par-$p-blend.dat"
done
echo "data: $animals animals x $markers markers, $runs rounds, $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
measure() {
  local name=$1 par=$2
  (cd "$data" && /usr/bin/time -f "%e %M" -o time.log "$root/build/gmatrix" "$par" \
    >"run-$name.log" 2>err.log) ||
    { echo "$name failed:" >&2; cat "$data/run-$name.log" "$data/err.log" >&2; exit 1; }
  read -r wall kb <"$data/time.log"
  echo "$name|$wall|$((kb / 1024))" >>"$results"
}
for ((r = 1; r <= runs; r++)); do
  measure plain par-g.dat
  measure checked par-qc.dat
  measure plain-blend par-g-blend.dat
  measure checked-blend par-qc-blend.dat
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -F'|' '
  function median(s,   a, m, i, j, t) {
    m = split(substr(s, 2), a, " ")
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((m + 1) / 2)]
  }
  { w[$1] = w[$1] " " $2; p[$1] = p[$1] " " $3 }
  END {
    for (n in w) { mw[n] = median(w[n]); mp[n] = median(p[n]) }
    split("plain checked plain-blend checked-blend", names, " ")
    for (i = 1; i <= 4; i++) {
      n = names[i]
      printf "  %-14s %8.2f s %7d MB   (%s)\n", n, mw[n], mp[n], substr(w[n], 2)
    }
    printf "checked / plain:             wall %.3f (at most 1.15), peak %.3f\n", mw["checked"] / mw["plain"], mp["checked"] / mp["plain"]
    printf "checked-blend / plain-blend: wall %.3f (at most 1.15), peak %.3f\n", mw["checked-blend"] / mw["plain-blend"], mp["checked-blend"] / mp["plain-blend"]
  }' "$results"
