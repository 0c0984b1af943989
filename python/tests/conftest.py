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
