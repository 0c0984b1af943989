"""The sample photographs that Debian's python3-skimage ships (scikit-image's data folder)."""

import importlib.util
from pathlib import Path

import imgop


def folder() -> Path:
    spec = importlib.util.find_spec("skimage")
    assert spec is not None, "the tests need python3-skimage for its sample photographs"
    return Path(spec.submodule_search_locations[0]) / "data"


def photo(name: str, mode=None):
    return imgop.read_image(folder() / name, mode=mode)
