#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for the given number of
# seconds (default 60), starting from its seed corpus in fuzz/corpus/<target>/. New inputs go to
# build-fuzz/corpus/<target>/, crashes to build-fuzz/crashes/<target>/. Exits 1 when a target
# found a crash.
#   fuzz/run.sh [seconds] [target ...]     targets: free_reader par_file genotype_line pedigree
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(free_reader par_file genotype_line pedigree)
out="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGM_BUILD_FUZZ=ON -DGM_BUILD_TESTS=OFF -DGM_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/crashes/$t"
  echo "== $t: $seconds s"
  if ! "$out/fuzz_$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/crashes/$t/" -print_final_stats=1 \
    "$out/corpus/$t" "$root/fuzz/corpus/$t" 2>"$out/$t.log"; then
    status=1
    echo "   crash: see $out/$t.log and $out/crashes/$t/"
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$out/$t.log" | sed 's/^/   /'
done
exit $status
