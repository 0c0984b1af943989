#!/usr/bin/env python3
"""Writes every host's rule table from include/imgop_rules.toml, the header and CMakeLists.txt.

    python3 cmake/rules.py --out DIR    the tables into DIR (the build does this)
    python3 cmake/rules.py --check      fails when a committed table differs from the sources
    python3 cmake/rules.py --write      rewrites the committed tables after a change

The rules are what a host restates about the library: its version and SONAME (from the
project version of CMakeLists.txt), the status codes (the header's IMGOP_* macros), and from
include/imgop_rules.toml the limits, the mode words and their codes, the file extensions and
the reason texts of refusals. Tables (paths in the source tree):
    python/imgop/_rules.py        a Python module
    node/rules.js                 an ES module of frozen objects
    lua/imgop.lua                 the RULES table between its "rules" marker lines
    python/pyproject.toml, node/package.json, node/package-lock.json: their version fields
"""

from __future__ import annotations

import json
import re
import sys
import tomllib
from typing import Dict, NamedTuple

from bindings import FAMILIES, HEADER, ROOT, emit, options, parse, with_block

RULES = ROOT / "include" / "imgop_rules.toml"
PROJECT = ROOT / "CMakeLists.txt"
NOTICE = (
    "Written by cmake/rules.py from include/imgop_rules.toml, include/imgop.h and "
    "CMakeLists.txt; edit those, not this file."
)
LUA_BEGIN = "-- rules (begin): " + NOTICE
LUA_END = "-- rules (end)"


class Rules(NamedTuple):
    version: str
    status: Dict[str, int]  # IMGOP_OK -> OK: 0, ...
    limits: Dict[str, object]
    modes: Dict[str, Dict[str, object]]
    files: Dict[str, object]
    reasons: Dict[str, str]
    # C name -> {"family": ..., "parameters": [[header name, kind, host name], ...],
    #            "function": the hosts' function calling it}
    entry_points: Dict[str, Dict[str, list]]

    def soname(self) -> str:
        return f"libimgop.so.{self.version.split('.')[0]}"


def _limit_value(value):
    """A limit as a number: hex float strings ("0x1.8p-3") become floats."""
    if isinstance(value, str):
        return float.fromhex(value)
    if isinstance(value, dict):
        # the keys of a table by code (SPLINE_MINIMUM_SIDE) are numbers
        return {int(k) if k.isdigit() else k: _limit_value(item) for k, item in value.items()}
    return value


def _limit_text(value) -> str:
    return value if isinstance(value, str) else repr(value).removesuffix(".0")


def read_rules(header: str, rules_text: str, project_text: str) -> Rules:
    """The one reading of the rules file, the header's status macros and the project version."""
    version = re.search(r"project\(imgop VERSION ([0-9]+\.[0-9]+\.[0-9]+)", project_text)
    if not version:
        raise SystemExit(f"{PROJECT}: no project(imgop VERSION x.y.z ...)")
    status = {
        m.group(1): int(m.group(2))
        for m in re.finditer(r"^#define IMGOP_([A-Z_]+) \(?(-?[0-9]+)\)?$", header, re.M)
    }
    source = tomllib.loads(rules_text)
    raw_limits = dict(source["limits"])
    for name in raw_limits.pop("STATED_IN_HEADER", []):
        if _limit_text(raw_limits[name]) not in header:
            raise SystemExit(f"{HEADER} does not state {name} ({_limit_text(raw_limits[name])})")
    limits = {name: _limit_value(value) for name, value in raw_limits.items()}
    fills = {
        name: _limit_text(value)
        for name, value in raw_limits.items()
        if not isinstance(value, dict)
    }
    reasons = {}
    for key, text in source["reasons"].items():
        reasons[key] = re.sub(r"\{([A-Z_]+)\}", lambda m: fills[m.group(1)], text)
    files = source["files"]
    if set(files["FORMATS"]) != set(files["EXTENSIONS"]):
        raise SystemExit(f"{RULES}: FORMATS must have a row for every extension, and no other")
    entry_points = _entry_points(header, source.get("entry_points", {}))
    for name, point in entry_points.items():
        if "checks" in point:
            point["checks"] = _checks(name, point, limits, reasons)
    return Rules(version.group(1), status, limits, source["modes"], files, reasons, entry_points)


# C type -> the kind of argument a host passes for it
KINDS = {
    "int": "int",
    "float": "float",
    "const char*": "path",
    "float*": "image",
    "const float*": "image",
    "double*": "kernel",
    "const double*": "kernel",
}


