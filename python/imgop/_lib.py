"""Finding and loading libimgop, and the C signatures of its entry points."""

from __future__ import annotations

import ctypes
import os
import re
import struct
import threading
from pathlib import Path
from typing import NamedTuple, Optional, Union

from . import _bands
from ._rules import SONAME, VERSION  # the project's version, written by cmake/bindings.py
from ._signatures import SIGNATURES  # written from the header by cmake/bindings.py

# The package's version; it works with every library of the same major version.
PACKAGE_VERSION = VERSION
MAJOR = int(PACKAGE_VERSION.split(".")[0])
SYSTEM_NAME = SONAME

_library: Optional[ctypes.CDLL] = None
_lock = threading.Lock()


class LibraryNotFoundError(ImportError):
    """libimgop could not be loaded: the file named is missing, not loadable, not
    libimgop or of another major version, or no place searched holds it."""


class LibraryInfo(NamedTuple):
    """The loaded library: path as loaded, the file it resolves to, its SONAME
    (None when it has none), its version ("MAJOR.MINOR.PATCH" from a file named
    libimgop.so.MAJOR.MINOR.PATCH, else "MAJOR" from the SONAME; None when
    neither tells) and major version (int or None)."""

    path: str
    file: str
    soname: Optional[str]
    version: Optional[str]
    major: Optional[int]


_DT_SONAME = 14
_SHT_DYNAMIC = 6


def elf_soname(path: str) -> Optional[str]:
    """DT_SONAME of an ELF shared object (None when it has none or is no ELF file)."""
    try:
        with open(path, "rb") as file:
            data = file.read()
        if data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
            return None
        wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
        header = struct.unpack_from(
            order + ("QHHH" if wide else "IHHH"), data, 0x28 if wide else 0x20
        )
        offset, size, count = header[0], *struct.unpack_from(
            order + "HH", data, 0x3A if wide else 0x2E
        )
        section = order + ("IIQQQQIIQQ" if wide else "IIIIIIIIII")
        sections = [struct.unpack_from(section, data, offset + i * size) for i in range(count)]
        for kind, start, length, link in ((s[1], s[4], s[5], s[6]) for s in sections):
            if kind != _SHT_DYNAMIC:
                continue
            strings = sections[link][4]
            entry = order + ("qQ" if wide else "iI")
            for position in range(start, start + length, struct.calcsize(entry)):
                tag, value = struct.unpack_from(entry, data, position)
                if tag == 0:
                    break
                if tag == _DT_SONAME:
                    end = data.index(b"\0", strings + value)
                    return data[strings + value : end].decode("utf-8", "replace")
        return None
    except (OSError, struct.error, IndexError, ValueError):
        return None


def _versions(file: str, soname: Optional[str]):
    """(version, major) from the resolved file name, else from the SONAME."""
    full = re.fullmatch(r"libimgop\.so\.(\d+)\.(\d+)\.(\d+)", os.path.basename(file))
    if full:
        return ".".join(full.groups()), int(full.group(1))
    major = re.fullmatch(r"libimgop\.so\.(\d+)", soname or "")
    if major:
        return major.group(1), int(major.group(1))
    return None, None


class _DlInfo(ctypes.Structure):
    _fields_ = [
        ("dli_fname", ctypes.c_char_p),
        ("dli_fbase", ctypes.c_void_p),
        ("dli_sname", ctypes.c_char_p),
        ("dli_saddr", ctypes.c_void_p),
    ]


def _loaded_path(lib: ctypes.CDLL) -> str:
    """The path the loader opened lib from (the name given when dladdr cannot tell)."""
    try:
        dladdr = ctypes.CDLL(None).dladdr
        dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
        info = _DlInfo()
        if dladdr(ctypes.cast(lib.foo, ctypes.c_void_p), ctypes.byref(info)) and info.dli_fname:
            path = os.fsdecode(info.dli_fname)
            return os.path.abspath(path) if os.sep in path else path
    except (AttributeError, OSError):
        pass
    return lib._name


def info_of(lib: ctypes.CDLL) -> LibraryInfo:
    path = _loaded_path(lib)
    file = os.path.realpath(path)
    soname = elf_soname(file)
    return LibraryInfo(path, file, soname, *_versions(file, soname))


