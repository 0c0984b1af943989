#!/usr/bin/env python3
"""Writes every host's binding tables from the IMGOP_API declarations of include/imgop.h.

    python3 cmake/bindings.py --out DIR    the tables into DIR (the build does this)
    python3 cmake/bindings.py --check      fails when a committed table differs from the header
    python3 cmake/bindings.py --write      rewrites the committed tables after a header change
    python3 cmake/bindings.py --lint       fails when an entry point's block does not start with
                                           its name or lacks a "Returns:" line
    python3 cmake/bindings.py --interface DIR --version-macros FILE
        the build's view of the interface into DIR: imgop.h (the version macros and every entry
        point's imgop_*_fn pointer type filled in), the linker map imgop.map, the expected
        exports imgop_exports.txt, and imgop_types_check.cpp (each pointer type against its
        declaration)

Tables (paths in the source tree):
    python/imgop/_signatures.py   ctypes argument types of every entry point
    node/signatures.js            koffi prototypes
    node/index.d.ts               TypeScript declarations of the raw entry points
    lua/imgop.lua                 the ffi.cdef block between its "cdef" marker lines
cmake/rules.py writes the rule tables beside them, reading this file's parser of the header.
"""

from __future__ import annotations

import argparse
import difflib
import re
import sys
from pathlib import Path
from typing import Dict, List, NamedTuple

ROOT = Path(__file__).resolve().parents[1]
HEADER = ROOT / "include" / "imgop.h"
NOTICE = "Written by cmake/bindings.py from include/imgop.h; edit the header, not this file."
LUA_BEGIN = "-- cdef (begin): " + NOTICE
LUA_END = "-- cdef (end)"

# C type -> (ctypes name, TypeScript type)
TYPES = {
    "int": ("_I", "number"),
    "float": ("_F", "number"),
    "double*": ("_P", "Float64Array"),
    "const double*": ("_P", "Float64Array | null"),
    "float*": ("_P", "Float32Array"),
    "const float*": ("_P", "Float32Array"),
    "const char*": ("_S", "string"),
}

# Header banners -> the family pages of the documentation (and Python's families).
FAMILIES = {
    "basic calls": "files",
    "image file queries": "files",
    "import": "files",
    "export": "files",
    "filtering": "filtering",
    "tensors": "tensors",
    "geometry": "geometry",
    "region images": "segmentation",
    "distance transform": "segmentation",
    "disc morphology": "segmentation",
    "edge detection": "segmentation",
}


class Parameter(NamedTuple):
    type: str
    name: str


class EntryPoint(NamedTuple):
    name: str
    parameters: List[Parameter]
    section: str  # the header banner it stands under
    comment: str  # its documentation block, without the comment markers

    def prototype(self) -> str:
        inside = ", ".join(f"{p.type} {p.name}" for p in self.parameters)
        return f"int {self.name}({inside or 'void'})"


def _parameter(text: str, where: str) -> Parameter:
    match = re.fullmatch(r"(.*?[\s*])(\w+)", " ".join(text.split()))
    if not match:
        raise SystemExit(f"{HEADER}: cannot read the parameter {text!r} of {where}")
    ctype = match.group(1).replace(" *", "*").strip()
    if ctype not in TYPES:
        raise SystemExit(f"{HEADER}: {where} has a parameter of type {ctype!r}; add it to TYPES")
    return Parameter(ctype, match.group(2))


def _uncomment(block: str) -> str:
    lines = []
    for line in block.splitlines():
        line = re.sub(r"^\s*/?\*+/?\s?", "", line.rstrip())
        lines.append(re.sub(r"\s*\*/$", "", line))
    return "\n".join(lines).strip()