def _entry_points(header: str, facts: Dict[str, dict]) -> Dict[str, Dict[str, list]]:
    points = {p.name: p for p in parse(header)}
    unknown = sorted(set(facts) - set(points))
    if unknown:
        raise SystemExit(f"{RULES}: no such entry point in the header: {', '.join(unknown)}")
    table = {}
    for name, point in points.items():
        names = facts.get(name, {}).get("names", {})
        header_names = {q.name for q in point.parameters}
        if set(names) - header_names:
            raise SystemExit(
                f"{RULES}: {name} has no parameter {sorted(set(names) - header_names)}"
            )
        parameters = [[q.name, KINDS[q.type], names.get(q.name, q.name)] for q in point.parameters]
        table[name] = {"family": FAMILIES[point.section], "parameters": parameters}
        for key in ("function", "checks"):
            if key in facts.get(name, {}):
                table[name][key] = facts[name][key]
    return table


# The rules a host explains a refusal by, and their parameters: p a header parameter, n a
# number (or a limit's name), t a text, r a reason, a any number of [array, count, ...];
# after "|" the optional ones.
CHECKS = {
    "factor": "p",
    "scale": "p",
    "scale_or_zero": "p",
    "derivative_scale": "p",
    "exponential_scale": "p",
    "radius": "p",
    "pixels": "pp",
    "crack_edge_pixels": "pp",
    "size": "n",
    "gaussian_fit": "pn|t",
    "polar_fit": "pt",
    "padded_fit": "pt",
    "odd_sides": "pp",
    "sides_fit": "pp",
    "odd_lengths": "pp",
    "length_fit": "ppp",
    "spline_side": "p",
    "resize_sides": "pppp",
    "resize_three": "p",
    "resize_axis": "ppp",
    "resize_memory": "p",
    "diffusion_threshold": "p",
    "diffusion_steps": "p",
    "tensor_overflow": "ta",
    "always": "r",
}


def _checks(name: str, point: dict, limits: dict, reasons: dict) -> list:
    """An entry point's checks, each rule and parameter checked, limits' names replaced by
    their values."""
    parameters = {q[0] for q in point["parameters"]}

    def fault(check, why):
        raise SystemExit(f"{RULES}: {name}: check {check}: {why}")

    def number(check, value):
        if isinstance(value, str):
            table, _, key = value.partition(".")
            if table not in limits or (key and key not in limits[table]):
                fault(check, f"no limit {value}")
            return limits[table][key] if key else limits[table]
        return value

    def argument(check, kind, value):
        if kind == "p" and value not in parameters:
            fault(check, f"no parameter {value!r}")
        if kind == "r" and value not in reasons:
            fault(check, f"no reason {value!r}")
        if kind == "a" and not (isinstance(value, list) and set(value) <= parameters):
            fault(check, f"{value!r} is not [array, count, ...] of parameters")
        if kind == "t" and not isinstance(value, str):
            fault(check, f"{value!r} is not a text")
        return number(check, value) if kind == "n" else value

    written = []
    for check in point["checks"]:
        if not check or check[0] not in CHECKS:
            fault(check, f"no such rule; the rules are {', '.join(CHECKS)}")
        required, _, optional = CHECKS[check[0]].partition("|")
        given = check[1:]
        kinds = list(required + optional)
        if "a" in kinds:
            kinds = kinds[:-1] + ["a"] * (len(given) - len(kinds) + 1)
        if not len(required) <= len(given) <= len(kinds):
            fault(check, f"{check[0]} takes {CHECKS[check[0]]}")
        written.append([check[0]] + [argument(check, k, v) for k, v in zip(kinds, given)])
    return written


def _rules_data(rules: Rules) -> Dict[str, object]:
    return {
        "VERSION": rules.version,
        "SONAME": rules.soname(),
        "STATUS": rules.status,
        "LIMITS": rules.limits,
        "MODES": rules.modes,
        "EXTENSIONS": rules.files["EXTENSIONS"],
        "FLOAT_EXTENSIONS": rules.files["FLOAT_EXTENSIONS"],
        "FORMATS": rules.files["FORMATS"],
        "TEMPORARY_PREFIX": rules.files["TEMPORARY_PREFIX"],
        "REASONS": rules.reasons,
        "ENTRY_POINTS": rules.entry_points,
    }


def python_rules(rules: Rules) -> str:
    lines = [
        '"""' + NOTICE.replace("CMakeLists.txt; ", "CMakeLists.txt;\n"),
        "",
        "The rules of libimgop every host restates: version, status codes, limits, modes,",
        "extensions and the reasons of refusals.",
        '"""',
        "",
    ]
    for name, value in _rules_data(rules).items():
        lines.append(f"{name} = {_python_literal(value)}")
    lines += [
        "",
        "",
        "def reason(key, **fields):",
        '    """The reason text `key` with its {field}s filled from fields."""',
        "    return REASONS[key].format(**fields)",
        "",
        "",
        "def functions(family):",
        '    """C name -> the function calling it, for the entry points of family."""',
        "    return {",
        '        name: point["function"]',
        "        for name, point in ENTRY_POINTS.items()",
        '        if point["family"] == family and "function" in point',
        "    }",
        "",
    ]
    return "\n".join(lines)


