"""Every entry point has a Python function; the library is found in the documented order."""

import ctypes.util
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import imgop
from imgop import _lib

from conftest import pip_install_copy

ROOT = Path(__file__).resolve().parents[2]
PACKAGE = Path(imgop.__file__).resolve().parent


def _header_names():
    return set(re.findall(r"IMGOP_API int (\w+)\(", (ROOT / "include" / "imgop.h").read_text()))


def _exported_names():
    if shutil.which("nm") is None:
        pytest.skip("nm not installed")
    listing = subprocess.run(
        ["nm", "-D", "--defined-only", os.environ["IMGOP_LIBRARY"]],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    return {line.split()[-1] for line in listing.splitlines() if line.split()[1] == "T"}


@pytest.mark.parametrize("source", [_header_names, _exported_names])
def test_every_entry_point_and_query_has_a_python_function(source):
    names = {name for name in source() if name.startswith(("imgop_", "get_"))}
    assert len(names) == 38
    missing = names - set(imgop.ENTRY_POINTS)
    assert not missing, f"entry points without a Python function: {sorted(missing)}"
    for cname, function in imgop.ENTRY_POINTS.items():
        assert callable(getattr(imgop, function)) and function in imgop.__all__
        assert cname in _lib.SIGNATURES


def test_signatures_cover_the_whole_exported_interface():
    assert set(_lib.SIGNATURES) == _header_names() | {"main"}


def test_every_function_is_documented_with_an_example():
    for module in imgop.FAMILIES.values():
        for name in module.__all__:
            doc = getattr(module, name).__doc__
            assert doc and (name == "ImageInfo" or "Examples\n" in doc), name
            assert name in imgop.__doc__  # help(imgop) lists it under its family


def _run(code, env, cwd=None, python=sys.executable):
    environment = {k: v for k, v in os.environ.items() if k != "IMGOP_LIBRARY"}
    environment.update(env)
    return subprocess.run(
        [python, "-c", code], capture_output=True, text=True, env=environment, cwd=cwd
    )


SMOOTH = "import imgop; print(imgop.gaussian_smoothing([[1.0] * 8] * 8, 1.0).shape)"


def test_environment_variable_is_used():
    done = _run(
        SMOOTH,
        {
            "IMGOP_LIBRARY": os.environ["IMGOP_LIBRARY"],
            "PYTHONPATH": str(PACKAGE.parent),
        },
    )
    assert done.stdout.strip() == "(8, 8)", done.stderr


def test_explicit_load_comes_before_the_environment():
    code = f"import imgop; imgop.load({os.environ['IMGOP_LIBRARY']!r}); " + SMOOTH.split("; ", 1)[1]
    done = _run(
        code,
        {
            "IMGOP_LIBRARY": "/nonexistent/libimgop.so",
            "PYTHONPATH": str(PACKAGE.parent),
        },
    )
    assert done.stdout.strip() == "(8, 8)", done.stderr


def test_a_library_next_to_the_package_is_found(tmp_path):
    shutil.copytree(
        PACKAGE,
        tmp_path / "imgop",
        ignore=shutil.ignore_patterns("__pycache__", "libimgop.so*"),
    )
    shutil.copy(os.environ["IMGOP_LIBRARY"], tmp_path / "imgop" / "libimgop.so")
    done = _run(SMOOTH, {"PYTHONPATH": str(tmp_path)}, cwd=tmp_path)
    assert done.stdout.strip() == "(8, 8)", done.stderr


def test_not_found_lists_every_place_tried(tmp_path):
    if ctypes.util.find_library("imgop"):
        pytest.skip("a libimgop is installed for the system loader")
    shutil.copytree(
        PACKAGE,
        tmp_path / "imgop",
        ignore=shutil.ignore_patterns("__pycache__", "libimgop.so*"),
    )
    done = _run(SMOOTH, {"PYTHONPATH": str(tmp_path), "LD_LIBRARY_PATH": ""}, cwd=tmp_path)
    assert "LibraryNotFoundError: cannot find libimgop; tried:" in done.stderr
    for place in (
        "IMGOP_LIBRARY: not set",
        "next to the package",
        "system loader: libimgop.so.1",
    ):
        assert place in done.stderr
    assert issubclass(imgop.LibraryNotFoundError, ImportError)


def test_a_file_that_is_not_libimgop_is_refused():
    with pytest.raises(imgop.LibraryNotFoundError, match="is not libimgop"):
        _lib._open("libc.so.6")


def test_pip_installs_the_package_into_a_venv(tmp_path):
    """The install guide's set-up: a venv that sees Debian's numpy, pip without build isolation
    (offline)."""
    venv = pip_install_copy(tmp_path, PACKAGE.parent)
    done = _run(
        "import imgop, sys; print(imgop.__file__.startswith(sys.prefix)); "
        + SMOOTH.split("; ", 1)[1],
        {"IMGOP_LIBRARY": os.environ["IMGOP_LIBRARY"], "PYTHONPATH": ""},
        cwd=tmp_path,
        python=str(venv / "bin" / "python"),
    )
    assert done.stdout.split() == ["True", "(8,", "8)"], done.stderr
