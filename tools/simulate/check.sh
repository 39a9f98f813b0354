#!/usr/bin/env bash
# Quick check of gmatrix-simulate: same seed gives the same files, and every layout and data type
# has the shape gmatrix reads. Given a gmatrix binary too, it also runs gmatrix on one seed written
# in every layout and data type: the genotypes are the same, so every G file must be the same.
# The PLINK binary files of --plink hold the same genotypes: 2 bits per animal and marker.
# Usage: tools/simulate/check.sh [path/to/gmatrix-simulate [path/to/gmatrix]]
set -uo pipefail
sim=${1:-build/gmatrix-simulate}
gmatrix=${2:+$(realpath "$2")}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
check() {  # check NAME COMMAND...: counts the outcome of one condition
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}
run() { "$sim" "$@" >/dev/null; }
small=(--animals 30 --markers 70 --generations 3 --missing 0.05)

# Same seed, same bytes; another seed, other genotypes; the missing rate leaves the rest alone.
run "${small[@]}" --seed 7 --out "$tmp/a"
run "${small[@]}" --seed 7 --out "$tmp/b"
run "${small[@]}" --seed 8 --out "$tmp/c"
run "${small[@]}" --seed 7 --missing 0 --out "$tmp/d"
check "same seed, same files" diff -r "$tmp/a" "$tmp/b"
check "other seed, other genotypes" bash -c "! cmp -s '$tmp/a/marker.dat' '$tmp/c/marker.dat'"
check "missing rate keeps the pedigree" cmp -s "$tmp/a/pedigree.dat" "$tmp/d/pedigree.dat"
check "no missing code without missing rate" bash -c "! grep -q ' 9' '$tmp/d/marker.dat'"

# Parents come before their offspring; every parent is an animal of the file or 0.
check "parents before offspring" awk '{seen[$1]=1} ($2!=0 && !seen[$2]) || ($3!=0 && !seen[$3]) {exit 1}' \
  "$tmp/a/pedigree.dat"
# The ID file lists the marker-file IDs in marker-file order.
check "ID file matches marker file" bash -c "diff <(cut -d' ' -f1 '$tmp/a/id.dat') <(cut -d' ' -f1 '$tmp/a/marker.dat')"

# Delimited layouts: fields per line = ID + nskip + codes; values in their range.
delimited() {  # delimited DATATYPE NSKIP SEPARATOR CODES_PER_MARKER PATTERN [options]
  local type=$1 nskip=$2 sep=$3 per=$4 pattern=$5
  shift 5
  local dir="$tmp/t$type-$nskip-$per$*"
  dir=${dir// /}
  run "${small[@]}" --datatype "$type" --nskip "$nskip" "$@" --out "$dir" || return 1
  awk -F"$sep" -v n=$((1 + nskip + 70 * per)) -v s=$((nskip + 2)) -v p="$pattern" '
    NF != n {exit 1} {for (i = s; i <= NF; i++) if ($i !~ p) exit 1}' "$dir/marker.dat"
}
check "type 1 delimited" delimited 1 0 ' ' 2 '^[0-4]$'
check "type 2 delimited, 2 skipped" delimited 2 2 ' ' 1 '^[0129]$'
check "type 2 commas, codes 1..3" delimited 2 1 ',' 1 '^[1235]$' --commas --a1a1code 1 --misscode 5
check "type 3 delimited" delimited 3 0 ' ' 1 '^(9|[0-1]\.[0-9][0-9][0-9]|2\.000)$'
check "type 3, negative codes" delimited 3 0 ' ' 1 '^(-9|-?[0-1]\.[0-9][0-9][0-9])$' --a1a1code -1 --misscode -9

# Fixed layout: the last blank of the first line ends the ID field on every line, then one digit
# per code.
fixed() {  # fixed DATATYPE CODES_PER_MARKER [options]
  local type=$1 per=$2
  shift 2
  run "${small[@]}" --datatype "$type" --layout fixed "$@" --out "$tmp/f$type" || return 1
  awk -v n=$((70 * per)) 'NR == 1 {w = match($0, / [^ ]*$/)}
    substr($0, w, 1) != " " || length($0) != w + n || substr($0, w + 1) !~ /^[0-9]+$/ {exit 1}' \
    "$tmp/f$type/marker.dat" && grep -qx 0 <(sed -n '/^\$DELIMITER$/{n;p}' "$tmp/f$type/par.dat")
}
check "type 1 fixed" fixed 1 2 --nskip 2
check "type 2 fixed" fixed 2 1

# One data set, every layout: gmatrix must build the same G from each.
same_g() {
  local first="" i=0 cfg
  for cfg in "--datatype 2" "--datatype 2 --layout fixed --nskip 2" \
    "--datatype 2 --commas --nskip 3 --a1a1code 1 --misscode 5" "--datatype 1" \
    "--datatype 1 --layout fixed" "--datatype 3 --dosage 0" \
    "--datatype 3 --layout fixed --dosage 0 --a1a1code -1 --misscode -9"; do
    i=$((i + 1))
    # shellcheck disable=SC2086
    run --animals 40 --markers 200 --seed 5 $cfg --out "$tmp/g$i" || return 1
    (cd "$tmp/g$i" && "$gmatrix" >log.txt) || return 1
    [ -s "$tmp/g$i/gmatrix.txt" ] || return 1
    [ -z "$first" ] && first="$tmp/g$i/gmatrix.txt"
    cmp -s "$first" "$tmp/g$i/gmatrix.txt" || { echo "G differs for: $cfg"; return 1; }
  done
  # The same genotypes as PLINK binary files, read as data type 4.
  run --animals 40 --markers 200 --seed 5 --plink --out "$tmp/gbed" || return 1
  sed -i 's/^marker\.dat$/marker.bed/' "$tmp/gbed/par.dat"
  sed -i '/^\$DATATYPE$/{n;s/.*/4/}' "$tmp/gbed/par.dat"
  (cd "$tmp/gbed" && "$gmatrix" >log.txt) || return 1
  cmp -s "$first" "$tmp/gbed/gmatrix.txt" || { echo "G differs for the .bed"; return 1; }
}
[ -n "$gmatrix" ] && check "same G from every layout" same_g

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
