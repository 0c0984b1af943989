"""The sample photographs that Debian's python3-skimage ships (scikit-image's data folder)."""

import importlib.resources
from pathlib import Path

import imgop


def folder() -> Path:
    try:
        package = importlib.resources.files("skimage")
    except ModuleNotFoundError as error:
        raise AssertionError("the tests need python3-skimage for its sample photographs") from error
    return Path(str(package)) / "data"


def photo(name: str, mode=None):
    return imgop.read_image(folder() / name, mode=mode)
