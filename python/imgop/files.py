"""Files: image properties, reading and writing image files.

Formats read (told by their content): BMP, GIF, PNM, SUN raster, VIFF, HDR,
TIFF, PNG, JPEG, EXR; gray, gray+alpha, RGB and RGBA. Samples are read by value
in the file's own type (uint8 for 8-bit files, uint16 for 16-bit ones, float32
otherwise). Writing picks the format from the extension and keeps the values:
uint8 everywhere, uint16 in PNG, TIFF and PNM, float32 in TIFF and VIFF; other
samples are rounded and clipped to the format's integer type with a warning.
rescale=True asks for the library's own export, the image's range mapped to 0..255.
"""

from __future__ import annotations

import errno
import os
import warnings
from typing import NamedTuple, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _arrays, _codecs, _lib, _limits, _replace, _rules
from ._errors import ImgopError, check

__all__ = ["ClippingWarning", "ImageInfo", "image_info", "read_image", "write_image"]

ENTRY_POINTS = _rules.functions("files")  # C name -> its function here

EXTENSIONS = set(_rules.EXTENSIONS)
FLOAT_EXTENSIONS = set(_rules.FLOAT_EXTENSIONS)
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
        return FileNotFoundError(2, f"{operation}: {_rules.reason('no_such_file')}", shown)
    if not os.path.isfile(path):
        return ImgopError(f"{operation}({shown!r}) failed: {_rules.reason('not_regular')}")
    if not os.access(path, os.R_OK):
        return PermissionError(13, f"{operation}: {_rules.reason('not_readable')}", shown)
    return ImgopError(f"{operation}({shown!r}) failed: {_rules.reason('unreadable')}")


def _broken_link(path: PathLike, operation: str, shown: str) -> Exception:
    try:
        os.stat(path)
    except OSError as error:
        if error.errno == errno.ELOOP:
            return ImgopError(f"{operation}({shown!r}) failed: {_rules.reason('link_loop')}")
    return FileNotFoundError(
        2, f"{operation}: a symbolic link to a missing file ({os.readlink(path)})", shown
    )


@_arrays.checked
def image_info(path: PathLike) -> ImageInfo:
    """Width, height and band count of an image file, from its header.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file (str, bytes or path object).

    Returns
    -------
    ImageInfo
        ImageInfo(width, height, bands).

    Raises
    ------
    FileNotFoundError
        For a missing file.
    ImgopError
        For a file that is not an image or is refused as malformed.

    Examples
    --------
    >>> width, height, bands = imgop.image_info("photo.png")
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
    total = np.add(np.add(red, green, dtype=np.float32), blue, dtype=np.float32)
    return np.divide(total, np.float32(3.0), out=out)


@_arrays.checked
def read_image(
    path: PathLike, mode: Optional[str] = None, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Read an image file, samples by value in the file's own sample type.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file.
    mode : str or None, optional
        None (every band of the file: (h, w) gray, (h, w, 2) gray+alpha, (h, w, 3) r, g, b,
        (h, w, 4) r, g, b, alpha), "gray" ((h, w): colour becomes the mean (r + g + b) / 3,
        alpha is dropped) or "rgb" ((h, w, 3): a gray band is repeated three times, alpha is
        dropped).
    out : numpy.ndarray, optional
        An array of that shape, float32 or the type returned, to read into.

    Returns
    -------
    numpy.ndarray
        The samples in the file's own type: uint8 for 8-bit files (BMP, GIF, JPEG, SUN,
        8-bit PNG, PNM, TIFF), uint16 for 16-bit PNG, PNM and TIFF, float32 for everything
        else (float TIFF, VIFF, HDR, EXR, signed or 32-bit integers) and for the mean of
        mode="gray" on colour; so write_image(path, read_image(path)) writes the same
        samples in the same type. out itself when given.

    Raises
    ------
    FileNotFoundError
        For a missing file.
    ValueError
        When the file changed kind or size since its header was read.
    ImgopError
        For a file that is not an image, is refused as malformed or fails to decode.

    Examples
    --------
    >>> image = imgop.read_image("photo.png")   # (h, w, 3) uint8 for an RGB photo
    """
    if mode is not None and mode not in MODES:
        raise ValueError(f"mode must be None, 'gray' or 'rgb', got {mode!r}")
    width, height, bands = _info(path, "read_image")
    natural = _codecs.sample_type(path)
    if bands in (1, 3):
        kind = "gray" if bands == 1 else "rgb"
        planes = _import(path, kind, width, height, bands)
        samples = planes[0] if bands == 1 else _arrays.stacked(np.stack(planes))
    else:
        samples = _alpha_file(path, natural, width, height, bands)
    result = _in_mode(samples, mode, natural)
    if out is None:
        return result
    if not isinstance(out, np.ndarray):
        raise TypeError(f"out must be a numpy array, not {type(out).__name__}")
    if out.dtype not in (np.float32, result.dtype):
        raise ValueError(f"out has dtype {out.dtype}, the result is float32 or {result.dtype}")
    _arrays.output(out, result.shape, out.dtype)[...] = result
    return out


