"""Geometry: resizing, rotation, affine warping, reflection, the Fourier transform.

A colour image (h, w, c) runs channel by channel (results (h, w, c)).
Resizing, rotation and warping interpolate with
the spline of `order` 0..4, given as the number or by name ("nearest",
"linear", "quadratic", "cubic", "quartic": the same codes).

Reflection modes are named by what they do to the image: "upside-down"
(VIGRA's `vigra::horizontal`, code 1: the rows in reverse order, about the
horizontal axis), "left-right" (`vigra::vertical`, code 2: each row
reversed, about the vertical axis) and "both" (code 3, half a turn). The
earlier names "vertical" (for "upside-down") and "horizontal" (for
"left-right") still work with a DeprecationWarning; they named the opposite
axes from VIGRA's.
"""

from __future__ import annotations

import math
import warnings
from typing import Optional, Sequence, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _arrays, _bands, _limits, _lib, _rules
from ._rules import LIMITS, MODES
from ._channels import bandwise
from ._errors import check

__all__ = ["resize", "rotate", "affine_warp", "reflect", "fourier_transform"]

ENTRY_POINTS = _rules.functions("geometry")  # C name -> its function here

SPLINE_ORDERS = dict(MODES["SPLINE_ORDERS"])
REFLECTIONS = dict(MODES["REFLECTIONS"])
# Earlier reflect mode names and the mode each stands for.
RENAMED_REFLECTIONS = dict(MODES["RENAMED_REFLECTIONS"])

Order = Union[int, str]

_address = _arrays.address


def _order(order) -> int:
    """The 0..4 code of a spline order given as its number or its name."""
    if isinstance(order, str) and order in SPLINE_ORDERS:
        return SPLINE_ORDERS[order]
    if isinstance(order, bool) or not isinstance(order, (int, np.integer)) or not 0 <= order <= 4:
        names = ", ".join(map(repr, SPLINE_ORDERS))
        raise ValueError(_rules.reason("spline_order", names=names, value=repr(order)))
    return int(order)


def renamed_keyword(function: str, given: dict, old: str, new: str, value, default):
    """The value of keyword `new` when the caller passed it under its earlier name `old`
    (with a DeprecationWarning); any other keyword in `given` is a TypeError."""
    unknown = set(given) - {old}
    if unknown:
        raise TypeError(f"{function}() got an unexpected keyword argument {sorted(unknown)[0]!r}")
    if old not in given:
        return value
    if value is not default:
        raise TypeError(f"{function}() got both {new}= and its earlier name {old}=")
    warnings.warn(
        f"{function}(): the keyword {old}= is now {new}=", DeprecationWarning, stacklevel=3
    )
    return given[old]


def reflection_mode(mode) -> str:
    """The current name of a reflect mode: an earlier name warns and is translated."""
    if isinstance(mode, str) and mode in RENAMED_REFLECTIONS:
        current = RENAMED_REFLECTIONS[mode]
        turns = MODES["REFLECTION_TURNS"][current]
        warnings.warn(
            _rules.reason("renamed_reflection", old=repr(mode), new=repr(current), turns=turns),
            DeprecationWarning,
            stacklevel=3,
        )
        return current
    return mode


_DEFAULT_ORDER = LIMITS["DEFAULT_SPLINE_ORDER"]


@_arrays.checked
@bandwise()
def resize(
    image: ArrayLike,
    shape: Optional[Sequence[int]] = None,
    order: Order = _DEFAULT_ORDER,
    out: Optional[np.ndarray] = None,
    *,
    factor: Union[float, Sequence[float], None] = None,
    **renamed,
) -> np.ndarray:
    """Resample image to shape (h, w) or by factor; corner pixels map onto corner pixels.

    Parameters
    ----------
    image : array_like
        The image, (h, w), sides at least 2.
    shape : sequence of int, optional
        The (height, width) of the result, at least 2 each.
    order : int or str, default 3
        Spline order 0-4 or "nearest", "linear", "quadratic", "cubic", "quartic" (B-splines
        of order 2-4; memory grows with (from - 1)(to - 1) / gcd(from - 1, to - 1)^2 per
        axis). The earlier keyword method= still works, with a DeprecationWarning.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.
    factor : float or sequence of float, optional
        Instead of shape, one factor for both axes or (factor_y, factor_x); each side
        becomes round(side * factor), halves up.

    Returns
    -------
    numpy.ndarray
        The float32 result of that shape; out itself when given.

    Raises
    ------
    ValueError
        For an unknown order.
    ImgopError
        For sizes the order refuses.

    Examples
    --------
    >>> half = imgop.resize(image, factor=0.5, order="linear")
    """
    order = renamed_keyword("resize", renamed, "method", "order", order, _DEFAULT_ORDER)
    src = _arrays.image(image)
    code = _order(order)
    h, w = src.shape
    shape = _target_shape(shape, factor, h, w)
    dest_h, dest_w = shape
    if dest_h < 1 or dest_w < 1:
        raise ValueError(f"shape must be positive (height, width), got {tuple(shape)}")
    dest = _arrays.output(out, (dest_h, dest_w))
    args = (_address(src), _address(dest), w, h, dest_w, dest_h, code)
    status = _lib.call("imgop_resizeimage_c", *args)
    check(
        status,
        "resize",
        f"{_arrays.image_size(src)}, shape={(dest_h, dest_w)}, order={order!r}",
        _limits.refusal("imgop_resizeimage_c", args, method=order),
    )
    return dest


