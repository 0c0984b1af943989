#!/usr/bin/env bash
# Style and static checks: clang-format in check mode on every C and C++ file
# the repository tracks, the header's block layout, black and flake8 on the
# Python code, and clang-tidy (.clang-tidy) on src/ with the release build's
# compile_commands.json.
#   scripts/lint.sh            (configures build/release, writes its imgop.h)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh @build @test @lint
jobs="${IMGOP_LINT_JOBS:-$(nproc)}"

echo "lint: clang-format"
git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror

echo "lint: include/imgop.h block layout"
# Every declared entry point's comment block starts with its name and holds a
# "Returns:" line.
awk '
  /^\/\*/ { block = $0; first = $0; open = 1 }
  open && !/^\/\*/ { block = block "\n" $0 }
  /\*\// { open = 0; last = block; lastfirst = first; next }
  /^IMGOP_API int [a-z_0-9]+\(/ {
    name = $0; sub(/^IMGOP_API int /, "", name); sub(/\(.*/, "", name)
    if (index(lastfirst, "/* " name ": ") != 1 || index(last, " * Returns: ") == 0) {
      print "include/imgop.h:" NR ": " name ": block must start with \"" name ":\" and hold a Returns: line"
      bad = 1
    }
    last = ""; lastfirst = ""
  }
  END { exit bad }
' include/imgop.h

echo "lint: black and flake8 on python/ and bench/"
black --check --quiet --config python/pyproject.toml python bench ||
  { echo "lint: black would reformat the files above: black --config python/pyproject.toml python bench"; exit 1; }
flake8 --config python/.flake8 python bench

echo "lint: clang-tidy on src/"
cmake --preset release > /dev/null
cmake --build build/release --target imgop_interface > /dev/null  # the generated imgop.h
run-clang-tidy -p build/release -j "$jobs" -quiet '/src/' > build/release/clang-tidy.log 2>&1 ||
  { grep -E "warning:|error:" -A3 build/release/clang-tidy.log | head -n 80; echo "lint: clang-tidy FAILED"; exit 1; }
echo "lint: clean"