def _alpha_file(path, natural, width, height, bands):
    try:
        samples = _codecs.read_channels(path, natural)
    except Exception as error:
        raise ImgopError(
            f"read_image({os.fsdecode(os.fspath(path))!r}) failed: the {bands}-band file "
            f"fails to decode ({error})"
        ) from None
    if samples.shape != (height, width, bands):
        raise ValueError(
            f"read_image({os.fsdecode(os.fspath(path))!r}): the file's samples have shape "
            f"{samples.shape}, not the {(height, width, bands)} its header gave"
        )
    return samples


def _in_mode(samples: np.ndarray, mode: Optional[str], natural: np.dtype) -> np.ndarray:
    """samples (h, w) or (h, w, c) float32 or natural, as the mode asks, in natural type
    unless averaged."""
    count = 1 if samples.ndim == 2 else samples.shape[2]
    if mode == "gray" and count >= 3:
        return band_mean(samples[..., 0], samples[..., 1], samples[..., 2])
    if mode == "gray":
        samples = samples if count == 1 else samples[..., 0]
    elif mode == "rgb":
        if count <= 2:
            gray = samples if count == 1 else samples[..., 0]
            samples = np.stack([gray] * 3)
            samples = _arrays.stacked(samples)
        else:
            samples = samples[..., :3]
    if natural == np.float32:
        return samples.astype(natural, copy=False)  # the library's planes, no copy
    return np.ascontiguousarray(samples, natural)  # integer photos in the usual [y, x, c] order


def _import(path, kind, width, height, bands):
    """Imports the file as `kind` ("gray" or "rgb") into fresh planes."""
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
            return _rules.reason(
                "file_resized",
                width=now[0],
                height=now[1],
                expected_width=width,
                expected_height=height,
            )
        if status == 2:
            return _rules.reason(f"no_longer_{kind}")
        if not os.path.exists(path):
            return _rules.reason("disappeared")
        if width * height > _limits.MAX_PIXELS:
            return _limits.pixels_problem(height, width)
        return _rules.reason("fails_to_decode")

    check(status, "read_image", f"{os.fsdecode(os.fspath(path))!r}", reason)
    return planes


class ClippingWarning(UserWarning):
    """write_image rounded samples to a file's integer type and clipped some to its range.

    Examples
    --------
    >>> warnings.simplefilter("error", imgop.ClippingWarning)  # clipping raises
    """


class _Format(NamedTuple):
    integers: tuple  # the integer sample types stored unchanged
    floats: bool  # float32 stored unchanged
    bands: tuple  # band counts the format holds
    writer: str  # the writer of integer samples


FORMATS = {
    extension: _Format(
        tuple(np.dtype(name).type for name in form["integers"]),
        form["floats"],
        tuple(form["bands"]),
        form["writer"],
    )
    for extension, form in _rules.FORMATS.items()
}
_ENCODERS = {
    "png": _codecs.encode_png,
    "pnm": _codecs.encode_pnm,
    "sun": _codecs.encode_sun,
    "tiff": _codecs.encode_tiff,
}


