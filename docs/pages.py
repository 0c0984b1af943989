"""Writes the documentation pages that come from the code into a Sphinx source folder.

    python3 docs/pages.py OUT

OUT/reference/<family>.rst: every operation of the family with its Python function
(autodoc), its C entry points (declaration and documentation block from
include/imgop.h), its Node and LuaJIT calls (from node/api.d.ts and lua/imgop.lua) and
its gallery picture. OUT/gallery/: one page per family, one picture per operation
(the pictures are OUT/gallery/images/<operation>.png, from python/examples/gallery.py).
OUT/batch-help.txt: the batch command's help.
"""

from __future__ import annotations

import importlib
import re
import subprocess
import sys
from pathlib import Path

import imgop

ROOT = Path(__file__).resolve().parents[1]
TITLES = {
    "files": "Image files",
    "filtering": "Filtering",
    "tensors": "Tensors",
    "geometry": "Geometry",
    "segmentation": "Segmentation",
}

# Operations shown in another operation's picture (the gallery's round trip through a file).
SHARED_PICTURES = {"image_info": "write_image"}


def _bindings():
    sys.path.insert(0, str(ROOT / "cmake"))
    try:
        return importlib.import_module("bindings")
    finally:
        sys.path.remove(str(ROOT / "cmake"))


def camel(name: str) -> str:
    return re.sub(r"_([a-z0-9])", lambda m: m.group(1).upper(), name)


def _deprecated(text: str, at: int) -> bool:
    """Whether the declaration starting at `at` follows a comment marked @deprecated."""
    before = text[:at].rstrip()
    return before.endswith("*/") and "@deprecated" in before[before.rfind("/**") :]


def node_signatures() -> dict:
    """Each function's declarations in node/api.d.ts, the deprecated overloads left out."""
    text = (ROOT / "node" / "api.d.ts").read_text()
    found = {}
    for match in re.finditer(r"export function (\w+)\(", text):
        if _deprecated(text, match.start()):
            continue
        depth, at = 1, match.end()
        while depth:
            depth += (text[at] in "([{<") - (text[at] in ")]}>")
            at += 1
        result = text[at : text.index(";\n", at)].lstrip(":").strip()
        parameters = _split(" ".join(text[match.end() : at - 1].split()))
        lines = [f"{match.group(1)}("] + [f"  {p}," for p in parameters]
        found.setdefault(match.group(1), []).extend(lines + [f"): {' '.join(result.split())}"])
    return found


def _split(parameters: str) -> list:
    """The parameters of a declaration, split at the commas outside brackets."""
    found, depth, start = [], 0, 0
    for at, char in enumerate(parameters):
        depth += char in "([{<"
        depth -= char in ")]}>"
        if char == "," and depth == 0:
            found.append(parameters[start:at].strip())
            start = at + 1
    rest = parameters[start:].strip().rstrip(",")
    return found + ([rest] if rest else [])


def lua_signatures() -> dict:
    text = (ROOT / "lua" / "imgop.lua").read_text()
    found = {
        name: f"imgop.{name}({args})"
        for name, args in re.findall(r"function M\.(\w+)\(([^)]*)\)", text)
    }
    for name in re.findall(r"M\.(\w+) = interpreter\(", text):
        found[name] = f"imgop.{name}(tensor, width, height, opts)"
    return found


def heading(text: str, underline: str) -> list:
    return [text, underline * len(text), ""]


def code(language: str, lines) -> list:
    return [f".. code-block:: {language}", ""] + [f"   {line}" for line in lines] + [""]


def reference(family: str, module, points, node, lua, pictures: Path) -> str:
    lines = heading(TITLES[family], "=")
    lines += [f".. automodule:: imgop.{module.__name__.split('.')[-1]}", "   :no-members:", ""]
    by_function = {}
    for cname, function in module.ENTRY_POINTS.items():
        by_function.setdefault(function, []).append(cname)
    for name in module.__all__:
        lines += heading(name, "-")
        if name not in by_function:
            lines += [f".. autoclass:: imgop.{name}", ""]
            continue
        picture = SHARED_PICTURES.get(name, name)
        if (pictures / f"{picture}.png").exists():
            lines += [
                f".. image:: ../gallery/images/{picture}.png",
                f"   :alt: {picture} on the demo picture and on a photograph",
                f"   :target: ../gallery/{family}.html#{picture.replace('_', '-')}",
                "",
            ]
        lines += ["**Python**", "", f".. autofunction:: imgop.{name}", ""]
        lines += ["**C**", ""]
        for cname in by_function[name]:
            point = points[cname]
            lines += [f".. c:function:: {point.prototype()}", ""]
            lines += [
                "   " + row if row else "" for row in code("text", point.comment.splitlines())
            ]
        lines += ["**Node**", ""] + code("typescript", node.get(camel(name), ["(not offered)"]))
        lines += ["**LuaJIT**", ""] + code("lua", [lua.get(name, "(not offered)")])
    if family == "files":
        lines += heading("Basic calls (C only)", "-")
        for point in (points["foo"], points["main"]):
            lines += [f".. c:function:: {point.prototype().replace('(void)', '()')}", ""]
            lines += [
                "   " + row if row else "" for row in code("text", point.comment.splitlines())
            ]
    return "\n".join(lines)


def gallery(family: str, module, pictures: Path) -> str:
    lines = heading(f"Gallery: {TITLES[family].lower()}", "=")
    lines += [
        "Each picture shows the operation on the demo picture (left) and on a photograph "
        "(right), as ``python/examples/gallery.py`` calls it.",
        "",
    ]
    for name in module.__all__:
        if not (pictures / f"{name}.png").exists():
            continue
        lines += heading(name, "-")
        lines += [
            f".. image:: images/{name}.png",
            f"   :alt: {name}",
            "",
            f"Reference: :doc:`../reference/{family}` (``imgop.{name}``).",
            "",
        ]
    return "\n".join(lines)


def main() -> int:
    out = Path(sys.argv[1])
    pictures = out / "gallery" / "images"
    (out / "reference").mkdir(parents=True, exist_ok=True)
    points = {
        point.name: point for point in _bindings().parse((ROOT / "include" / "imgop.h").read_text())
    }
    node, lua = node_signatures(), lua_signatures()
    families = [family for family in TITLES if family in imgop.FAMILIES]
    for family in families:
        module = imgop.FAMILIES[family]
        (out / "reference" / f"{family}.rst").write_text(
            reference(family, module, points, node, lua, pictures)
        )
        (out / "gallery" / f"{family}.rst").write_text(gallery(family, module, pictures))
    index = heading("Gallery", "=") + [
        "Every operation on the demo picture and on a photograph, one page per family.",
        "",
        ".. toctree::",
        "   :maxdepth: 1",
        "",
    ]
    index += [f"   {family}" for family in families] + [""]
    (out / "gallery" / "index.rst").write_text("\n".join(index))
    documented = "".join((out / "reference" / f"{family}.rst").read_text() for family in families)
    missing = [name for name in points if f".. c:function:: int {name}(" not in documented]
    if missing:
        raise SystemExit(f"entry points without a reference entry: {', '.join(missing)}")
    helped = subprocess.run(
        [sys.executable, "-m", "imgop", "--help"], capture_output=True, text=True, check=True
    )
    (out / "batch-help.txt").write_text(helped.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
