#!/usr/bin/env bash
# Style and static checks: clang-format in check mode on every C and C++ file
# the repository tracks, the header's block layout, black and flake8 on the
# Python code, the code CONTRIBUTING.md quotes against its file, its list of
# test stages against scripts/test.sh, and clang-tidy (.clang-tidy) on src/ with the release build's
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
# "Returns:" line (read by the one parser of the header, cmake/bindings.py).
/usr/bin/python3 cmake/bindings.py --lint

echo "lint: black and flake8 on the Python code"
python_code=(python bench cmake/bindings.py cmake/rules.py docs tests/docs)
black --check --quiet --config python/pyproject.toml "${python_code[@]}" ||
  { echo "lint: black would reformat the files above: black --config python/pyproject.toml ${python_code[*]}"; exit 1; }
flake8 --config python/.flake8 "${python_code[@]}"

echo "lint: code quoted in CONTRIBUTING.md"
# Each fenced block after a "<!-- quoted from FILE -->" line must appear in
# FILE line for line.
/usr/bin/python3 - CONTRIBUTING.md << 'PY'
import re, sys
text = open(sys.argv[1]).read()
quotes = re.findall(r"<!-- quoted from (\S+) -->\n```\w*\n(.*?)```", text, re.S)
if not quotes:
    sys.exit(f"{sys.argv[1]}: no quoted code found")
bad = [path for path, code in quotes if code not in open(path).read()]
for path in bad:
    print(f"{sys.argv[1]}: the code quoted from {path} is not in that file word for word")
sys.exit(1 if bad else 0)
PY

echo "lint: CONTRIBUTING.md's test stages against scripts/test.sh"
# The numbered list under "Running the tests" names the script's stages in
# the script's order.
/usr/bin/python3 - CONTRIBUTING.md scripts/test.sh << 'PY'
import re, sys
guide, script = (open(path).read() for path in sys.argv[1:])
section = guide.split("## Running the tests", 1)[1].split("\n## ", 1)[0]
listed = re.findall(r"^\d+\. `([a-z]+)`:", section, re.M)
stages = re.search(r"^stages=\(([^)]*)\)", script, re.M).group(1).split()
if listed != stages:
    sys.exit(f"{sys.argv[1]}: the test stages {listed} are not {sys.argv[2]}'s {stages}")
PY

echo "lint: clang-tidy on src/"
cmake --preset release > /dev/null
cmake --build build/release --target imgop_interface > /dev/null  # the generated imgop.h
run-clang-tidy -p build/release -j "$jobs" -quiet '/src/' > build/release/clang-tidy.log 2>&1 ||
  { grep -E "warning:|error:" -A3 build/release/clang-tidy.log | head -n 80; echo "lint: clang-tidy FAILED"; exit 1; }
echo "lint: clean"
