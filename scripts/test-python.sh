#!/usr/bin/env bash
# Runs the Python package's tests against a built library:
#   bash scripts/test-python.sh build/release/libimgop.so [pytest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
library="$(realpath "${1:?usage: test-python.sh path/to/libimgop.so [pytest arguments]}")"
shift
bash scripts/deps.sh python3 python3-numpy python3-pytest python3-setuptools
cd python
IMGOP_LIBRARY="$library" PYTHONPATH="$PWD" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"
