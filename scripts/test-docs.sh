#!/usr/bin/env bash
# Builds the documentation site (scripts/docs.sh) and checks it in headless Chromium:
# every image of the index, a gallery page and a reference page loads, screenshots of
# the index and the gallery page are not blank (build/docs/screenshot-*.png), search works.
#   bash scripts/test-docs.sh build/release/libimgop.so
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/docs.sh "${1:?usage: test-docs.sh path/to/libimgop.so}"
/usr/bin/python3 tests/docs/check_site.py build/docs/html build/docs