def _target_shape(shape, factor, h, w):
    """(height, width) of a resize from shape or from factor (exactly one of them)."""
    if factor is not None:
        try:
            factors = np.ravel(np.asarray(factor, np.float64))
        except (TypeError, ValueError):
            raise TypeError(
                f"factor must be a real number or a sequence of two, not "
                f"{type(factor).__name__} ({factor!r})"
            ) from None
    if (shape is None) == (factor is None):
        raise ValueError(
            "resize takes either shape=(height, width) or factor=, not both or neither"
        )
    if shape is not None:
        if len(shape) != 2:
            raise ValueError(f"shape must be (height, width), got {tuple(shape)}")
        return tuple(int(side) for side in shape)
    if factors.size not in (1, 2) or not (np.isfinite(factors).all() and (factors > 0).all()):
        raise ValueError(f"factor must be one or two finite positive numbers, got {factor!r}")
    fy, fx = factors if factors.size == 2 else (factors[0], factors[0])
    return (int(math.floor(h * fy + 0.5)), int(math.floor(w * fx + 0.5)))


def _warp_output(out, shape, background):
    if background is None:
        if out is None:
            raise ValueError("background=None keeps out's pixels, so it needs out=")
        return _arrays.output(out, shape)
    return _arrays.output(out, shape, fill=background)


@_arrays.checked
@bandwise()
def rotate(
    image: ArrayLike,
    angle: float,
    order: Order = _DEFAULT_ORDER,
    background: Optional[float] = 0.0,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Rotate image about its centre by angle degrees, counter-clockwise as displayed.

    Parameters
    ----------
    image : array_like
        The image, (h, w) (at least 1, 2, 4, 4, 6 pixels a side for orders 0-4).
    angle : float
        Finite degrees (any finite angle; huge ones are reduced to one turn).
    order : int or str, default 3
        Spline order 0-4 or its name ("cubic", ...).
    background : float or None, default 0.0
        The value of pixels whose source falls outside the image (None keeps out's values
        there).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ValueError
        For an invalid order or angle.
    ImgopError
        For a too small image.

    Examples
    --------
    >>> turned = imgop.rotate(image, 30.0)
    """
    src = _arrays.image(image)
    spline = _order(order)
    if not math.isfinite(angle):
        raise ValueError(_rules.reason("angle_finite", value=repr(angle)))
    h, w = src.shape
    dest = _warp_output(out, (h, w), background)
    args = (_address(src), _address(dest), w, h, angle, spline)
    status = _lib.call("imgop_rotateimage_c", *args)
    check(
        status,
        "rotate",
        f"{_arrays.image_size(src)}, angle={angle!r}, order={spline}",
        _limits.refusal("imgop_rotateimage_c", args),
    )
    return dest


@_arrays.checked
@bandwise()
def affine_warp(
    image: ArrayLike,
    matrix: ArrayLike,
    order: Order = _DEFAULT_ORDER,
    background: Optional[float] = 0.0,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Warp image by an affine matrix mapping destination (x, y, 1) to source.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    matrix : array_like
        3x3 array-like in the usual row-major layout, last row (0, 0, 1): source = matrix @
        (x, y, 1).
    order : int or str, default 3
        Spline order 0-4 or its name.
    background : float or None, default 0.0
        The value of pixels whose source falls outside the image (None keeps out's values
        there).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ValueError
        For a wrong matrix or order.
    ImgopError
        For a too small image.

    Examples
    --------
    >>> moved = imgop.affine_warp(image, [[1, 0, -5], [0, 1, 2], [0, 0, 1]])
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
    args = (_address(src), _address(dest), _address(columns), w, h, spline)
    status = _lib.call("imgop_affinewarpimage_c", *args)
    check(
        status,
        "affine_warp",
        f"{_arrays.image_size(src)}, matrix={m.tolist()}, order={spline}",
        _limits.refusal("imgop_affinewarpimage_c", args),
    )
    return dest


@_arrays.checked
@bandwise()
def reflect(image: ArrayLike, mode: str, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Mirror image: "upside-down", "left-right" or "both" (half a turn).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    mode : str
        "upside-down" (the rows in reverse order), "left-right" (each row reversed) or
        "both" (VIGRA's horizontal, vertical and both, codes 1-3); the earlier names
        "vertical" and "horizontal" still mean "upside-down" and "left-right", with a
        DeprecationWarning.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ValueError
        For an unknown mode.

    Examples
    --------
    >>> mirrored = imgop.reflect(image, "left-right")
    """
    src = _arrays.image(image)
    mode = reflection_mode(mode)
    code = _arrays.choice(REFLECTIONS, mode, "mode")
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    status = _lib.call("imgop_reflectimage_c", _address(src), _address(dest), w, h, code)
    check(status, "reflect", f"{_arrays.image_size(src)}, mode={mode!r}")
    return dest


@_arrays.checked
@bandwise()
def fourier_transform(image: ArrayLike, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Unnormalised 2-D discrete Fourier transform, centred (F(0, 0) at [h // 2, w // 2]).

    Parameters
    ----------
    image : array_like
        The image, (h, w). Computed in double precision, rounded to float32 parts.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) complex64 spectrum (written into out, complex64, when given).

    Raises
    ------
    ImgopError
        When memory runs out.

    Examples
    --------
    >>> spectrum = np.abs(imgop.fourier_transform(image))
    """
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w), dtype=np.complex64)
    # The parts' planes are scratch kept from call to call: fresh memory would cost a
    # page fault per page the library writes.
    planes = _bands._scratch(2, h * w)
    try:
        real, imag = (plane[: h * w].reshape(h, w) for plane in planes)
        args = (_address(src), _address(real), _address(imag), w, h)
        status = _lib.call("imgop_fouriertransform_c", *args)
        why = _limits.refusal("imgop_fouriertransform_c", args)
        check(status, "fourier_transform", _arrays.image_size(src), why)
        dest.real = real
        dest.imag = imag
    finally:
        _bands._keep([planes])
    return dest
