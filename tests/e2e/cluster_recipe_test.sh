#!/bin/bash
# The install step and the cluster recipes of docs/cluster.md, as a user pastes them: installs the
# build into a temporary prefix (programs, merge script, simulator, manual page, documents), checks
# them, then runs the job-array
# recipe (parts.sh and its submit lines) and the gmatrix-mpi batch script with stand-ins for
# sbatch and srun that run the jobs at once, an array's tasks in turn, on a small simulated data
# set, and checks the merged G file against the one of a whole run.
#
#   cluster_recipe_test.sh BUILD_DIR SOURCE_DIR GMATRIX_SIMULATE
set -euo pipefail
build=$1
source=$2
simulate=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- the install step -------------------------------------------------------------------------
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
programs=(gmatrix gmatrix-merge-parts gmatrix-simulate)
[ -x "$build/gmatrix-mpi" ] && programs+=(gmatrix-mpi)
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "$p is not installed in $prefix/bin"
done
version=$("$prefix/bin/gmatrix" --version | head -1)
[[ $version == "gmatrix "* ]] || fail "gmatrix --version: $version"
usage=$("$prefix/bin/gmatrix-merge-parts" 2>&1 || true)
[[ $usage == *"gmatrix-merge-parts K LOG_PATTERN"* ]] || fail "gmatrix-merge-parts: $usage"
"$prefix/bin/gmatrix-simulate" --help >/dev/null 2>&1 || fail "gmatrix-simulate --help failed"

