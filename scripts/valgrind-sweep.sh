#!/usr/bin/env bash
# Runs every file of the fuzz corpora (or of the folders given) through the
# five file entry points under valgrind, with an uninstrumented build of the
# library. Finds what the AddressSanitizer fuzz targets cannot: reads of
# uninitialised or out-of-bounds memory inside VIGRA's decoders, and pixels
# returned uninitialised. Installs clang (the fuzz tree) and valgrind when missing.
#   scripts/valgrind-sweep.sh [folder...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${IMGOP_FUZZ_BUILD:-$root/build/fuzz}
cd "$root"
bash scripts/deps.sh @build @fuzz @sweep
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j6 --target imgop_sweep fuzz_corpus >/dev/null

folders=("$@")
if [ ${#folders[@]} -eq 0 ]; then
    folders=("$build/fuzz/seeds" "$root/tests/data/malformed")
    for corpus in "$build"/corpus/*; do [ -d "$corpus" ] && folders+=("$corpus"); done
fi
files=$(mktemp)
trap 'rm -f "$files"' EXIT
find "${folders[@]}" -type f ! -name stamp | sort > "$files"
echo "valgrind-sweep: $(wc -l < "$files") files"
xargs -a "$files" -d '\n' valgrind -q --error-exitcode=9 --error-limit=no \
    "$build/fuzz/imgop_sweep" 2>"$build/valgrind-sweep.log" ||
    { grep -v "^[A-Za-z].*: " "$build/valgrind-sweep.log" | head -n 60
      echo "valgrind-sweep: errors, see $build/valgrind-sweep.log"; exit 1; }
echo "valgrind-sweep: clean"
