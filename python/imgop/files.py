"""Files: image properties, reading and writing image files.

Formats read (told by their content): BMP, GIF, PNM, SUN raster, VIFF, HDR,
TIFF, PNG, JPEG. Samples are read by value (8-bit files give 0..255). Writing
picks the format from the extension; TIFF and VIFF (.xv) keep float32 bit for
bit, every other format stores 8 bits, mapping the image's range to 0..255.
"""

from __future__ import annotations

import errno
import os
from pathlib import Path
from typing import NamedTuple, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _arrays, _lib, _limits
from ._errors import ImgopError, check

__all__ = ["ImageInfo", "image_info", "read_image", "write_image"]

ENTRY_POINTS = {
    "get_width_c": "image_info",
    "get_height_c": "image_info",
    "get_numbands_c": "image_info",
    "imgop_importgrayimage_c": "read_image",
    "imgop_importrgbimage_c": "read_image",
    "imgop_exportgrayimage_c": "write_image",
    "imgop_exportrgbimage_c": "write_image",
}

EXTENSIONS = {
    "bmp",
    "exr",
    "gif",
    "hdr",
    "jpeg",
    "jpg",
    "pbm",
    "pgm",
    "png",
    "pnm",
    "ppm",
    "ras",
    "tif",
    "tiff",
    "xv",
}
FLOAT_EXTENSIONS = {"tif", "tiff", "xv"}
MODES = ("gray", "rgb")

PathLike = Union[str, bytes, os.PathLike]
_address = _arrays.address


class ImageInfo(NamedTuple):
    """Width and height in pixels and number of bands (1 gray, 2 gray+alpha, 3 RGB, 4 RGBA)."""

    width: int
    height: int
    bands: int


def _encoded(path: PathLike) -> bytes:
    encoded = os.fsencode(os.fspath(path))
    if b"\0" in encoded:  # C would read the path only up to it
        raise ValueError(f"path must not contain a NUL byte, got {os.fspath(path)!r}")
    return encoded


def _unreadable(path: PathLike, operation: str) -> Exception:
    """The exception for a file the library cannot read: the likely reason first."""
    shown = os.fsdecode(os.fspath(path))
    if not os.path.exists(path):
        if os.path.islink(path):
            return _broken_link(path, operation, shown)
        return FileNotFoundError(2, f"{operation}: no such file", shown)
    if not os.path.isfile(path):
        return ImgopError(f"{operation}({shown!r}) failed: not a regular file")
    if not os.access(path, os.R_OK):
        return PermissionError(13, f"{operation}: the file is not readable", shown)
    return ImgopError(
        f"{operation}({shown!r}) failed: not an image in a format read, "
        "or refused as malformed (truncated or inconsistent header or data)"
    )


def _broken_link(path: PathLike, operation: str, shown: str) -> Exception:
    try:
        os.stat(path)
    except OSError as error:
        if error.errno == errno.ELOOP:
            return ImgopError(f"{operation}({shown!r}) failed: a loop of symbolic links")
    return FileNotFoundError(
        2, f"{operation}: a symbolic link to a missing file ({os.readlink(path)})", shown
    )


@_arrays.checked
def image_info(path: PathLike) -> ImageInfo:
    """Width, height and band count of an image file, from its header.

    path: the file (str, bytes or path object).
    Returns ImageInfo(width, height, bands).
    Raises FileNotFoundError for a missing file, ImgopError for a file that is not
    an image or is refused as malformed.
    Example: width, height, bands = imgop.image_info("photo.png")
    """
    return _info(path, "image_info")


def _info(path: PathLike, operation: str) -> ImageInfo:
    encoded = _encoded(path)
    values = [
        _lib.call(name, encoded) for name in ("get_width_c", "get_height_c", "get_numbands_c")
    ]
    if 0 in values:
        raise _unreadable(path, operation)
    return ImageInfo(*values)


def band_mean(red, green, blue, out=None) -> np.ndarray:
    """(red + green + blue) / 3 in float32, the gray picture of a colour image."""
    return np.divide(np.add(np.add(red, green), blue), np.float32(3.0), out=out)


