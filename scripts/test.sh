#!/usr/bin/env bash
# Builds and runs the tests. Without arguments every stage runs, in the order
# of `stages` below, as CI does (.ci/run); with stage names only those run:
#   bash scripts/test.sh                 every stage
#   bash scripts/test.sh python node     the Python and Node suites on the release library
# The stages (CONTRIBUTING.md lists them in this order; scripts/lint.sh checks it):
#   lint     scripts/lint.sh: clang-format, the header's layout, black, flake8, clang-tidy
#   release  the release build and its CTest suite
#   python   the Python package's pytest suite on the release library
#   node     the Node package's tests on the release library
#   lua      the LuaJIT module's tests on the release library
#   docs     the documentation site, built and checked in headless Chromium
#   install  exports and ABI, cmake --install and its consumers, the Debian packages
#   asan     the AddressSanitizer and UndefinedBehaviorSanitizer build, its CTest suite and
#            the Python, Node and LuaJIT suites on its library
#   tsan     the ThreadSanitizer build and its CTest suite
#   fuzz     scripts/fuzz-smoke.sh: 15 s of each libFuzzer target
set -euo pipefail
cd "$(dirname "$0")/.."
stages=(lint release python node lua docs install asan tsan fuzz)
jobs="${IMGOP_TEST_JOBS:-$(nproc)}"  # nproc: the cores this process may use
# The suites of scripts/test-<stage>.sh, run on a built library.
declare -A hosts=([python]="Python package" [node]="Node package" [lua]="LuaJIT module"
                  [docs]="documentation site (Sphinx, checked in headless Chromium)")

# CTest lists skipped tests (a vector level this processor lacks) under "The
# following tests did not run:", which reads like a failure; they are named
# as skipped instead.
ctest_quietly_skipping() {
  ctest "$@" 2>&1 | sed -u 's/^The following tests did not run:$/Skipped here (the test says why; not a failure):/'
}

run_suite() {  # preset (CMakePresets.json): configure, build and run its tests
  cmake --preset "$1" > /dev/null
  cmake --build --preset "$1" -j"$jobs"
  ctest_quietly_skipping --preset "$1" -j"$jobs"
}

release_library() {  # for a host stage run without the release stage before it
  cmake --preset release > /dev/null
  cmake --build --preset release -j"$jobs" --target imgop
}

run_stage() {
  case "$1" in
  lint)
    echo "== lint (clang-format, header layout, black, flake8, clang-tidy)"
    bash scripts/lint.sh ;;
  release)
    echo "== release build"
    run_suite release ;;
  python | node | lua | docs)
    echo "== ${hosts[$1]}, on the release library"
    release_library
    bash "scripts/test-$1.sh" build/release/libimgop.so ;;
  install)
    echo "== install, Debian packages, exports and ABI"
    bash scripts/test-install.sh ;;
  asan)
    echo "== sanitizer build (ASan + UBSan)"
    run_suite asan
    for host in python node lua; do
      echo "== ${hosts[$host]}, on the sanitizer library"
      bash "scripts/test-$host.sh" build/asan/libimgop.so
    done ;;
  tsan)
    echo "== thread sanitizer (every suite)"
    run_suite tsan ;;
  fuzz)
    echo "== fuzzing (short run)"
    bash scripts/fuzz-smoke.sh ;;
  *)
    echo "test.sh: no stage '$1'; the stages: ${stages[*]}" >&2
    exit 2 ;;
  esac
}

chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${stages[@]}")
for stage in "${chosen[@]}"; do  # every name checked before anything runs
  [[ " ${stages[*]} " == *" $stage "* ]] || run_stage "$stage"
done
bash scripts/deps.sh @build @test
for stage in "${chosen[@]}"; do
  run_stage "$stage"
done
if [ $# -eq 0 ]; then
  echo "all tests passed"
else
  echo "passed: ${chosen[*]}"
fi
