#!/usr/bin/env bash
# Builds libimgop and its demo host, then runs the demo: PNG files go to
# demo-output/ (or the folder given with --out). Arguments go to the demo,
# e.g. an image file of your own: bash scripts/demo.sh photo.png
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build-essential cmake pkg-config libvigraimpex-dev libfftw3-dev libtiff-dev libpng-dev libjpeg-dev
cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DIMGOP_TESTS=OFF > /dev/null
cmake --build build/demo -j"$(nproc)" --target imgop_demo
./build/demo/imgop_demo "$@"
