"""Which library file is loaded, its version, and refusals of a file that does not load."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import imgop
from imgop import _lib

PACKAGE = Path(imgop.__file__).resolve().parent
LIBRARY = Path(os.environ["IMGOP_LIBRARY"])


def _header_version():
    """The version macros of the built header beside the library (build/<preset>/include)."""
    header = LIBRARY.resolve().parent / "include" / "imgop.h"
    if not header.exists():
        pytest.skip("no built header beside the library")
    text = header.read_text()
    return {
        name: re.search(rf"#define IMGOP_VERSION_{name} (\S+)", text).group(1)
        for name in ("MAJOR", "STRING")
    }


def test_library_info_names_the_loaded_file_and_its_version():
    info = imgop.library_info()
    macros = _header_version()
    assert os.path.samefile(info.path, LIBRARY)
    assert info.file == os.path.realpath(LIBRARY)
    assert info.soname == f"libimgop.so.{macros['MAJOR']}"
    assert info.major == int(macros["MAJOR"])
    if re.fullmatch(r"libimgop\.so\.\d+\.\d+\.\d+", Path(info.file).name):
        assert info.version == macros["STRING"].strip('"')
    assert imgop.__version__.split(".")[0] == macros["MAJOR"]


def test_the_soname_is_read_from_the_elf_file(tmp_path):
    copy = tmp_path / "renamed.so"
    shutil.copy(LIBRARY, copy)  # the SONAME travels with the file, not its name
    assert _lib.elf_soname(str(copy)) == f"libimgop.so.{_lib.MAJOR}"
    (tmp_path / "text.so").write_text("not an ELF file")
    assert _lib.elf_soname(str(tmp_path / "text.so")) is None


def _run(code, env, cwd=None):
    environment = {k: v for k, v in os.environ.items() if k != "IMGOP_LIBRARY"}
    environment.update(env)
    return subprocess.run(
        [sys.executable, "-c", code], capture_output=True, text=True, env=environment, cwd=cwd
    )


@pytest.fixture
def package_with_library(tmp_path):
    """A copy of the package with a working libimgop.so next to it."""
    shutil.copytree(
        PACKAGE, tmp_path / "imgop", ignore=shutil.ignore_patterns("__pycache__", "libimgop.so*")
    )
    shutil.copy(LIBRARY, tmp_path / "imgop" / "libimgop.so")
    return tmp_path


@pytest.mark.parametrize("kind", ["missing", "not a library", "a directory"])
def test_a_named_library_that_does_not_load_is_never_passed_over(package_with_library, kind):
    named = package_with_library / "named" / "libimgop.so"
    named.parent.mkdir()
    if kind == "not a library":
        named.write_text("text")
    elif kind == "a directory":
        named.mkdir()
    code = "import imgop\ntry:\n    imgop.library()\nexcept imgop.LibraryNotFoundError as e:\n"
    code += "    print('refused:', e)\nelse:\n    print('loaded', imgop.library_info().path)"
    done = _run(code, {"IMGOP_LIBRARY": str(named), "PYTHONPATH": str(package_with_library)})
    assert done.stdout.startswith("refused: "), done.stdout + done.stderr
    assert str(named) in done.stdout and "IMGOP_LIBRARY" in done.stdout


def test_load_of_a_missing_file_names_it(tmp_path):
    with pytest.raises(imgop.LibraryNotFoundError, match=f"{tmp_path}/none.so.*no such file"):
        imgop.load(tmp_path / "none.so")
    assert issubclass(imgop.LibraryNotFoundError, ImportError)


def test_a_library_of_another_major_version_is_refused(tmp_path):
    data = LIBRARY.read_bytes()
    name = f"libimgop.so.{_lib.MAJOR}\0".encode()
    other = f"libimgop.so.{_lib.MAJOR + 1}\0".encode()
    assert name in data
    copy = tmp_path / "libimgop.so"
    copy.write_bytes(data.replace(name, other))
    with pytest.raises(imgop.LibraryNotFoundError, match=f"needs major version {_lib.MAJOR}"):
        imgop.load(copy)
    assert os.path.samefile(imgop.library_info().path, LIBRARY)  # the loaded one stays


def test_the_package_is_marked_typed():
    assert (PACKAGE / "py.typed").exists()
    assert '"py.typed"' in (PACKAGE.parent / "pyproject.toml").read_text()
    assert re.search(
        rf'^version = "{re.escape(imgop.__version__)}"$',
        (PACKAGE.parent / "pyproject.toml").read_text(),
        re.M,
    )