@_arrays.checked
def write_image(path: PathLike, image: ArrayLike, *, rescale: bool = False) -> None:
    """Write an image file, its format from the extension, keeping the samples' values.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The file; extension bmp, gif, hdr, jpeg, jpg, pbm, pgm, png, pnm, ppm, ras, tif,
        tiff or xv (any case).
    image : array_like
        (h, w) gray, (h, w, 2) gray+alpha, (h, w, 3) r, g, b or (h, w, 4) r, g, b, alpha
        (alpha in PNG and TIFF only).
    rescale : bool, default False
        True maps the image's smallest sample to 0 and its largest to 255 (over all bands),
        the library's own export; gray or colour (1 or 3 bands) only.

    Raises
    ------
    ImgopError
        When the file cannot be written (unknown extension, missing folder, no permission,
        a full disk, NaN or infinite samples for an integer format, a band count the format
        cannot hold), naming the reason.

    Notes
    -----
    Values are kept: uint8 is written unchanged to every format, uint16 to PNG, TIFF and
    PNM; float32 to TIFF (uncompressed) and VIFF (.xv) bit for bit and to HDR (colour only) as RGBE.
    Other samples for TIFF and VIFF become float32, with a ClippingWarning giving the
    number of samples whose value that changes (integers beyond 2**24, float64). For the
    other formats they are rounded to the format's integer type (uint16 kept as 8 bits
    where the format has no 16 bits; floats and other integers to 8 bits) and clipped to
    its range, with a ClippingWarning giving the number of samples clipped. JPEG, and GIF
    colour (256-colour palette), store approximations of the values.

    The file appears whole or not at all, by the library export's target table: the
    whole file is written in a private folder and flushed, then renamed over the target,
    or copied into it when a rename would lose its links, owner, group or ACL (a symbolic
    link is followed and stays a link; FIFOs and character devices are written through;
    folders, sockets and block devices are refused).

    Examples
    --------
    >>> imgop.write_image("smooth.png", imgop.gaussian_smoothing(image, 2.0))
    """
    replacement = _written(path, image, rescale)
    try:
        replacement.commit()
    except _replace.WriteError as error:
        raise ImgopError(f"write_image({replacement.described}) failed: {error.reason}") from None


def write_pending(path: PathLike, image: ArrayLike, rescale: bool = False, within=None):
    """write_image's file made whole but not yet put in place: a Replacement whose
    commit() does that (the batch command commits in its main process). within: a
    folder for the temporary (used when on the target's file system)."""
    return _written(path, image, rescale, within)


def _written(path: PathLike, image: ArrayLike, rescale: bool, within=None):
    """The checks of write_image, then the file encoded into a new Replacement."""
    _encoded(path)  # a NUL byte is refused before anything else
    if not isinstance(rescale, (bool, np.bool_)):
        raise TypeError(f"rescale must be True or False, not {type(rescale).__name__}")
    array = _arrays.real(image, "image")
    if array.ndim not in (2, 3) or array.size == 0 or (array.ndim == 3 and array.shape[2] > 4):
        raise ValueError(
            f"image must be (h, w) or (h, w, c) with c of 1 to 4 bands, got shape {array.shape}"
        )
    if array.ndim == 3 and array.shape[2] == 1:
        array = array[..., 0]
    shown = os.fsdecode(os.fspath(path))
    h, w = array.shape[:2]
    count = 1 if array.ndim == 2 else array.shape[2]
    described = f"{shown!r}, {w} x {h} {_BAND_NAMES[count]} image"
    written = extension_of(shown)
    extension = written.lower()
    problem = _write_problem(shown, extension, array, count, rescale)
    if problem:
        raise ImgopError(f"write_image({described}) failed: {problem}")
    if rescale:  # the library's own export, into the temporary
        samples, encode = array, None
    else:
        samples = _stored(array, FORMATS[extension], extension, shown)
        encode = _encoder(FORMATS[extension], samples)
    try:
        replacement = _replace.Replacement(shown, "." + written, within)
    except _replace.WriteError as error:
        raise ImgopError(f"write_image({described}) failed: {error.reason}") from None
    replacement.described = described
    try:
        if encode is None:
            _export(replacement.path, samples, described)
        else:
            replacement.write(encode(samples))
    except ImgopError as error:
        replacement.discard()
        if isinstance(error, _replace.WriteError):
            raise ImgopError(f"write_image({described}) failed: {error.reason}") from None
        raise
    except Exception as error:
        replacement.discard()
        raise ImgopError(f"write_image({described}) failed: the encoder failed ({error})") from None
    return replacement


def extension_of(path: str) -> str:
    """The library's rule: the text after the last dot of the name (the whole name without one)."""
    name = os.path.basename(path)
    return name.rsplit(".", 1)[-1]


def _encoder(form: "_Format", samples: np.ndarray):
    """The function giving the file's bytes for samples, or None for the library's export."""
    if samples.dtype == np.float32:
        return _codecs.encode_tiff if form.writer == "tiff" else None
    encoder = _ENCODERS.get(form.writer)
    if encoder is None:
        kind = form.writer
        return lambda data: _codecs.encode_pillow(data, kind)
    return encoder