def parse(text: str) -> List[EntryPoint]:
    """Every IMGOP_API declaration in order, then main (its pointer type imgop_main_fn)."""
    points = []
    banners = [
        (m.start(), m.group(1)) for m in re.finditer(r"^/\* -{3,} ([a-z -]+?)\s*$", text, re.M)
    ]
    banners += [
        (m.start(), m.group(1)) for m in re.finditer(r"^/\* -{3,} ([a-z -]+?) \*/", text, re.M)
    ]
    banners.sort()
    for match in re.finditer(r"^IMGOP_API\s+int\s+(\w+)\s*\(([^)]*)\)\s*;", text, re.M):
        name = match.group(1)
        parameters = [_parameter(p, name) for p in match.group(2).split(",") if p.strip()]
        comment = text.rfind("/* " + name + ":", 0, match.start())
        section = [title for at, title in banners if at < match.start()][-1]
        points.append(
            EntryPoint(name, parameters, section, _uncomment(text[comment : match.start()]))
        )
    main = re.search(r"(/\* main:.*?\*/)\s*typedef int \(\*imgop_main_fn\)\(void\);", text, re.S)
    if not points or not main:
        raise SystemExit(f"{HEADER}: no IMGOP_API declarations or no imgop_main_fn")
    points.insert(1, EntryPoint("main", [], "basic calls", _uncomment(main.group(1))))
    return points


def python_table(points: List[EntryPoint]) -> str:
    rows = "".join(
        f'    "{p.name}": [{", ".join(TYPES[q.type][0] for q in p.parameters)}],\n' for p in points
    )
    return (
        f'"""The ctypes argument types of libimgop\'s entry points (every one returns int).\n\n'
        f'{NOTICE}\n"""\n\n'
        "import ctypes\n\n"
        "_P = ctypes.c_void_p  # every buffer, kernel and matrix is passed by address\n"
        "_I = ctypes.c_int\n_F = ctypes.c_float\n_S = ctypes.c_char_p\n\n"
        "# name -> argument types\n"
        f"SIGNATURES = {{\n{rows}}}\n"
    )


def node_table(points: List[EntryPoint]) -> str:
    rows = "".join(f"  '{p.prototype()}',\n" for p in points)
    return (
        f"// koffi prototypes of libimgop's entry points. {NOTICE}\n"
        f"export const PROTOTYPES = [\n{rows}];\n"
    )


def typescript(points: List[EntryPoint]) -> str:
    lines = [
        f"// TypeScript declarations of the imgop package. {NOTICE}",
        "// The raw entry points take the header's arguments; pointers are typed arrays.",
        "",
        "export interface RawLibrary {",
    ]
    for p in points:
        arguments = ", ".join(f"{q.name}: {TYPES[q.type][1]}" for q in p.parameters)
        lines.append(f"  {p.name}({arguments}): number;")
    lines += [
        "}",
        "",
        "/** The loaded library's entry points, as the header declares them. */",
        "export function library(): RawLibrary;",
        "",
        'export * from "./api";',
        "",
    ]
    return "\n".join(lines)


def lua_cdef(points: List[EntryPoint]) -> str:
    body = "".join(f"  {p.prototype()};\n" for p in points)
    return f"{LUA_BEGIN}\nlocal CDEF = [[\n{body}]]\n{LUA_END}\n"


def with_block(current: str, begin_line: str, end_line: str, block: str) -> str:
    # the begin line up to its colon: its notice may have changed since
    begin, end = current.find(begin_line.split(":")[0] + ":"), current.find(end_line)
    if begin < 0 or end < begin:
        raise SystemExit(f"lua/imgop.lua lacks the marker lines {begin_line!r}, {end_line!r}")
    return current[:begin] + block + current[end + len(end_line) + 1 :]


def tables(points: List[EntryPoint]) -> Dict[str, str]:
    """Committed path -> its content."""
    lua = (ROOT / "lua" / "imgop.lua").read_text()
    return {
        "python/imgop/_signatures.py": python_table(points),
        "node/signatures.js": node_table(points),
        "node/index.d.ts": typescript(points),
        "lua/imgop.lua": with_block(lua, LUA_BEGIN, LUA_END, lua_cdef(points)),
    }


def emit(written: Dict[str, str], options, source: str, script: str) -> int:
    """Writes the tables into options.out and the tree (options.write), or compares them
    with the committed ones (options.check): 1 when one differs, else 0."""
    stale = []
    if options.out:
        options.out.mkdir(parents=True, exist_ok=True)
    for path, content in written.items():
        if options.out:
            (options.out / Path(path).name).write_text(content)
        if options.write:
            (ROOT / path).write_text(content)
        if options.check and (ROOT / path).read_text() != content:
            stale.append(path)
            old = (ROOT / path).read_text().splitlines()
            diff = difflib.unified_diff(
                old, content.splitlines(), path, f"from {source}", lineterm=""
            )
            print("\n".join(diff), file=sys.stderr)
    if stale:
        print(
            f"differ from {source}: {', '.join(stale)}; run python3 {script} --write",
            file=sys.stderr,
        )
        return 1
    return 0


