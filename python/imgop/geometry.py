"""Geometry: resizing, rotation, affine warping, reflection, the Fourier transform.

A colour image (h, w, c) runs channel by channel (results (h, w, c)); interpolation is
named by method ("nearest", "linear", "quadratic", "cubic", "quartic") or by
spline order 0..4 (the same codes).
"""

from __future__ import annotations

import math
from typing import Optional, Sequence, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _arrays, _lib
from ._channels import bandwise
from ._errors import check

__all__ = ["resize", "rotate", "affine_warp", "reflect", "fourier_transform"]

ENTRY_POINTS = {
    "imgop_resizeimage_c": "resize",
    "imgop_rotateimage_c": "rotate",
    "imgop_affinewarpimage_c": "affine_warp",
    "imgop_reflectimage_c": "reflect",
    "imgop_fouriertransform_c": "fourier_transform",
}

METHODS = {"nearest": 0, "linear": 1, "quadratic": 2, "cubic": 3, "quartic": 4}
REFLECTIONS = {"vertical": 1, "horizontal": 2, "both": 3}
# The smallest side each spline order handles in rotation and warping.
_SMALLEST_SIDE = {0: 1, 1: 2, 2: 4, 3: 4, 4: 6}

_address = _arrays.address


def _order(order) -> int:
    if isinstance(order, bool) or not isinstance(order, (int, np.integer)) or not 0 <= order <= 4:
        raise ValueError(f"order must be a spline order 0, 1, 2, 3 or 4, got {order!r}")
    return int(order)


@bandwise()
def resize(
    image: ArrayLike,
    shape: Optional[Sequence[int]] = None,
    method: str = "cubic",
    out: Optional[np.ndarray] = None,
    *,
    factor: Union[float, Sequence[float], None] = None,
) -> np.ndarray:
    """Resample image to shape (h, w) or by factor; corner pixels map onto corner pixels.

    image: (h, w) array-like, sides at least 2. shape: the (height, width) of the
    result, at least 2 each. factor (instead of shape): one factor for both axes or
    (factor_y, factor_x); each side becomes round(side * factor), halves up.
    method: "nearest", "linear", "quadratic", "cubic" or "quartic" (B-splines of
    order 2-4; memory grows with (from - 1)(to - 1) / gcd(from - 1, to - 1)^2 per axis).
    Returns the float32 result of that shape (written into out when given).
    Raises ValueError for an unknown method, ImgopError for sizes the method refuses.
    Example: half = imgop.resize(image, factor=0.5, method="linear")
    """
    src = _arrays.image(image)
    code = _arrays.choice(METHODS, method, "method")
    h, w = src.shape
    shape = _target_shape(shape, factor, h, w)
    dest_h, dest_w = shape
    if dest_h < 1 or dest_w < 1:
        raise ValueError(f"shape must be positive (height, width), got {tuple(shape)}")
    dest = _arrays.output(out, (dest_h, dest_w))

    def reason():
        if min(h, w, dest_h, dest_w) < 2:
            return "every side of the image and the result must be at least 2"
        if code >= 3 and 2 in (h, w):
            return f"method {method!r} needs sides of at least 3, got {w} x {h}"
        for source, target in ((w, dest_w), (h, dest_h)):
            if code >= 2 and target == 2 * source - 1 and source < code + 1:
                return f"method {method!r} cannot double a side of {source} pixels"
            if (
                code >= 2
                and (target - 1) * (source - 1) // math.gcd(source - 1, target - 1) > 2**31 - 1
            ):
                return f"method {method!r} cannot map {source} to {target} pixels (table too large)"
        return "out of memory for the interpolation tables"

    status = _lib.call(
        "imgop_resizeimage_c", _address(src), _address(dest), w, h, dest_w, dest_h, code
    )
    check(
        status,
        "resize",
        f"{_arrays.image_size(src)}, shape={(dest_h, dest_w)}, method={method!r}",
        reason,
    )
    return dest


def _target_shape(shape, factor, h, w):
    """(height, width) of a resize from shape or from factor (exactly one of them)."""
    if (shape is None) == (factor is None):
        raise ValueError(
            "resize takes either shape=(height, width) or factor=, not both or neither"
        )
    if shape is not None:
        if len(shape) != 2:
            raise ValueError(f"shape must be (height, width), got {tuple(shape)}")
        return tuple(int(side) for side in shape)
    factors = np.ravel(np.asarray(factor, np.float64))
    if factors.size not in (1, 2) or not (np.isfinite(factors).all() and (factors > 0).all()):
        raise ValueError(f"factor must be one or two finite positive numbers, got {factor!r}")
    fy, fx = factors if factors.size == 2 else (factors[0], factors[0])
    return (int(math.floor(h * fy + 0.5)), int(math.floor(w * fx + 0.5)))


def _warp_reason(order, h, w):
    def reason():
        smallest = _SMALLEST_SIDE[order]
        if w < smallest or h < smallest:
            return (
                f"spline order {order} needs an image of at least {smallest} x {smallest}, "
                f"got {w} x {h}"
            )
        return None

    return reason


