#!/usr/bin/env bash
# Builds the documentation site (scripts/docs.sh) and checks it in headless Chromium: the
# index, a guide, a reference page and the gallery are not blank, every image loads, no text
# runs off the page (screenshots build/docs/screenshot-*.png), search finds what users type.
# Then runs every snippet of the README and the guides after the demo (tests/docs/snippets.py).
#   bash scripts/test-docs.sh build/release/libimgop.so
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/docs.sh "${1:?usage: test-docs.sh path/to/libimgop.so}"
/usr/bin/python3 tests/docs/check_site.py build/docs/html build/docs
bash scripts/deps.sh @node @lua
command -v npm > /dev/null || bash scripts/deps.sh @npm
bash scripts/demo.sh > /dev/null
/usr/bin/python3 tests/docs/snippets.py