def _python_literal(value, indent: str = "") -> str:
    if isinstance(value, dict):
        inner = indent + "    "
        rows = "".join(
            f"{inner}{_python_literal(key)}: {_python_literal(item, inner)},\n"
            for key, item in value.items()
        )
        return "{\n" + rows + indent + "}"
    if isinstance(value, list):
        inner = indent + "    "
        short = "(" + ", ".join(_python_literal(item) for item in value) + ")"
        if len(value) > 1 and len(short) < 60 and not any(isinstance(v, list) for v in value):
            return short
        if len(value) < 2:  # black's spelling of an empty and a one-element tuple
            return "(" + "".join(_python_literal(item, indent) + "," for item in value) + ")"
        rows = "".join(f"{inner}{_python_literal(item, inner)},\n" for item in value)
        return "(\n" + rows + indent + ")"
    if isinstance(value, str):
        return json.dumps(value)
    return repr(value)


def node_rules(rules: Rules) -> str:
    lines = [f"// The rules of libimgop every host restates. {NOTICE}", ""]
    for name, value in _rules_data(rules).items():
        lines.append(f"export const {name} = {_js_literal(value)};")
    lines += [
        "",
        "/** The reason text `key` with its {field}s filled from fields. */",
        "export function reason(key, fields = {}) {",
        "  return REASONS[key].replace(/\\{(\\w+)\\}/g, (_, field) => String(fields[field]));",
        "}",
        "",
    ]
    return "\n".join(lines)


def _js_literal(value, indent: str = "") -> str:
    if isinstance(value, dict):
        inner = indent + "  "
        rows = "".join(
            f"{inner}{json.dumps(str(key))}: {_js_literal(item, inner)},\n"
            for key, item in value.items()
        )
        return "Object.freeze({\n" + rows + indent + "})"
    if isinstance(value, list):
        return "Object.freeze([" + ", ".join(_js_literal(item) for item in value) + "])"
    return json.dumps(value)


def lua_rules(rules: Rules) -> str:
    rows = "".join(
        f"  {name} = {_lua_literal(value, '  ')},\n" for name, value in _rules_data(rules).items()
    )
    return f"{LUA_BEGIN}\nlocal RULES = {{\n{rows}}}\n{LUA_END}\n"


def _lua_literal(value, indent: str = "") -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, dict):
        inner = indent + "  "
        rows = "".join(
            f"{inner}[{_lua_literal(key)}] = {_lua_literal(item, inner)},\n"
            for key, item in value.items()
        )
        return "{\n" + rows + indent + "}"
    if isinstance(value, list):
        return "{ " + ", ".join(_lua_literal(item) for item in value) + " }"
    if isinstance(value, str):
        text = json.dumps(value)
        if "\\u" in text:
            raise SystemExit(f"{RULES}: {value!r} is not plain ASCII")
        return text
    return repr(value)


def _with_version(path: str, current: str, version: str) -> str:
    """current with its package version set to version."""
    if path.endswith(".toml"):
        return re.sub(
            r'^version = "[^"]*"$', f'version = "{version}"', current, count=1, flags=re.M
        )
    data = json.loads(current)
    data["version"] = version
    if "packages" in data:  # the lock file repeats the root package's version
        data["packages"][""]["version"] = version
    return json.dumps(data, indent=2, ensure_ascii=False) + "\n"


def tables(rules: Rules) -> Dict[str, str]:
    """Committed path -> its content."""
    lua = (ROOT / "lua" / "imgop.lua").read_text()
    written = {
        "python/imgop/_rules.py": python_rules(rules),
        "node/rules.js": node_rules(rules),
        "lua/imgop.lua": with_block(lua, LUA_BEGIN, LUA_END, lua_rules(rules)),
    }
    for path in ("python/pyproject.toml", "node/package.json", "node/package-lock.json"):
        written[path] = _with_version(path, (ROOT / path).read_text(), rules.version)
    return written


def main() -> int:
    chosen = options(__doc__.splitlines()[0], header=HEADER, rules=RULES, project=PROJECT)
    rules = read_rules(
        chosen.header.read_text(), chosen.rules.read_text(), chosen.project.read_text()
    )
    return emit(tables(rules), chosen, "include/imgop_rules.toml", "cmake/rules.py")


if __name__ == "__main__":
    sys.exit(main())
