"""Node and LuaJIT name modes, methods and norms as this package does, with the same codes."""

import json
import shutil
import subprocess
from pathlib import Path

import pytest

from imgop import geometry, segmentation

ROOT = Path(__file__).resolve().parents[2]
TABLES = {
    "METHODS": geometry.METHODS,
    "REFLECTIONS": geometry.REFLECTIONS,
    "NORMS": segmentation.NORMS,
}


def _node_tables():
    if shutil.which("node") is None or not (ROOT / "node" / "node_modules" / "koffi").is_dir():
        pytest.skip("node or koffi not installed (bash scripts/test-node.sh installs them)")
    code = (
        f"import('{ROOT / 'node' / 'imgop.js'}').then((m) => console.log(JSON.stringify("
        "{ METHODS: m.METHODS, REFLECTIONS: m.REFLECTIONS, NORMS: m.NORMS })))"
    )
    done = subprocess.run(["node", "-e", code], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def _lua_tables():
    if shutil.which("luajit") is None:
        pytest.skip("luajit not installed")
    # Lua lists names in code order; METHODS and NORMS start at code 0, REFLECTIONS at 1.
    code = (
        f'package.path = "{ROOT / "lua"}/?.lua;" .. package.path\n'
        'local imgop = require("imgop")\n'
        'for _, t in ipairs({{"METHODS", 0}, {"REFLECTIONS", 1}, {"NORMS", 0}}) do\n'
        "  for i, name in ipairs(imgop[t[1]]) do print(t[1], name, i - 1 + t[2]) end\n"
        "end\n"
    )
    done = subprocess.run(["luajit", "-e", code], capture_output=True, text=True, check=True)
    tables = {name: {} for name in TABLES}
    for line in done.stdout.split("\n"):
        if line:
            table, name, value = line.split("\t")
            tables[table][name] = int(value)
    return tables


@pytest.mark.parametrize("host", [_node_tables, _lua_tables], ids=["node", "luajit"])
def test_host_mode_names_are_pythons(host):
    assert host() == TABLES
