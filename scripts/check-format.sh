#!/usr/bin/env bash
# Checks that every C++ file of the repository is formatted as .clang-format says (clang-format
# from Debian, installed by scripts/setup.sh); lists the files that are not and exits 1. Format
# them with: git ls-files '*.cpp' '*.hpp' | xargs clang-format -i
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null ||
  { echo "check-format: clang-format is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
bad=()
while IFS= read -r f; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files '*.cpp' '*.hpp')
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} files are not formatted as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "format them with: clang-format -i FILE ..." >&2
  exit 1
fi
echo "check-format: every C++ file is formatted"
