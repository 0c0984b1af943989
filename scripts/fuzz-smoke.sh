#!/usr/bin/env bash
# Short fuzzing run of the file queries and imports: builds the libFuzzer
# targets with clang (installed when missing) and runs each one
# from the generated seed corpus for a bounded time (under a minute in all).
# A crash, hang (-timeout), leak or allocation above -malloc_limit_mb fails it.
#
# Longer runs: IMGOP_FUZZ_SECONDS=1200 IMGOP_FUZZ_JOBS=2 scripts/fuzz-smoke.sh
# (JOBS > 1 runs each target in libFuzzer's fork mode on that many cores).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${IMGOP_FUZZ_BUILD:-$root/build/fuzz}
seconds=${IMGOP_FUZZ_SECONDS:-15}
jobs=${IMGOP_FUZZ_JOBS:-1}

cd "$root"
bash scripts/deps.sh @build @fuzz
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j6 --target fuzz_query fuzz_import_gray fuzz_import_rgb fuzz_corpus \
    >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
artifacts=$build/artifacts
mkdir -p "$artifacts"
for target in fuzz_query fuzz_import_gray fuzz_import_rgb; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    cp -n "$build"/fuzz/seeds/* "$corpus"/ 2>/dev/null || true
    rm -f "$corpus/stamp"
    echo "fuzz-smoke: $target for ${seconds}s ($jobs job(s))"
    # -timeout: a single input running longer is a hang. -malloc_limit_mb:
    # one allocation above 512 MB is reported (no input of at most 64 KB
    # may make the library or a decoder allocate that much).
    parallel=()
    if [ "$jobs" -gt 1 ]; then parallel=(-fork="$jobs"); fi
    "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 \
        -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=512 \
        "${parallel[@]}" -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" 2>"$build/$target.log" ||
        { tail -n 60 "$build/$target.log"; echo "fuzz-smoke: $target FAILED"; exit 1; }
    grep -E "^stat::number_of_executed_units|^#.*DONE" "$build/$target.log" | tail -n 2 || true
done
echo "fuzz-smoke: all targets clean"
