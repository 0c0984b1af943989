#!/usr/bin/env bash
# Runs the Node package's tests against a built library:
#   bash scripts/test-node.sh build/release/libimgop.so [node --test arguments...]
# Installs Node (Debian's nodejs, npm) when missing and koffi from the lockfile (npm ci).
# A library built with AddressSanitizer/UndefinedBehaviorSanitizer is tested with the
# sanitizer runtimes preloaded into node (scripts/sanitizer-preload.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
library="$(realpath "${1:?usage: test-node.sh path/to/libimgop.so}")"
shift
bash scripts/node-modules.sh
source scripts/sanitizer-preload.sh
# koffi calls the library on a stack block of its own, which ASan cannot clean
# after an exception or a longjmp unwound frames there (stale redzones, then
# false reports); with stack-use-after-return detection the library's frames
# live on ASan's own fake stacks instead, which it does clean.
[ -z "$preload" ] || ASAN_OPTIONS="$ASAN_OPTIONS:detect_stack_use_after_return=1"
cd node
LD_PRELOAD="$preload" IMGOP_LIBRARY="$library" node --test "$@" test/*.test.js
