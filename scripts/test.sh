#!/usr/bin/env bash
# Builds and runs every test: the release build, the lint checks, the install
# and package tests, then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short fuzzing run. The Python package's
# tests (scripts/test-python.sh) run against the release and the sanitizer library.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh @build @test @fuzz @lint
jobs="$(nproc)"

run_suite() {  # preset (CMakePresets.json): configure, build and run its tests
  cmake --preset "$1" > /dev/null
  cmake --build --preset "$1" -j"$jobs"
  ctest --preset "$1" -j"$jobs"
}

echo "== release build"
run_suite release
echo "== Python package (release library)"
bash scripts/test-python.sh build/release/libimgop.so
echo "== Node package (release library)"
bash scripts/test-node.sh build/release/libimgop.so
echo "== LuaJIT module (release library)"
bash scripts/test-lua.sh build/release/libimgop.so
echo "== documentation site (Sphinx, checked in headless Chromium)"
bash scripts/test-docs.sh build/release/libimgop.so
echo "== lint (clang-format, clang-tidy)"
bash scripts/lint.sh
echo "== install, Debian packages, exports and ABI"
bash scripts/test-install.sh
echo "== sanitizer build (ASan + UBSan)"
run_suite asan
echo "== Python package (sanitizer library)"
bash scripts/test-python.sh build/asan/libimgop.so
echo "== LuaJIT module (sanitizer library)"
bash scripts/test-lua.sh build/asan/libimgop.so
echo "== thread sanitizer (every suite)"
run_suite tsan
echo "== fuzzing (short run)"
bash scripts/fuzz-smoke.sh
echo "all tests passed"
