#!/bin/bash
# Joins the files of a run split into parts (gmatrix --part i/k) into the files of the whole run,
# after checking every part against its console log and its sidecar files: the log says which rows
# the part holds, which files it wrote and how many records each holds, the part's fingerprint,
# and that the part ended successfully; the sidecar "<part file>.sum" beside each part file holds
# the content hash of the file as its run wrote it and the fingerprint.
#
#   scripts/merge-parts.sh K LOG_PATTERN
#
# K is the number of parts; LOG_PATTERN is the path of a part's console log with %i standing for
# the part's number, e.g. 'logs/part-%i.log'. The part files are named in the logs (relative to the
# working directory the parts ran in, which must be this one). Nothing is joined unless every part
# is present and complete, every part comes from the same run (the same fingerprint: build of the
# program, settings, part count and input files) and every part file is the one its run wrote (its
# XXH128 hash, computed with xxhsum, is the one of its sidecar). A log that several runs appended
# to counts by its last run. A joined file is written beside its parts under the name without the
# ".part_K_i" suffix. The part files are left in place. A join that fails (a full disk) names the
# file and the reason, and leaves no file under that name or the names after it.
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
command -v xxhsum >/dev/null ||
  fail "xxhsum is not installed (Debian package xxhash); it checks the part files' hashes"

# Records of a part file: values of a binary file, lines of a text file.
records() {
  case "$1" in
    *.bin.part_*) echo $(($(stat -c %s "$1") / 4)) ;;
    *) wc -l <"$1" | tr -d ' ' ;;
  esac
}

# The value of the line "<key> <value>" of a sidecar.
sum_field() {
  sed -n "s/^$2 //p" "$1" | head -n 1
}

# The text a sidecar's fingerprint is the hash of: every line after the "fingerprint" line.
fingerprint_text() {
  sed '1,/^fingerprint /d' "$1" | sed 's/ *$//'
}

