#!/usr/bin/env bash
# Builds libimgop and its demo host, then runs the demo: PNG files go to
# demo-output/ (or the folder given with --out). Arguments go to the demo,
# e.g. an image file of your own: bash scripts/demo.sh photo.png
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh @build
cmake --preset demo > /dev/null
cmake --build --preset demo -j"$(nproc)"
./build/demo/imgop_demo "$@"
# The Python gallery: every operation on the demo picture and on a photograph
# (yours, or the one Debian's python3-skimage ships) as one sheet, gallery.png.
gallery=(--out demo-output)
while [ $# -gt 0 ]; do
  case "$1" in
    --out) gallery+=(--out "$2"); shift 2 ;;
    --library) shift 2 ;;
    *) gallery+=(--photo "$1"); shift ;;
  esac
done
bash scripts/deps.sh @demo
PYTHONPATH=python IMGOP_LIBRARY="$PWD/build/demo/libimgop.so" /usr/bin/python3 python/examples/gallery.py \
  "${gallery[@]}"