VERSION_MARKER = "/* @IMGOP_VERSION_MACROS@ */\n"
TYPES_MARKER = "/* @IMGOP_POINTER_TYPES@ */\n"


def interface(header: str, macros: str) -> Dict[str, str]:
    """The build's files of the interface: the header hosts include and what the linker and
    the export test derive from its declarations (plus main, which it documents)."""
    for marker in (VERSION_MARKER, TYPES_MARKER):
        if header.count(marker) != 1:
            raise SystemExit(f"{HEADER} must hold the line {marker.strip()} exactly once")
    points = [p for p in parse(header) if p.name != "main"]
    declared = [p.name for p in points]
    types = "".join(
        f"typedef int (*{_pointer_type(p.name)})("
        + ", ".join(f"{q.type} {q.name}" for q in p.parameters)
        + ");\n"
        for p in points
    )
    exported = declared + ["main"]
    rows = "".join(f"    {name};\n" for name in exported)
    checks = "".join(
        f"static_assert(std::is_same<decltype(&{name}), {_pointer_type(name)}>::value,\n"
        f'              "{_pointer_type(name)} differs from {name}");\n'
        for name in declared
    )
    return {
        "imgop.h": header.replace(VERSION_MARKER, macros).replace(TYPES_MARKER, types),
        "imgop.map": f"/* {NOTICE} */\n{{\n  global:\n{rows}  local:\n    *;\n}};\n",
        "imgop_exports.txt": "".join(f"{name}\n" for name in exported),
        "imgop_types_check.cpp": f"// {NOTICE}\n#include <type_traits>\n\n"
        f'#include "imgop.h"\n\n{checks}',
    }


def _pointer_type(name: str) -> str:
    """imgop_gaussiansmoothing_c -> imgop_gaussiansmoothing_fn, get_width_c -> imgop_get_width_fn"""
    return "imgop_" + re.sub(r"_c$", "", name.removeprefix("imgop_")) + "_fn"


def lint(header: str) -> List[str]:
    """The entry points whose comment block does not start with the name or lacks Returns:."""
    faults = []
    for match in re.finditer(r"^IMGOP_API\s+int\s+(\w+)\s*\(", header, re.M):
        name, before = match.group(1), header[: match.start()]
        block = before[before.rfind("\n/*") + 1 : before.rfind("*/") + 2]
        if not block.startswith(f"/* {name}: ") or " * Returns: " not in block:
            line = header.count("\n", 0, match.start()) + 1
            faults.append(
                f"include/imgop.h:{line}: {name}: block must start with "
                f'"{name}:" and hold a Returns: line'
            )
    return faults


def options(description: str, **sources: Path) -> argparse.Namespace:
    """The command line: --out, --check, --write and, per source, --NAME to read another."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--out", type=Path, help="write the tables into this folder")
    parser.add_argument("--check", action="store_true", help="compare with the committed tables")
    parser.add_argument("--write", action="store_true", help="rewrite the committed tables")
    for name, default in sources.items():
        parser.add_argument(f"--{name}", type=Path, default=default, help=f"another {name} to read")
    if description == __doc__.splitlines()[0]:
        parser.add_argument("--lint", action="store_true", help="check the header's blocks")
        parser.add_argument("--interface", type=Path, help="write the build's interface files")
        parser.add_argument("--version-macros", type=Path, help="the version macros to fill in")
    return parser.parse_args()


def main() -> int:
    chosen = options(__doc__.splitlines()[0], header=HEADER)
    header = chosen.header.read_text()
    if chosen.lint:
        faults = lint(header)
        print("\n".join(faults), file=sys.stderr, end="\n" if faults else "")
        return 1 if faults else 0
    if chosen.interface:
        chosen.interface.mkdir(parents=True, exist_ok=True)
        (chosen.interface / "include").mkdir(exist_ok=True)
        for name, content in interface(header, chosen.version_macros.read_text()).items():
            target = chosen.interface / ("include" if name == "imgop.h" else "") / name
            target.write_text(content)
        return 0
    written = tables(parse(header))
    return emit(written, chosen, "include/imgop.h", "cmake/bindings.py")


if __name__ == "__main__":
    sys.exit(main())