def _declare(lib: ctypes.CDLL) -> ctypes.CDLL:
    for name, argtypes in SIGNATURES.items():
        function = getattr(lib, name)  # AttributeError: not libimgop
        function.argtypes = argtypes
        function.restype = ctypes.c_int
    return lib


def _open(path: str) -> ctypes.CDLL:
    """The library at path with its signatures declared, its major version checked."""
    try:
        lib = _declare(ctypes.CDLL(path))
    except AttributeError as missing:
        raise LibraryNotFoundError(f"{path} is not libimgop: {missing}") from None
    info = info_of(lib)
    if info.major is not None and info.major != MAJOR:
        raise LibraryNotFoundError(
            f"{path} is libimgop {info.version} (SONAME {info.soname}); this package "
            f"({PACKAGE_VERSION}) needs major version {MAJOR}"
        )
    return lib


def _candidates() -> list:
    """The places searched when IMGOP_LIBRARY is not set: next to the package, the system loader."""
    found = []
    here = Path(__file__).resolve().parent
    for name in ("libimgop.so", SYSTEM_NAME):
        if (here / name).exists():
            found.append(("next to the package", str(here / name)))
            break
    else:
        found.append(("next to the package", str(here / "libimgop.so")))
    found.append(("system loader", SYSTEM_NAME))
    return found


def _open_named(path, source: str) -> ctypes.CDLL:
    """The library a caller named (source: how): every failure raises, naming it."""
    shown = os.fsdecode(os.fspath(path))
    if os.sep in shown and not os.path.exists(shown):  # a bare name is the loader's to find
        raise LibraryNotFoundError(f"cannot load libimgop from {shown} ({source}): no such file")
    try:
        return _open(shown)
    except OSError as error:
        raise LibraryNotFoundError(
            f"cannot load libimgop from {shown} ({source}): {error}"
        ) from None


def load(path: Union[str, os.PathLike, None] = None) -> ctypes.CDLL:
    """Load libimgop and use it for every later call.

    Parameters
    ----------
    path : str or os.PathLike, optional
        The shared library file. Without it the library is searched in this order: the
        environment variable IMGOP_LIBRARY, a libimgop.so next to the package, the system
        loader (libimgop.so.1). A file named by path or by IMGOP_LIBRARY must load: it is
        never passed over for another library.

    Returns
    -------
    ctypes.CDLL
        The ctypes library with the argument types of every entry point.

    Raises
    ------
    LibraryNotFoundError
        An ImportError naming the file that did not load, or listing what was tried; also
        for a library of another major version.

    Examples
    --------
    >>> imgop.load("build/release/libimgop.so")
    """
    global _library
    with _lock:
        if path is not None:
            _library = _open_named(path, "imgop.load")
            return _library
        env = os.environ.get("IMGOP_LIBRARY")
        if env:
            _library = _open_named(env, "IMGOP_LIBRARY")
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
        tried.insert(0, "  environment variable IMGOP_LIBRARY: not set")
        raise LibraryNotFoundError(
            "cannot find libimgop; tried:\n"
            + "\n".join(tried)
            + "\nset IMGOP_LIBRARY to the built libimgop.so or call imgop.load(path)"
        )


def library() -> ctypes.CDLL:
    """The loaded library (loading it on first use, see load()).

    Returns
    -------
    ctypes.CDLL
        The library with the argument types of every entry point, its functions by their
        C names.

    Raises
    ------
    LibraryNotFoundError
        When no library loads.

    Examples
    --------
    >>> imgop.library().imgop_gaussiansmoothing_c
    """
    return _library if _library is not None else load()


def library_info() -> LibraryInfo:
    """Path, file, SONAME and version of the loaded library (loading it on first use).

    Returns
    -------
    LibraryInfo
        LibraryInfo(path, file, soname, version, major).

    Raises
    ------
    LibraryNotFoundError
        When no library loads.

    Examples
    --------
    >>> print(imgop.library_info().version)
    """
    return info_of(library())


def call(name: str, *args) -> int:
    """Calls one entry point; ctypes releases the GIL for the call's duration.

    Every call of the package into the library goes through here, so a wrapper of this one
    function (threading, tracing) sees them all. A whole-image call runs by bands on threads
    where the entry point allows it."""
    return _bands.call(getattr(library(), name), name, args)
