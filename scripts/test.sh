#!/usr/bin/env bash
# Builds and runs every test: the release build, the install and package tests,
# then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build-essential cmake pkg-config binutils libvigraimpex-dev libfftw3-dev libtiff-dev \
  libgtest-dev clang libclang-rt-14-dev
jobs="$(nproc)"

run_suite() {  # build folder, build type, extra cmake arguments...
  local dir="$1" type="$2"
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DIMGOP_TESTS=ON "$@" > /dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

echo "== release build"
run_suite build/release Release
echo "== install, Debian packages, exports and ABI"
bash scripts/test-install.sh
echo "== sanitizer build (ASan + UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan Debug -DIMGOP_SANITIZE=ON
if [ -f scripts/fuzz-smoke.sh ]; then
  echo "== fuzzing (short run)"
  bash scripts/fuzz-smoke.sh
fi
echo "all tests passed"
