#!/usr/bin/env bash
# gmatrix-mpi against gmatrix on one simulated data set: wall time and peak memory of whole runs.
# Usage: bench/distributed.sh [ANIMALS [MARKERS [RUNS [product|full]]]]
#   bench/distributed.sh 10000 50000 3
# product (the default) computes G alone ($OUT_GMATRIX, $OUT_IGMATRIX and $CAL_DET 0); full runs
# the data set's own par.dat (G file, inverse and log-determinant).
# Runs, in turn and RUNS times over (so that a drift of the machine's speed touches each alike):
#   gmatrix on 1 and on 2 threads, gmatrix-mpi on 1 process (2 threads), on 2 processes of 1
#   thread and on 4 processes of 1 thread;
# then the median of each, and the three ratios the distributed product is held to: one process
# against gmatrix (2 threads), 2 processes of 1 thread against gmatrix on 2 threads (wall time), and
# the peak memory of the largest of 4 processes against gmatrix's. The machine's load average is
# printed before and after: on a shared machine, figures taken under load are not comparable.
# The processes are not bound to cores (--bind-to none): bound, one process of 2 threads would run
# both on one core.
# Data sets are kept in bench/data/<animals>x<markers>/ (the same as bench/run.sh makes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
animals=${1:-10000}
markers=${2:-50000}
runs=${3:-3}
mode=${4:-product}
mpiexec=${MPIEXEC:-mpirun}
"$root/scripts/build.sh" gmatrix gmatrix-mpi gmatrix-simulate >/dev/null
source "$root/bench/data_set.sh"
bench_data_set "$root" "$animals" "$markers"
par=par.dat
if [ "$mode" = product ]; then
  par=par-product.dat
  awk 'skip { print "0"; skip = 0; next }
       /^\$(OUT_GMATRIX|OUT_IGMATRIX|CAL_DET)$/ { print; skip = 1; next } { print }' \
    "$data/par.dat" >"$data/$par"
fi
echo "data: $animals animals x $markers markers, $mode runs ($par), $runs rounds, $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
results=$(mktemp)
trap 'rm -f "$results"' EXIT
# One run: wall seconds and the peak memory of the largest process (MB) under NAME.
measure() {
  local name=$1
  shift
  (cd "$data" && /usr/bin/time -f "%e %M" -o time.log "$@" >run.log 2>err.log) ||
    { echo "$name failed:" >&2; cat "$data/run.log" "$data/err.log" >&2; exit 1; }
  read -r wall kb <"$data/time.log"
  echo "$name|$wall|$((kb / 1024))" >>"$results"
}
for ((r = 1; r <= runs; r++)); do
  measure "gmatrix, 1 thread" env OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 \
    "$root/build/gmatrix" "$par"
  measure "gmatrix, 2 threads" env OMP_NUM_THREADS=2 OPENBLAS_NUM_THREADS=2 \
    "$root/build/gmatrix" "$par"
  measure "gmatrix-mpi, 1 process x 2 threads" \
    "$mpiexec" --allow-run-as-root --oversubscribe --bind-to none -np 1 -x OMP_NUM_THREADS=2 \
    -x OPENBLAS_NUM_THREADS=2 "$root/build/gmatrix-mpi" "$par"
  measure "gmatrix-mpi, 2 processes x 1 thread" \
    "$mpiexec" --allow-run-as-root --oversubscribe --bind-to none -np 2 -x OMP_NUM_THREADS=1 \
    -x OPENBLAS_NUM_THREADS=1 "$root/build/gmatrix-mpi" "$par"
  measure "gmatrix-mpi, 4 processes x 1 thread" \
    "$mpiexec" --allow-run-as-root --oversubscribe --bind-to none -np 4 -x OMP_NUM_THREADS=1 \
    -x OPENBLAS_NUM_THREADS=1 "$root/build/gmatrix-mpi" "$par"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $runs runs (wall seconds, peak MB of the largest process), every run's wall:"
awk -F'|' '
  function median(s,   a, m, i, j, t) {
    m = split(substr(s, 2), a, " ")
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((m + 1) / 2)]
  }
  { if (!($1 in w)) order[++k] = $1; w[$1] = w[$1] " " $2; p[$1] = p[$1] " " $3 }
  END {
    for (i = 1; i <= k; i++) {
      n = order[i]; mw[n] = median(w[n]); mp[n] = median(p[n])
      printf "  %-38s %9.2f s %8d MB   (%s)\n", n, mw[n], mp[n], substr(w[n], 2)
    }
    g2 = "gmatrix, 2 threads"
    printf "targets:\n"
    printf "  1 process / gmatrix wall            %6.3f  (at most 1.15)\n", mw["gmatrix-mpi, 1 process x 2 threads"] / mw[g2]
    printf "  2 processes x 1 thread / gmatrix 2 threads wall %6.3f  (at most 1.15)\n", mw["gmatrix-mpi, 2 processes x 1 thread"] / mw[g2]
    printf "  4 processes: peak of a process / gmatrix peak   %6.3f  (at most 0.4)\n", mp["gmatrix-mpi, 4 processes x 1 thread"] / mp[g2]
  }' "$results"
