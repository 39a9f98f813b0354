#!/bin/bash
# Joins the files of a run split into parts (gmatrix --part i/k) into the files of the whole run,
# after checking every part against its console log: the log says which rows the part holds,
# which files it wrote and how many records each holds, and that the part ended successfully.
#
#   scripts/merge-parts.sh K LOG_PATTERN
#
# K is the number of parts; LOG_PATTERN is the path of a part's console log with %i standing for
# the part's number, e.g. 'logs/part-%i.log'. The part files are named in the logs (relative to the
# working directory the parts ran in, which must be this one). Nothing is joined unless every part
# is present and complete; a joined file is written beside its parts under the name without the
# ".part_K_i" suffix. The part files are left in place.
set -euo pipefail

if [ $# -ne 2 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 K LOG_PATTERN   (LOG_PATTERN holds %i for the part number)" >&2
  exit 2
fi
k=$1
pattern=$2
fail() {
  echo "merge-parts: $*" >&2
  exit 1
}

# Records of a part file: values of a binary file, lines of a text file.
records() {
  case "$1" in
    *.bin.part_*) echo $(($(stat -c %s "$1") / 4)) ;;
    *) wc -l <"$1" | tr -d ' ' ;;
  esac
}

next=1
total=""
files=""
for i in $(seq 1 "$k"); do
  log=${pattern//%i/$i}
  [ -f "$log" ] || fail "part $i of $k: no log $log"
  grep -q "Part $i of $k of G-matrix has been built successfully" "$log" ||
    fail "part $i of $k did not finish (see $log)"
  rows=$(grep -o "Part $i of $k: rows [0-9]* to [0-9]* of [0-9]*" "$log") ||
    fail "part $i of $k: $log states no row range"
  read -r first last n < <(echo "$rows" | sed 's/.*rows \([0-9]*\) to \([0-9]*\) of \([0-9]*\)/\1 \2 \3/')
  [ "$first" -eq "$next" ] || fail "part $i of $k starts at row $first, not $next"
  [ -z "$total" ] || [ "$n" -eq "$total" ] || fail "part $i of $k is of $n rows, not $total"
  total=$n
  next=$((last + 1))
  names=""
  while read -r name count; do
    [ -f "$name" ] || fail "part $i of $k: $name is missing"
    [ "$(records "$name")" -eq "$count" ] ||
      fail "part $i of $k: $name holds $(records "$name") records, its log says $count"
    names="$names ${name%.part_${k}_$i}"
  done < <(grep -o "Part file .*: [0-9]* records" "$log" | sed 's/^Part file \(.*\): \([0-9]*\) records$/\1 \2/')
  [ -n "$names" ] || fail "part $i of $k: $log names no file"
  [ -z "$files" ] || [ "$names" = "$files" ] || fail "part $i of $k wrote other files than part 1"
  files=$names
done
[ $((next - 1)) -eq "$total" ] || fail "the parts end at row $((next - 1)) of $total"

for f in $files; do
  parts=()
  for i in $(seq 1 "$k"); do parts+=("$f.part_${k}_$i"); done
  cat "${parts[@]}" >"$f.merging"
  mv "$f.merging" "$f"
  echo "merge-parts: $f from $k parts"
done
