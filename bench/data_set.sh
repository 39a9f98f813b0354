# The simulated data set of the benchmarks, sourced by bench/run.sh, bench/distributed.sh and
# bench/qc.sh: bench_data_set ROOT ANIMALS MARKERS [FORCE [SIMULATOR OPTIONS...]] sets $data to
# bench/data/<animals>x<markers>/ and simulates it there when it is not there yet (or when FORCE
# is 1: then with the extra simulator options).
bench_data_set() {
  local root=$1 animals=$2 markers=$3 force=${4:-0}
  shift $(($# < 4 ? $# : 4))
  data="$root/bench/data/${animals}x${markers}"
  if [ ! -f "$data/par.dat" ] || [ "$force" = 1 ]; then
    rm -rf "$data"
    mkdir -p "$data"
    "$root/build/gmatrix-simulate" --animals "$animals" --markers "$markers" --generations 5 \
      --missing 0.01 --seed 11 --out "$data" "$@" >/dev/null
  fi
}
