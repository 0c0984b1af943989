#!/usr/bin/env bash
# Runs the LuaJIT module's tests against a built library:
#   bash scripts/test-lua.sh build/release/libimgop.so
# A library built with AddressSanitizer/UndefinedBehaviorSanitizer is tested with the
# sanitizer runtimes preloaded into luajit (leak checks off).
# Prints "N passed, N failed"; exits non-zero on a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
library="$(realpath "${1:?usage: test-lua.sh path/to/libimgop.so}")"
bash scripts/deps.sh @lua
source scripts/sanitizer-preload.sh
LD_PRELOAD="$preload" IMGOP_LIBRARY="$library" luajit lua/test_imgop.lua
