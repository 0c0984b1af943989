"""Runs every snippet of the README and the guides as a reader would, after the demo.

    python3 tests/docs/snippets.py [PAGE ...]     (default: README.md and docs/*.rst)

Each page's code blocks run in order in one bash shell, so an `export` of an sh
block holds for the blocks after it: sh blocks as they are, python blocks with
/usr/bin/python3, js blocks as an ES module with node, lua blocks with luajit, c
blocks compiled (cc -c) against the demo's header. The shell starts in the
repository's folder, as a reader's would, with none of the imgop variables set;
whatever the page's blocks leave there that git does not track and that was not
there before (results, a venv, build folders of pip) is removed afterwards. A
block after a marker `<!-- not run: REASON -->` (Markdown) or `.. not run: REASON`
(reStructuredText) is left out; blocks in other languages (text, cmake) are shown
only. Run `bash scripts/demo.sh` first.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RUNNERS = {
    "sh": "{text}",
    "python": "/usr/bin/python3 - <<'IMGOP_SNIPPET'\n{text}IMGOP_SNIPPET",
    "js": "cat > snippet-{number}.mjs <<'IMGOP_SNIPPET'\n{text}IMGOP_SNIPPET\n"
    "node snippet-{number}.mjs",
    "lua": "luajit - <<'IMGOP_SNIPPET'\n{text}IMGOP_SNIPPET",
    "c": "cat > snippet-{number}.c <<'IMGOP_SNIPPET'\n{text}IMGOP_SNIPPET\n"
    "cc -std=c99 -Wall -Werror -c -I build/demo/include snippet-{number}.c -o snippet-{number}.o",
}
ALIASES = {"javascript": "js", "bash": "sh", "shell": "sh"}
MARKDOWN_FENCE = re.compile(r"^```(\w*)\s*$")
RST_BLOCK = re.compile(r"^\.\. code-block:: (\w+)\s*$")
NOT_RUN = re.compile(r"^(?:<!-- not run: .+ -->|\.\. not run: .+)$")


def markdown_blocks(text: str):
    """(language, code, skipped) of every fenced block."""
    lines, found, at = text.splitlines(), [], 0
    while at < len(lines):
        fence = MARKDOWN_FENCE.match(lines[at])
        if not fence:
            at += 1
            continue
        end = next(i for i in range(at + 1, len(lines)) if lines[i].startswith("```"))
        before = [line for line in lines[:at] if line.strip()]
        skipped = bool(before) and bool(NOT_RUN.match(before[-1]))
        found.append((fence.group(1), "\n".join(lines[at + 1 : end]) + "\n", skipped))
        at = end + 1
    return found


def rst_blocks(text: str):
    """(language, code, skipped) of every code-block directive."""
    lines, found = text.splitlines(), []
    for at, line in enumerate(lines):
        block = RST_BLOCK.match(line)
        if not block:
            continue
        before = [line for line in lines[:at] if line.strip()]
        skipped = bool(before) and bool(NOT_RUN.match(before[-1]))
        body, end = [], at + 1
        while end < len(lines) and (not lines[end].strip() or lines[end].startswith("   ")):
            body.append(lines[end][3:])
            end += 1
        code = "\n".join(body).strip("\n") + "\n"
        found.append((block.group(1), code, skipped))
    return found


def script(page: Path) -> tuple:
    """The page's bash script and the number of blocks it runs."""
    text = page.read_text()
    blocks = markdown_blocks(text) if page.suffix == ".md" else rst_blocks(text)
    parts, count = ["set -euo pipefail"], 0
    for number, (language, code, skipped) in enumerate(blocks):
        language = ALIASES.get(language, language)
        if skipped or language not in RUNNERS:
            continue
        count += 1
        parts.append(f"echo '--- {page.name} block {number + 1} ({language})'")
        parts.append(RUNNERS[language].format(text=code, number=number))
    return "\n".join(parts) + "\n", count


def untracked() -> set:
    """The paths git does not track in the repository, ignored ones included (folders
    whole)."""
    listed = subprocess.run(
        ["git", "status", "--porcelain", "--ignored", "-z"],
        cwd=ROOT,
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    return {entry[3:] for entry in listed.split("\0") if entry[:2] in ("??", "!!")}


def remove_new(before: set) -> None:
    """Removes what appeared since `before`, as the snippets left it."""
    for name in sorted(untracked() - before):
        path = ROOT / name
        if path.is_dir() and not path.is_symlink():
            shutil.rmtree(path)
        elif path.exists() or path.is_symlink():
            path.unlink()


def environment() -> dict:
    kept = {"PATH", "HOME", "LANG", "LC_ALL", "TERM", "TMPDIR", "USER"}
    env = {name: value for name, value in os.environ.items() if name in kept}
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def main(argv) -> int:
    pages = [Path(p).resolve() for p in argv] or [ROOT / "README.md"] + sorted(
        (ROOT / "docs").glob("*.rst")
    )
    if not (ROOT / "build" / "demo" / "libimgop.so").exists():
        raise SystemExit("snippets: run bash scripts/demo.sh first")
    failures = []
    for page in pages:
        code, count = script(page)
        if not count:
            continue
        before = untracked()
        try:
            done = subprocess.run(
                ["bash", "-c", code],
                cwd=ROOT,
                env=environment(),
                capture_output=True,
                text=True,
                timeout=900,
            )
        finally:
            remove_new(before)
        name = page.relative_to(ROOT)
        if done.returncode != 0:
            failures.append(str(name))
            print(
                f"FAILED {name}: exit {done.returncode}\n{done.stdout[-3000:]}{done.stderr[-3000:]}"
            )
        else:
            print(f"{name}: {count} snippets ran")
    print(f"snippets: {len(failures)} pages failed" if failures else "snippets: every page ran")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
