#!/usr/bin/env bash
# Builds the documentation site into build/docs/html (warnings are errors):
#   bash scripts/docs.sh [path/to/libimgop.so]      (default: the release build, built if missing)
# The gallery pictures come from python/examples/gallery.py, the reference pages
# from the header and the packages (docs/pages.py), the rest from docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh @docs @python @dask @demo
library="${1:-build/release/libimgop.so}"
if [ -z "${1:-}" ] && [ ! -f "$library" ]; then
  bash scripts/deps.sh @build
  cmake --preset release > /dev/null && cmake --build --preset release -j4 --target imgop
fi
library="$(realpath "$library")"
source_dir=build/docs/src
rm -rf "$source_dir" build/docs/html
mkdir -p "$source_dir/gallery/images"
cp -r docs/. "$source_dir/"
rm "$source_dir/pages.py"
export IMGOP_LIBRARY="$library" PYTHONPATH="$PWD/python" PYTHONDONTWRITEBYTECODE=1 IMGOP_SOURCE="$PWD"
/usr/bin/python3 python/examples/gallery.py --out build/docs --each "$source_dir/gallery/images" > /dev/null
/usr/bin/python3 docs/pages.py "$source_dir"
/usr/bin/python3 -m sphinx -W --keep-going -q -b html "$source_dir" build/docs/html
echo "docs: build/docs/html/index.html"
