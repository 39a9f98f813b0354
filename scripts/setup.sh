#!/usr/bin/env bash
# Installs what a fresh machine lacks to build and test gmatrix. Idempotent and quick when all is
# there: it only calls apt-get when a package is missing.
set -euo pipefail
packages=(g++ cmake make libopenblas-dev libgtest-dev libbenchmark-dev libdnnl-dev time bc
  libscalapack-openmpi-dev libopenmpi-dev openmpi-bin libxxhash-dev xxhash
  chromium-headless-shell libarpack2-dev ccache python3-numpy man-db groff-base
  libsuitesparse-dev clang-format)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
