#!/usr/bin/env bash
# Installs the Debian packages that are missing among those asked for
# (apt-get as root, sudo apt-get otherwise). Installs nothing when all are there.
#   bash scripts/deps.sh @build @test     the groups of scripts/packages.txt
#   bash scripts/deps.sh valgrind         a package by its name
#   bash scripts/deps.sh --list @lint     prints the packages instead
set -euo pipefail
list_file="$(dirname "$0")/packages.txt"
print_only=0
if [ "${1:-}" = "--list" ]; then
  print_only=1
  shift
fi

group_packages() {  # group name: its packages, one per line
  local found
  found="$(sed -e 's/#.*//' "$list_file" | awk -v group="$1" -F: '
    $1 == group { hit = 1; n = split($2, words, " "); for (i = 1; i <= n; i++) print words[i] }
    END { exit !hit }')" || { echo "deps.sh: no group '$1' in $list_file" >&2; return 1; }
  printf '%s\n' "$found"
}

wanted=()
for arg in "$@"; do
  if [ "${arg#@}" != "$arg" ]; then
    packages="$(group_packages "${arg#@}")"
    mapfile -t -O "${#wanted[@]}" wanted <<< "$packages"
  else
    wanted+=("$arg")
  fi
done
if [ "$print_only" -eq 1 ]; then
  [ ${#wanted[@]} -eq 0 ] || printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'
  exit 0
fi
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