@_arrays.checked
def read_image(
    path: PathLike, mode: Optional[str] = None, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Read an image file as float32, samples by value (8-bit files give 0..255).

    path: the file. mode: None (gray for a file of 1 or 2 bands, colour for 3),
    "gray" (a colour file becomes the mean (r + g + b) / 3 of its bands) or "rgb"
    (a gray file's band is repeated three times).
    Returns (h, w) float32 for gray, (h, w, 3) float32 (r, g, b) for colour
    (written into out when given).
    Raises FileNotFoundError for a missing file, ValueError when the file changed
    kind or size since its header was read, ImgopError for a file that is not an
    image, is refused as malformed, fails to decode or has 4 bands (RGBA).
    Example: image = imgop.read_image("photo.png", mode="gray")
    """
    if mode is not None and mode not in MODES:
        raise ValueError(f"mode must be None, 'gray' or 'rgb', got {mode!r}")
    width, height, bands = _info(path, "read_image")
    colour_file = bands >= 3
    mode = mode or ("rgb" if colour_file else "gray")
    if mode == "gray":
        dest = _arrays.output(out, (height, width))
        if not colour_file:
            _import(path, "gray", [dest], width, height, bands)
            return dest
        r, g, b = _import(path, "rgb", None, width, height, bands)
        return band_mean(r, g, b, out=dest)
    planes = _arrays.output_bands(out, (height, width, 3))
    if colour_file:
        _import(path, "rgb", list(planes), width, height, bands)
    else:
        _import(path, "gray", [planes[0]], width, height, bands)
        planes[1] = planes[0]
        planes[2] = planes[0]
    return _arrays.stacked(planes)


def _import(path, kind, planes, width, height, bands):
    """Imports the file as `kind` ("gray" or "rgb") into planes (fresh ones when None)."""
    if planes is None:
        planes = list(np.empty((3 if kind == "rgb" else 1, height, width), np.float32))
    encoded = _encoded(path)
    name = "imgop_importgrayimage_c" if kind == "gray" else "imgop_importrgbimage_c"
    status = _lib.call(name, *map(_address, planes), width, height, encoded)

    def reason():
        if status == 3:
            now = (
                _lib.call("get_width_c", encoded),
                _lib.call("get_height_c", encoded),
            )
            return (
                f"the file is now {now[0]} x {now[1]}, "
                f"not the {width} x {height} its header gave"
            )
        if status == 2:
            return f"the file is no longer {'gray' if kind == 'gray' else 'three-band colour'}"
        if kind == "rgb" and bands != 3:
            return (
                f"the file has {bands} bands; "
                "colour files must have exactly 3 (RGBA is not read)"
            )
        if not os.path.exists(path):
            return "the file disappeared"
        if width * height > _limits.MAX_PIXELS:
            return _limits.pixels_problem(height, width)
        return "the file is refused as malformed or fails to decode"

    check(status, "read_image", f"{os.fsdecode(os.fspath(path))!r}", reason)
    return planes


@_arrays.checked
def write_image(path: PathLike, image: ArrayLike) -> None:
    """Write an image file, its format from the extension.

    path: the file; extension bmp, exr, gif, hdr, jpeg, jpg, pbm, pgm, png, pnm, ppm,
    ras, tif, tiff or xv (any case). image: (h, w) gray or (h, w, 3) colour (r, g, b)
    array-like. TIFF and .xv keep float32 bit for bit; other formats store 8 bits,
    the image's smallest sample mapped to 0 and its largest to 255.
    Returns None.
    Raises ImgopError when the file cannot be written (unknown extension, missing
    folder, no permission, NaN or infinite samples for an 8-bit format, colour for
    a gray-only format).
    Example: imgop.write_image("smooth.png", imgop.gaussian_smoothing(image, 2.0))
    """
    array = np.asarray(image)
    colour = array.ndim == 3
    encoded = _encoded(path)
    if colour:
        planes = _arrays.bands(array, 3, "image")
        _, h, w = planes.shape
        status = _lib.call("imgop_exportrgbimage_c", *map(_address, planes), w, h, encoded)
        data = planes
    else:
        data = _arrays.image(array)
        h, w = data.shape
        status = _lib.call("imgop_exportgrayimage_c", _address(data), w, h, encoded)
    shown = os.fsdecode(os.fspath(path))

    def reason():
        extension = Path(shown).suffix[1:].lower()
        folder = os.path.dirname(shown) or "."
        if extension not in EXTENSIONS:
            return f"unknown extension {extension!r}; use one of {', '.join(sorted(EXTENSIONS))}"
        if not os.path.isdir(folder):
            return f"the folder {folder!r} does not exist"
        if not os.access(folder, os.W_OK) or os.path.isdir(shown):
            return "the file cannot be created there (permission, or a folder of that name)"
        if extension not in FLOAT_EXTENSIONS and not np.isfinite(data).all():
            return f"NaN or infinite samples cannot be stored in an 8-bit .{extension} file"
        if colour:
            return f"the .{extension} format cannot hold a three-band colour image"
        return "the encoder failed"

    check(
        status,
        "write_image",
        f"{shown!r}, {w} x {h} {'colour' if colour else 'gray'} image",
        reason,
    )