def _warp_output(out, shape, background):
    if background is None:
        if out is None:
            raise ValueError("background=None keeps out's pixels, so it needs out=")
        return _arrays.output(out, shape)
    return _arrays.output(out, shape, fill=background)


@bandwise()
def rotate(
    image: ArrayLike,
    angle: float,
    order: int = 3,
    background: Optional[float] = 0.0,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Rotate image about its centre by angle degrees, counter-clockwise as displayed.

    image: (h, w) array-like (at least 1, 2, 4, 4, 6 pixels a side for orders 0-4).
    angle: finite degrees (any finite angle; huge ones are reduced to one turn).
    order: spline order 0-4.
    background: the value of pixels whose source falls outside the image
    (None keeps out's values there).
    Returns the (h, w) float32 result (written into out when given).
    Raises ValueError for an invalid order or angle, ImgopError for a too small image.
    Example: turned = imgop.rotate(image, 30.0)
    """
    src = _arrays.image(image)
    spline = _order(order)
    if not math.isfinite(angle):
        raise ValueError(f"angle must be finite, got {angle!r}")
    h, w = src.shape
    dest = _warp_output(out, (h, w), background)
    status = _lib.call("imgop_rotateimage_c", _address(src), _address(dest), w, h, angle, spline)
    check(
        status,
        "rotate",
        f"{_arrays.image_size(src)}, angle={angle!r}, order={spline}",
        _warp_reason(spline, h, w),
    )
    return dest


@bandwise()
def affine_warp(
    image: ArrayLike,
    matrix: ArrayLike,
    order: int = 3,
    background: Optional[float] = 0.0,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Warp image by an affine matrix mapping destination (x, y, 1) to source.

    image: (h, w) array-like. matrix: 3x3 array-like in the usual row-major layout,
    last row (0, 0, 1): source = matrix @ (x, y, 1). order: spline order 0-4.
    background: the value of pixels whose source falls outside the image
    (None keeps out's values there).
    Returns the (h, w) float32 result (written into out when given).
    Raises ValueError for a wrong matrix or order, ImgopError for a too small image.
    Example: moved = imgop.affine_warp(image, [[1, 0, -5], [0, 1, 2], [0, 0, 1]])
    """
    src = _arrays.image(image)
    spline = _order(order)
    m = _arrays.kernel(matrix, 2, "matrix")
    if m.shape != (3, 3):
        raise ValueError(f"matrix must be 3x3, got shape {m.shape}")
    if not (m[2, 0] == 0 and m[2, 1] == 0 and m[2, 2] == 1):
        raise ValueError(
            f"matrix's last row must be (0, 0, 1) for an affine map, got {m[2].tolist()}"
        )
    columns = np.ascontiguousarray(m.T)  # the library takes the matrix column by column
    h, w = src.shape
    dest = _warp_output(out, (h, w), background)
    status = _lib.call(
        "imgop_affinewarpimage_c",
        _address(src),
        _address(dest),
        _address(columns),
        w,
        h,
        spline,
    )
    check(
        status,
        "affine_warp",
        f"{_arrays.image_size(src)}, matrix={m.tolist()}, order={spline}",
        _warp_reason(spline, h, w),
    )
    return dest


@bandwise()
def reflect(image: ArrayLike, mode: str, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Mirror image: "vertical" upside down, "horizontal" left-right, "both" half a turn.

    image: (h, w) array-like. mode: "vertical", "horizontal" or "both".
    Returns the (h, w) float32 result (written into out when given; it must not
    overlap the image).
    Raises ValueError for an unknown mode.
    Example: mirrored = imgop.reflect(image, "horizontal")
    """
    src = _arrays.image(image)
    code = _arrays.choice(REFLECTIONS, mode, "mode")
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    if np.shares_memory(src, dest):
        raise ValueError("out must not overlap the image")
    status = _lib.call("imgop_reflectimage_c", _address(src), _address(dest), w, h, code)
    check(status, "reflect", f"{_arrays.image_size(src)}, mode={mode!r}")
    return dest


@bandwise()
def fourier_transform(image: ArrayLike, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Unnormalised 2-D discrete Fourier transform, centred (F(0, 0) at [h // 2, w // 2]).

    image: (h, w) array-like. Computed in double precision, rounded to float32 parts.
    Returns the (h, w) complex64 spectrum (written into out, complex64, when given).
    Raises ImgopError when memory runs out.
    Example: spectrum = np.abs(imgop.fourier_transform(image))
    """
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w), dtype=np.complex64)
    real = np.empty((h, w), np.float32)
    imag = np.empty((h, w), np.float32)
    status = _lib.call(
        "imgop_fouriertransform_c", _address(src), _address(real), _address(imag), w, h
    )
    check(status, "fourier_transform", _arrays.image_size(src), lambda: "out of memory")
    dest.real = real
    dest.imag = imag
    return dest
