"""Writes the documentation pages that come from the code into a Sphinx source folder.

    python3 docs/pages.py OUT

OUT/reference/<family>.rst: every operation of the family with its Python function
(autodoc), its C entry points (declaration and documentation block from
include/imgop.h), its Node and LuaJIT calls and its gallery picture. The operations and
their entry points are the rule table's (each entry point's `function`, imgop._rules);
of each, node/api.d.ts gives Node's declarations and lua/imgop.lua its `function M.name(`
line. OUT/gallery/: one page per family, one picture per operation
beside the code of python/examples/gallery.py that made it (the pictures are
OUT/gallery/images/<operation>.png, written by that script), and an index of
thumbnails. OUT/batch-help.txt: the batch command's help.
"""

from __future__ import annotations

import ast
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


def host_functions() -> list:
    """The functions every host offers for the entry points, by the rule table."""
    from imgop._rules import ENTRY_POINTS

    return sorted({point["function"] for point in ENTRY_POINTS.values() if "function" in point})


def node_signatures(names) -> dict:
    """The declarations in node/api.d.ts of each function of names (Node's camelCase
    spelling), the deprecated overloads left out."""
    text = (ROOT / "node" / "api.d.ts").read_text()
    found = {}
    for name in map(camel, names):
        matches = list(re.finditer(rf"export function ({name})\(", text))
        if not matches:
            raise SystemExit(f"node/api.d.ts does not declare {name}")
        for match in matches:
            if not _deprecated(text, match.start()):
                found.setdefault(name, []).extend(_declaration(text, match))
    return found


def _declaration(text: str, match) -> list:
    """The lines of one declaration in node/api.d.ts, a parameter a line."""
    depth, at = 1, match.end()
    while depth:
        depth += (text[at] in "([{<") - (text[at] in ")]}>")
        at += 1
    result = text[at : text.index(";\n", at)].lstrip(":").strip()
    parameters = _split(" ".join(text[match.end() : at - 1].split()))
    lines = [f"{match.group(1)}("] + [f"  {p}," for p in parameters]
    return lines + [f"): {' '.join(result.split())}"]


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


def lua_signatures(names) -> dict:
    """The call of each function of names, from its `function M.name(...)` line in
    lua/imgop.lua."""
    text = (ROOT / "lua" / "imgop.lua").read_text()
    found = {}
    for name in names:
        match = re.search(rf"^function M\.{name}\(([^)]*)\)", text, re.M)
        if not match:
            raise SystemExit(f"lua/imgop.lua has no function M.{name}")
        found[name] = f"imgop.{name}({match.group(1)})"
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
        lines += ["**Node**", ""] + code("typescript", node[camel(name)])
        lines += ["**LuaJIT**", ""] + code("lua", [lua[name]])
    if family == "files":
        lines += heading("Basic calls (C only)", "-")
        for point in (points["foo"], points["main"]):
            lines += [f".. c:function:: {point.prototype().replace('(void)', '()')}", ""]
            lines += [
                "   " + row if row else "" for row in code("text", point.comment.splitlines())
            ]
    return "\n".join(lines)


GALLERY = ROOT / "python" / "examples" / "gallery.py"


def _label_name(label: ast.expr) -> str:
    """The operation a panel's label (a string or an f-string) names: its first word."""
    text = label.value if isinstance(label, ast.Constant) else label.values[0].value
    return re.match(r"[a-z_0-9]+", text.replace("\n_", "_")).group(0)