# The documents: the README, the changes and every page of docs/ (with its pictures) as in the
# source tree; every page listed in the README's index; every relative link of a page leads to an
# installed file.
doc=$prefix/share/doc/gmatrix
for f in README.md CHANGELOG.md $(cd "$source" && ls docs/*); do
  cmp -s "$source/$f" "$doc/$f" || fail "$f is not installed in $doc"
done
pages=$(cd "$doc" && ls docs/*.md)
for f in $pages; do
  grep -qF "]($f)" "$doc/README.md" || fail "the README's index lacks $f"
done
for f in README.md $pages; do
  for link in $(grep -o '](\([^)#:]*\))' "$doc/$f" | sed 's/^](\(.*\))$/\1/'); do
    [ -e "$(dirname "$doc/$f")/$link" ] || fail "$f links to $link, which is not installed"
  done
done

# The manual page, found by name under the prefix, holds the options and every keyword of --help
# with its default.
page=$(MANWIDTH=120 man -M "$prefix/share/man" gmatrix 2>&1) || fail "man gmatrix: $page"
for text in "--set KEYWORD=VALUE" "--strict" "--no-parfile" "--part i/k" \
  "gmatrix-merge-parts K LOG_PATTERN" "Default: 0.009999999776482582" \
  "Default: 0.0010000000474974513" "EXIT STATUS" "EXAMPLES" "gmatrix --strict par.dat" \
  "--set PROP_A_to_G=\$w" "gmatrix-merge-parts 4" "mpirun -np 16 gmatrix-mpi" "share/doc/gmatrix" \
  "README.md" "CHANGELOG.md"; do
  [[ $page == *"$text"* ]] || fail "the manual page lacks: $text"
done
# Its SEE ALSO names exactly the installed pages of docs/.
named=$(grep -o 'docs/[a-z-]*\.md' <<<"$page" | sort -u)
[ "$named" = "$(sort <<<"$pages")" ] || fail "the manual page names: $named; installed: $pages"
keywords=$("$prefix/bin/gmatrix" --help | grep -o '^\$[A-Za-z0-9_]*')
[ "$(echo "$keywords" | wc -l)" -ge 40 ] || fail "--help lists too few keywords"
for k in $keywords; do
  grep -q -- "^ *${k/\$/\\\$}\( \|$\)" <<<"$page" || fail "the manual page lacks the keyword $k"
done
# roff takes the page without a warning.
warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/gmatrix.1" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"

# --- stand-ins for Slurm ----------------------------------------------------------------------
stubs=$tmp/stubs
mkdir -p "$stubs"
cat >"$stubs/sbatch" <<'STUB'
#!/bin/bash
# Stands in for sbatch: runs the job at once in the working directory, the tasks of an array in
# turn, each with the #SBATCH lines' output file (which Slurm opens before the job runs, so its
# folder must exist) and the SLURM_* variables of the task; one CPU per task.
set -u
parsable=0 wrap="" dependency="" script=""
while [ $# -gt 0 ]; do
  case "$1" in
    --parsable) parsable=1 ;;
    --wrap) wrap=$2; shift ;;
    --wrap=*) wrap=${1#--wrap=} ;;
    --dependency=*) dependency=${1#--dependency=} ;;
    -*) ;;
    *) script=$1; shift; break ;;
  esac
  shift
done
state=${SBATCH_STUB_STATE:?}
id=$(( $(cat "$state/last_id" 2>/dev/null || echo 4000) + 1 ))
echo "$id" >"$state/last_id"
if [ -n "$wrap" ]; then
  script=$state/wrap-$id.sh
  printf '#!/bin/sh\n%s\n' "$wrap" >"$script"
fi
[ -f "$script" ] || { echo "sbatch: unable to open file $script" >&2; exit 1; }
option() { sed -n "s/^#SBATCH --$1=\([^ ]*\).*/\1/p" "$script" | tail -1; }
array=$(option array)
output=$(option output)
tasks=(0)
if [ -n "$array" ]; then
  tasks=($(seq "${array%-*}" "${array#*-}"))
  output=${output:-slurm-%A_%a.out}
fi
output=${output:-slurm-%j.out}
if [[ $dependency == afterok:* ]] && [ -e "$state/failed-${dependency#afterok:}" ]; then
  echo "job $id: dependency $dependency can never be satisfied" >"$state/failed-$id"
else
  for task in "${tasks[@]}"; do
    out=${output//%A/$id}
    out=${out//%a/$task}
    out=${out//%j/$id}
    if ! : >"$out" 2>/dev/null; then
      echo "job $id task $task: cannot open $out" >>"$state/failed-$id"
      continue
    fi
    SLURM_JOB_ID=$id SLURM_ARRAY_JOB_ID=$id SLURM_ARRAY_TASK_ID=$task SLURM_SUBMIT_DIR=$PWD \
      SLURM_CPUS_PER_TASK=1 SLURM_NTASKS=2 bash "$script" >"$out" 2>&1 ||
      echo "job $id task $task: status $?" >>"$state/failed-$id"
  done
fi
if [ "$parsable" = 1 ]; then echo "$id"; else echo "Submitted batch job $id"; fi
STUB
cat >"$stubs/srun" <<'STUB'
#!/bin/bash
# Stands in for srun in a batch job: the program on 2 processes of mpirun, srun's options dropped.
# Under the sanitizers, the leak check is left out: Open MPI keeps memory to the end of the
# process, which the checker would report as the program's (memory errors are still checked).
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
while [[ ${1:-} == -* ]]; do shift; done
exec mpirun --oversubscribe --allow-run-as-root -np 2 "$@"
STUB
chmod +x "$stubs/sbatch" "$stubs/srun"
export SBATCH_STUB_STATE=$tmp/state
mkdir -p "$SBATCH_STUB_STATE"
export PATH=$stubs:$prefix/bin:$PATH

# The n-th ```sh block after the heading that starts with $1 in docs/cluster.md.
block() {
  awk -v heading="$1" -v n="$2" '
    index($0, heading) == 1 { on = 1; next }
    on && /^```sh/ { k++; inside = (k == n); next }
    on && /^```/ { if (inside) exit; next }
    inside { print }' "$source/docs/cluster.md"
}

# --- the job array and the merge ----------------------------------------------------------------
data=$tmp/job
mkdir -p "$data"
cd "$data"
"$simulate" --animals 24 --markers 150 --seed 6 --set OUT_IGMATRIX=0 --set CAL_DET=0 >/dev/null
block "### A Slurm job array, then the merge" 1 >parts.sh
block "### A Slurm job array, then the merge" 2 >submit.sh
grep -q "gmatrix .*--part" parts.sh || fail "no parts script in docs/cluster.md"
grep -q "sbatch" submit.sh || fail "no submit lines in docs/cluster.md"
bash -e submit.sh >submit.out 2>&1 || fail "the submit lines: $(cat submit.out)"
if ls "$SBATCH_STUB_STATE"/failed-* >/dev/null 2>&1; then
  fail "a job failed: $(cat "$SBATCH_STUB_STATE"/failed-*) $(tail -n 3 slurm-*.out 2>/dev/null)"
fi
whole=$tmp/whole
mkdir -p "$whole"
cp par.dat map.dat marker.dat id.dat pedigree.dat idbase.dat mapbase.dat "$whole/"
(cd "$whole" && gmatrix par.dat >log 2>&1) || fail "the whole run failed"
cmp -s gmatrix.txt "$whole/gmatrix.txt" || fail "the merged gmatrix.txt is not the whole run's"
[ "$(ls logs | wc -l)" = 8 ] || fail "the parts' logs: $(ls logs)"

# --- the gmatrix-mpi batch script ---------------------------------------------------------------
if [ -x "$prefix/bin/gmatrix-mpi" ]; then
  mpi=$tmp/mpi
  mkdir -p "$mpi"
  cp "$whole"/*.dat "$mpi/"
  cd "$mpi"
  block "## Slurm" 1 >mpi.sh
  grep -q "srun .*gmatrix-mpi" mpi.sh || fail "no gmatrix-mpi batch script in docs/cluster.md"
  id=$(sbatch --parsable mpi.sh)
  [ ! -e "$SBATCH_STUB_STATE/failed-$id" ] || fail "gmatrix-mpi: $(cat gmatrix-*.log)"
  grep -q "G-matrix has been built successfully" "gmatrix-$id.log" || fail "$(cat gmatrix-*.log)"
  cmp -s gmatrix.txt "$whole/gmatrix.txt" || cmp -s <(tr -s ' ' <gmatrix.txt | cut -c1-12) \
    <(tr -s ' ' <"$whole/gmatrix.txt" | cut -c1-12) || fail "gmatrix-mpi's gmatrix.txt differs"
fi
echo "install, manual page and cluster recipes: ok"
