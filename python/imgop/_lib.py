"""Finding and loading libimgop, and the C signatures of its entry points."""

from __future__ import annotations

import ctypes
import os
import threading
from pathlib import Path
from typing import Optional, Union

from ._signatures import SIGNATURES  # written from the header by cmake/bindings.py

SYSTEM_NAME = "libimgop.so.1"

_library: Optional[ctypes.CDLL] = None
_lock = threading.Lock()


class LibraryNotFoundError(ImportError):
    """libimgop could not be loaded from any of the places searched."""


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    for name, argtypes in SIGNATURES.items():
        function = getattr(lib, name)  # AttributeError: not libimgop
        function.argtypes = argtypes
        function.restype = ctypes.c_int
    return lib


def _open(path: str) -> ctypes.CDLL:
    try:
        return _declare(ctypes.CDLL(path))
    except AttributeError as missing:
        raise LibraryNotFoundError(f"{path} is not libimgop: {missing}") from None


def _candidates() -> list:
    """The places searched, in order: IMGOP_LIBRARY, next to the package, the system loader."""
    found = []
    env = os.environ.get("IMGOP_LIBRARY")
    if env:
        found.append(("environment variable IMGOP_LIBRARY", env))
    here = Path(__file__).resolve().parent
    for name in ("libimgop.so", SYSTEM_NAME):
        if (here / name).exists():
            found.append(("next to the package", str(here / name)))
            break
    else:
        found.append(("next to the package", str(here / "libimgop.so")))
    found.append(("system loader", SYSTEM_NAME))
    return found


def load(path: Union[str, os.PathLike, None] = None) -> ctypes.CDLL:
    """Load libimgop and use it for every later call.

    path: the shared library file. Without it the library is searched in this
    order: the environment variable IMGOP_LIBRARY, a libimgop.so next to the
    package, the system loader (libimgop.so.1).
    Returns the ctypes library with the argument types of every entry point.
    Raises LibraryNotFoundError (an ImportError) listing what was tried.
    Example: imgop.load("build/release/libimgop.so")
    """
    global _library
    with _lock:
        if path is not None:
            try:
                _library = _open(os.fspath(path))
            except OSError as error:
                raise LibraryNotFoundError(f"cannot load libimgop from {path}: {error}") from None
            return _library
        tried = []
        for where, candidate in _candidates():
            if where == "next to the package" and not Path(candidate).exists():
                tried.append(f"  {where}: {candidate} (no such file)")
                continue
            try:
                _library = _open(candidate)
                return _library
            except OSError as error:
                tried.append(f"  {where}: {candidate} ({error})")
        if not os.environ.get("IMGOP_LIBRARY"):
            tried.insert(0, "  environment variable IMGOP_LIBRARY: not set")
        raise LibraryNotFoundError(
            "cannot find libimgop; tried:\n"
            + "\n".join(tried)
            + "\nset IMGOP_LIBRARY to the built libimgop.so or call imgop.load(path)"
        )


def library() -> ctypes.CDLL:
    """The loaded library (loading it on first use, see load())."""
    return _library if _library is not None else load()


def call(name: str, *args) -> int:
    """Calls one entry point; ctypes releases the GIL for the call's duration."""
    return getattr(library(), name)(*args)
