"""Shared fixtures: the library under test (IMGOP_LIBRARY) and raw ctypes calls."""

import ctypes
import os

import numpy as np
import pytest

import imgop
from imgop import _lib


def pytest_configure(config):
    path = os.environ.get("IMGOP_LIBRARY")
    if not path:
        raise pytest.UsageError("set IMGOP_LIBRARY to the libimgop.so under test")
    imgop.load(path)


@pytest.fixture(scope="session")
def raw():
    """The library opened separately, for reference calls through plain ctypes."""
    return _lib._open(os.environ["IMGOP_LIBRARY"])


def ptr(array):
    assert array.flags.c_contiguous
    return ctypes.c_void_p(array.ctypes.data)


@pytest.fixture
def rng():
    return np.random.default_rng(20261224)


def random_image(rng, h=37, w=53, low=0.0, high=255.0):
    return rng.uniform(low, high, (h, w)).astype(np.float32)


def pip_install_copy(tmp_path, root, *ignored):
    """Copies the package source at root (without build products and the given patterns)
    and pip-installs it offline into a new venv that sees the system's numpy; returns the
    venv's directory."""
    import shutil
    import subprocess
    import sys

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    source = tmp_path / "source"
    shutil.copytree(
        root,
        source,
        ignore=shutil.ignore_patterns(
            "__pycache__", "build", "*.egg-info", "libimgop.so*", *ignored
        ),
    )
    subprocess.run(
        [
            str(venv / "bin" / "pip"),
            "install",
            "-q",
            "--no-index",
            "--no-build-isolation",
            str(source),
        ],
        check=True,
        capture_output=True,
    )
    return venv