def panel_code(path: Path = GALLERY, function: str = "panels") -> dict:
    """operation -> the lines of the gallery script that make its picture from `image`:
    the statements of `function` its panel uses, the helpers they call, and the panel's
    picture expression."""
    source = path.read_text()
    tree = ast.parse(source)
    helpers = {
        node.name: ast.get_source_segment(source, node)
        for node in tree.body
        if isinstance(node, ast.FunctionDef)
    }
    body = next(n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == function)
    statements = [node for node in body.body if isinstance(node, ast.Assign)]
    made = {}
    for statement in statements:
        for target in ast.walk(statement):
            if isinstance(target, ast.Name) and isinstance(target.ctx, ast.Store):
                made[target.id] = statement
    result = next(node for node in body.body if isinstance(node, ast.Return)).value
    found = {}
    for panel in result.elts:
        if not isinstance(panel, ast.Tuple):
            continue
        label, picture = panel.elts[0], panel.elts[1]
        needed, wanted, used = [], [picture], set()
        while wanted:
            for node in ast.walk(wanted.pop()):
                if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load):
                    if node.id in made and made[node.id] not in needed:
                        needed.append(made[node.id])
                        wanted.append(made[node.id])
                    elif node.id in helpers and node.id != function:
                        used.add(node.id)
        needed.sort(key=lambda node: node.lineno)
        lines = []
        for name in sorted(used):
            lines += helpers[name].splitlines() + [""]
        for node in needed:
            lines += ast.get_source_segment(source, node).splitlines()
        expression = " ".join(ast.get_source_segment(source, picture).split())
        lines.append(f"picture = {expression}")
        found.setdefault(_label_name(label), lines)
    return found


def gallery(family: str, module, pictures: Path, code: dict) -> str:
    lines = heading(f"Gallery: {TITLES[family].lower()}", "=")
    lines += [
        "Each picture shows the operation on the demo picture (left) and on a photograph "
        "(right); below it, the code of ``python/examples/gallery.py`` that made it from "
        "``image``, which is either of the two, as float32.",
        "",
    ]
    for name in module.__all__:
        if not (pictures / f"{name}.png").exists():
            continue
        lines += heading(name, "-")
        lines += [f".. image:: images/{name}.png", f"   :alt: {name}", ""]
        if name in code:
            lines += [".. code-block:: python", ""] + [
                f"   {line}" if line else "" for line in code[name]
            ]
            lines.append("")
        lines += [f"Reference: :doc:`../reference/{family}` (``imgop.{name}``).", ""]
    return "\n".join(lines)


def gallery_index(families, pictures: Path) -> str:
    """The gallery's front page: a thumbnail of every operation, by family."""
    lines = heading("Gallery", "=") + [
        "Every operation on the demo picture and on a photograph, with the code that made "
        "each picture. A thumbnail leads to its picture and code.",
        "",
    ]
    for family in families:
        lines += heading(TITLES[family], "-")
        lines += [".. container:: thumbnails", ""]
        for name in imgop.FAMILIES[family].__all__:
            if not (pictures / f"{name}.png").exists():
                continue
            lines += [
                f"   .. figure:: images/{name}.png",
                f"      :alt: {name}",
                f"      :target: {family}.html#{name.replace('_', '-')}",
                "",
                f"      `{name} <{family}.html#{name.replace('_', '-')}>`__",
                "",
            ]
    lines += [".. toctree::", "   :hidden:", ""] + [f"   {family}" for family in families]
    return "\n".join(lines) + "\n"


def main() -> int:
    out = Path(sys.argv[1])
    pictures = out / "gallery" / "images"
    (out / "reference").mkdir(parents=True, exist_ok=True)
    points = {
        point.name: point for point in _bindings().parse((ROOT / "include" / "imgop.h").read_text())
    }
    names = host_functions()
    node, lua = node_signatures(names), lua_signatures(names)
    families = [family for family in TITLES if family in imgop.FAMILIES]
    code = panel_code()
    for family in families:
        module = imgop.FAMILIES[family]
        (out / "reference" / f"{family}.rst").write_text(
            reference(family, module, points, node, lua, pictures)
        )
        (out / "gallery" / f"{family}.rst").write_text(gallery(family, module, pictures, code))
    (out / "gallery" / "index.rst").write_text(gallery_index(families, pictures))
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