next=1
total=""
files=""         # the joined files' names, one a line
first_log=""     # part 1's log, fingerprint and first sidecar, to compare the others with
first_print=""
first_sum=""
for i in $(seq 1 "$k"); do
  log=${pattern//%i/$i}
  part="part $i of $k"
  success="Part $i of $k of G-matrix has been built successfully"
  [ -f "$log" ] || fail "$part: no log $log"
  # A log written with >> holds every run of the part: only the last one counts. Each run starts
  # with the banner; one that failed before it (a parameter file that cannot be read) leaves its
  # message after the last success line. So the last run succeeded only when the success line
  # is the log's last line (but for the wall-time line that standard error adds).
  banner=$(grep -n "Constructing  G-Matrix and the inverse" "$log" | tail -n 1 | cut -d: -f1)
  [ -n "$banner" ] || fail "$part: $log holds no run of gmatrix"
  final=$(grep -v -e '^[[:space:]]*$' -e '^gmatrix: wall time' "$log" | tail -n 1 |
    sed -e 's/^ *//' -e 's/ *$//')
  if [ "$final" != "$success" ]; then
    if grep -qF "$success" "$log"; then
      fail "$part: the last run in $log did not finish (an earlier run's success line does not" \
        "count; see the end of $log and rerun part $i)"
    fi
    fail "$part did not finish (see $log)"
  fi
  run=$(tail -n +"$banner" "$log")
  rows=$(grep -o "Part $i of $k: rows [0-9]* to [0-9]* of [0-9]*" <<<"$run") ||
    fail "$part: $log states no row range"
  read -r first last n < <(sed 's/.*rows \([0-9]*\) to \([0-9]*\) of \([0-9]*\)/\1 \2 \3/' <<<"$rows")
  [ "$first" -eq "$next" ] || fail "$part starts at row $first, not $next"
  [ -z "$total" ] || [ "$n" -eq "$total" ] || fail "$part is of $n rows, not $total"
  total=$n
  next=$((last + 1))
  print=$(sed -n 's/^ *Part fingerprint: \([0-9a-f]*\) *$/\1/p' <<<"$run" | tail -n 1)
  [ -n "$print" ] ||
    fail "$part: $log states no fingerprint (a gmatrix before fingerprints? rerun the parts)"
  names=""
  sum_of_part=""
  while IFS= read -r entry; do
    name=${entry% *}
    count=${entry##* }
    base=${name%.part_"${k}"_"$i"}
    [ "$base" != "$name" ] || fail "$part: $log names $name, not a file of part $i of $k"
    [ -f "$name" ] || fail "$part: $name is missing"
    [ "$(records "$name")" -eq "$count" ] ||
      fail "$part: $name holds $(records "$name") records, its log says $count"
    sum="$name.sum"
    [ -f "$sum" ] || fail "$part: $sum is missing (the sidecar of $name)"
    [ "$(sum_field "$sum" fingerprint)" = "$print" ] ||
      fail "$part: $sum is of another run than $log (fingerprint $(sum_field "$sum" fingerprint)," \
        "the log's $print)"
    hash=$(xxhsum -H2 <"$name" | cut -d ' ' -f 1)
    [ "$hash" = "$(sum_field "$sum" xxh128)" ] ||
      fail "$part: $name is not the file its run wrote (XXH128 $hash, $sum says" \
        "$(sum_field "$sum" xxh128)): it changed after the run; rerun part $i"
    names+="$base"$'\n'
    [ -n "$sum_of_part" ] || sum_of_part=$sum
  done < <(sed -n 's/^ *Part file \(.*\): \([0-9]*\) records *$/\1 \2/p' <<<"$run")
  [ -n "$names" ] || fail "$part: $log names no file"
  if [ "$i" -eq 1 ]; then
    first_log=$log
    first_print=$print
    first_sum=$sum_of_part
  elif [ "$print" != "$first_print" ]; then
    {
      echo "merge-parts: parts 1 and $i of $k come from different runs: fingerprint $first_print" \
        "($first_log) and $print ($log); the parts of one G need the same build of gmatrix," \
        "settings, part count and input files. What differs (< part 1, > part $i):"
      diff <(fingerprint_text "$first_sum") <(fingerprint_text "$sum_of_part") | grep '^[<>]' || true
    } >&2
    exit 1
  fi
  [ -z "$files" ] || [ "$names" = "$files" ] || fail "$part wrote other files than part 1"
  files=$names
done
[ $((next - 1)) -eq "$total" ] || fail "the parts end at row $((next - 1)) of $total"

# Each file is joined into a temporary file beside it, then renamed into place, so that no one
# sees a part-written file under the joined name. The temporary file is made by mktemp: a new file
# (O_EXCL) under a name no one can foresee, so that a link planted in a shared directory is never
# written through. It is removed however the script ends before the rename.
temp=""
trap 'rm -f -- "$temp"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# mktemp makes the file 0600; the joined file gets the mode of a new file, as a redirect gives.
mode=$(printf '%o' $((0666 & ~$(umask))))

# The reason of a failed command from its first message line, that line after it: cat names a
# part file in its message for a write that failed too ("cat: g.part_2_1: No space left on device").
reason() {
  local line
  line=$(head -n 1 <<<"$1")
  echo "${line##*: } ($line)"
}

# A join that failed: the temporary file removed, and so is any file under the names not joined
# yet (this one and those after it), which an earlier run left and which would pass for a join of
# these parts.
not_joined() {
  rm -f -- "$temp"
  temp=""
  local g stale="" after=""
  while IFS= read -r g; do
    [ "$g" = "$1" ] && after=1
    if [ -n "$after" ] && [ -f "$g" ] && rm -f -- "$g"; then stale+="${stale:+, }$g"; fi
  done <<<"${files%$'\n'}"
  fail "$1: not joined: $2${stale:+; removed the files an earlier run left: $stale}"
}

while IFS= read -r f; do
  parts=()
  for i in $(seq 1 "$k"); do parts+=("$f.part_${k}_$i"); done
  if ! temp=$(mktemp -- "$f.merging.XXXXXX" 2>&1); then
    err=$temp
    temp=""
    not_joined "$f" "$(reason "$err")"
  fi
  err=$(chmod "$mode" -- "$temp" 2>&1) || not_joined "$f" "$(reason "$err")"
  err=$(cat -- "${parts[@]}" 2>&1 >"$temp") || not_joined "$f" "$(reason "${err:-cat failed}")"
  err=$(mv -f -T -- "$temp" "$f" 2>&1) || not_joined "$f" "$(reason "$err")"
  temp=""
  echo "merge-parts: $f from $k parts"
done <<<"${files%$'\n'}"