_BAND_NAMES = {1: "gray", 2: "gray+alpha", 3: "colour", 4: "RGBA"}


def _write_problem(shown, extension, array, count, rescale) -> Optional[str]:
    """Why the file cannot be written, found before anything is written, or None."""
    if extension not in FORMATS:
        return f"unknown extension {extension!r}; use one of {', '.join(sorted(EXTENSIONS))}"
    target = _replace.target_problem(shown)
    if target:
        return target
    form = FORMATS[extension]
    if extension == "exr":
        return _rules.reason("exr_bands", count=_COUNT_WORDS[count], kind=_BAND_NAMES[count])
    if rescale and count not in (1, 3):
        return f"rescale=True writes gray or colour only, not {count} bands"
    if count not in form.bands:
        hint = "; write .png or .tif, or drop alpha with image[..., :-1]" if count in (2, 4) else ""
        return _rules.reason(
            "bands_refused",
            extension=extension,
            count=_COUNT_WORDS[count],
            kind=_BAND_NAMES[count],
            hint=hint,
        )
    needs_integers = rescale or (array.dtype.kind == "f" and not form.floats)
    if needs_integers and not np.isfinite(array).all():
        return _rules.reason("not_finite_8bit", extension=extension)
    return None


_COUNT_WORDS = {1: "one", 2: "two", 3: "three", 4: "four"}


def _stored(array: np.ndarray, form: _Format, extension: str, shown: str) -> np.ndarray:
    """The samples in the type the file stores: unchanged when it holds the array's type,
    float32 in a float format, else rounded and clipped to 8 bits (warning when clipped)."""
    for kept in form.integers:
        if array.dtype == kept:
            return array
    if form.floats:
        return _as_float32(array, f"write_image({shown!r})", f".{extension} file")
    return fit_samples(array, np.uint8, f"write_image({shown!r})", f".{extension} file")


def _as_float32(array: np.ndarray, caller: str, where: str) -> np.ndarray:
    """array as float32, with a ClippingWarning counting the samples whose value changes."""
    converted = array.astype(np.float32, copy=False)
    if array.dtype in (np.float32, np.bool_, np.uint8, np.int8, np.uint16, np.int16):
        return converted
    wide = np.longdouble  # holds every int64 and float64 exactly
    same = converted.astype(wide) == array.astype(wide)
    if array.dtype.kind == "f":
        same |= np.isnan(array)
    changed = int(array.size - np.count_nonzero(same))
    if changed:
        warnings.warn(
            f"{caller}: {changed} of {array.size} samples rounded to the nearest float32, "
            f"the {where}'s sample type",
            ClippingWarning,
            stacklevel=5,
        )
    return converted


def fit_samples(array: np.ndarray, dtype, caller: str, where: str = "file") -> np.ndarray:
    """array in dtype: unchanged when it has that type, float32 as is; for an integer type
    rounded to whole numbers and clipped to the type's range, with a ClippingWarning saying
    (as caller) how many samples were clipped."""
    dtype = np.dtype(dtype)
    if array.dtype == dtype:
        return array
    if dtype.kind == "f" or array.dtype == np.bool_:
        return array.astype(dtype)
    top = np.iinfo(dtype).max
    rounded = np.rint(array) if array.dtype.kind == "f" else array
    clipped = int(np.count_nonzero((rounded < 0) | (rounded > top)))
    if clipped:
        warnings.warn(
            f"{caller}: {clipped} of {array.size} samples outside 0..{top} clipped to the "
            f"{where}'s {8 * dtype.itemsize}-bit range (rescale=True maps the image's range "
            "instead; write uint16 or .tif to keep more)",
            ClippingWarning,
            stacklevel=4,
        )
    return np.clip(rounded, 0, top).astype(dtype)


def _export(path: str, array: np.ndarray, described: str) -> None:
    """The library's export of one or three float bands (VIGRA's own encoders)."""
    encoded = _encoded(path)
    if array.ndim == 3:
        planes = _arrays.bands(array, 3, "image")
        _, h, w = planes.shape
        status = _lib.call("imgop_exportrgbimage_c", *map(_address, planes), w, h, encoded)
    else:
        data = _arrays.image(array)
        h, w = data.shape
        status = _lib.call("imgop_exportgrayimage_c", _address(data), w, h, encoded)
    check(status, "write_image", described, lambda: "the encoder failed")
