"""The hosts' binding tables are the header's declarations: a changed parameter fails."""

import ctypes
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from imgop import _lib

ROOT = Path(__file__).resolve().parents[2]
HEADER = ROOT / "include" / "imgop.h"
GENERATOR = ROOT / "cmake" / "bindings.py"

_CTYPES = {
    "int": ctypes.c_int,
    "float": ctypes.c_float,
    "const char*": ctypes.c_char_p,
}


def _declared():
    """name -> ctypes argument types, read with a plain regex of the header."""
    found = {}
    for name, inside in re.findall(r"IMGOP_API int (\w+)\(([^)]*)\);", HEADER.read_text()):
        types = []
        for parameter in inside.split(","):
            ctype = " ".join(parameter.split()[:-1]).replace(" *", "*")
            types.append(ctypes.c_void_p if ctype.endswith("*") and "char" not in ctype else None)
            types[-1] = types[-1] or _CTYPES[ctype]
        found[name] = types
    return found


def test_python_types_follow_every_declaration():
    declared = _declared()
    assert len(declared) == 39
    tables = {name: types for name, types in _lib.SIGNATURES.items() if name != "main"}
    assert tables == declared
    assert _lib.SIGNATURES["main"] == []


@pytest.mark.parametrize(
    "name, expected",
    [
        (
            "imgop_gaussiansmoothing_c",
            [ctypes.c_void_p] * 2 + [ctypes.c_int] * 2 + [ctypes.c_float],
        ),
        ("imgop_importrgbimage_c", [ctypes.c_void_p] * 3 + [ctypes.c_int] * 2 + [ctypes.c_char_p]),
        (
            "imgop_distancetransform_c",
            [ctypes.c_void_p] * 2 + [ctypes.c_int] * 2 + [ctypes.c_float, ctypes.c_int],
        ),
        ("foo", [ctypes.c_void_p, ctypes.c_int]),
    ],
)
def test_hand_read_signatures(name, expected):
    assert _lib.SIGNATURES[name] == expected


def _check(header=None):
    command = [sys.executable, str(GENERATOR), "--check"]
    if header is not None:
        command += ["--header", str(header)]
    return subprocess.run(command, capture_output=True, text=True)


def test_committed_tables_are_the_headers():
    done = _check()
    assert done.returncode == 0, done.stderr


PY, NODE, TS, LUA = (
    "python/imgop/_signatures.py",
    "node/signatures.js",
    "node/index.d.ts",
    "lua/imgop.lua",
)
EDITS = [
    # (what changes, old text, new text, the tables that must then differ)
    (
        "a parameter type",
        "int height,\n                                        float scale);",
        "int height,\n                                        int scale);",
        {PY, NODE, LUA},
    ),
    (
        "a parameter dropped",
        "float* dest, int width, int height, int mode);",
        "float* dest, int width, int mode);",
        {PY, NODE, TS, LUA},
    ),
    (
        "a renamed entry point",
        "IMGOP_API int imgop_tensortrace_c(",
        "IMGOP_API int imgop_tensorsum_c(",
        {PY, NODE, TS, LUA},
    ),
    (
        "a pointer made const",
        "IMGOP_API int foo(double* values",
        "IMGOP_API int foo(const double* values",
        {NODE, TS, LUA},
    ),
]


@pytest.mark.parametrize("what, old, new, stale", EDITS, ids=[edit[0] for edit in EDITS])
def test_a_changed_header_fails_the_check(tmp_path, what, old, new, stale):
    text = HEADER.read_text()
    assert text.count(old) == 1, what
    header = tmp_path / "imgop.h"
    header.write_text(text.replace(old, new))
    done = _check(header)
    assert done.returncode == 1, what
    summary = done.stderr.splitlines()[-1]
    listed = summary.split(": ", 1)[1].split(";")[0].split(", ")
    assert set(listed) == stale


def test_an_unknown_parameter_type_is_refused(tmp_path):
    header = tmp_path / "imgop.h"
    header.write_text(
        HEADER.read_text().replace(
            "int width, int height, int radius);", "int width, int height, long radius);"
        )
    )
    done = _check(header)
    assert done.returncode != 0 and "long" in done.stderr


def test_written_tables_land_in_the_folder(tmp_path):
    if shutil.which("node") is None:
        pytest.skip("node not installed")
    subprocess.run([sys.executable, str(GENERATOR), "--out", str(tmp_path)], check=True)
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        "_signatures.py",
        "imgop.lua",
        "index.d.ts",
        "signatures.js",
    ]
    # The koffi table is valid JavaScript with one prototype per entry point.
    count = subprocess.run(
        [
            "node",
            "-e",
            f"import('{tmp_path / 'signatures.js'}').then(m => console.log(m.PROTOTYPES.length))",
        ],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    assert count.strip() == "40"


@pytest.mark.parametrize(
    "old, new",
    [
        ("/* imgop_tensortrace_c: trace", "/* tensortrace: trace"),
        (" * Returns: 0; 1 with trace untouched", " * Gives 0; 1 with trace untouched"),
    ],
    ids=["block without its name", "block without Returns:"],
)
def test_the_header_lint_names_the_faulty_block(tmp_path, old, new):
    text = HEADER.read_text()
    assert text.count(old) == 1
    header = tmp_path / "imgop.h"
    header.write_text(text.replace(old, new))
    command = [sys.executable, str(GENERATOR), "--lint", "--header", str(header)]
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode == 1
    declared = text.split("IMGOP_API int imgop_tensortrace_c(")[0].count("\n") + 1
    assert done.stderr.startswith(
        f"include/imgop.h:{declared}: imgop_tensortrace_c: block must start"
    )
    clean = subprocess.run(command[:3], capture_output=True, text=True)  # the real header
    assert clean.returncode == 0, clean.stderr


def test_the_build_interface_exports_every_declaration_and_main(tmp_path):
    macros = tmp_path / "macros.h"
    macros.write_text('#define IMGOP_VERSION_STRING "9.9.9"\n')
    command = [sys.executable, str(GENERATOR), "--interface", str(tmp_path)]
    subprocess.run(command + ["--version-macros", str(macros)], check=True)
    exported = (tmp_path / "imgop_exports.txt").read_text().split()
    assert exported == [*_declared(), "main"]
    assert len(exported) == 40
    assert '"9.9.9"' in (tmp_path / "include" / "imgop.h").read_text()
    assert "local:\n    *;" in (tmp_path / "imgop.map").read_text()
    checks = (tmp_path / "imgop_types_check.cpp").read_text()
    assert "decltype(&get_width_c), imgop_get_width_fn>" in checks
