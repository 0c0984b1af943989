#!/usr/bin/env bash
# Runs the Python package's tests against a built library:
#   bash scripts/test-python.sh build/release/libimgop.so [pytest arguments...]
# A library built with AddressSanitizer/UndefinedBehaviorSanitizer is tested with
# the sanitizer runtimes preloaded into Python (leak checks off: the interpreter
# itself keeps memory until exit).
set -euo pipefail
cd "$(dirname "$0")/.."
library="$(realpath "${1:?usage: test-python.sh path/to/libimgop.so [pytest arguments]}")"
shift
bash scripts/deps.sh @python @dask @lua
bash scripts/node-modules.sh  # the cross-host tables drive Node and LuaJIT too
source scripts/sanitizer-preload.sh
cd python
LD_PRELOAD="$preload" IMGOP_LIBRARY="$library" PYTHONPATH="$PWD" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$@"
