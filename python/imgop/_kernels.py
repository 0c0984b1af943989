"""The kernel sizes the library builds from a scale (VIGRA's radius formulas).

The library widens float32 scales to double, so the formulas are evaluated on
the float32 value of the scale.
"""

from __future__ import annotations

import math

import numpy as np


def as_float32(value: float) -> float:
    """value as the float32 the library receives, widened back to a Python float."""
    with np.errstate(over="ignore"):
        return float(np.float32(value))


def gaussian_radius(scale: float, order: int = 0) -> int:
    """Radius of VIGRA's Gaussian (derivative of order `order`) at standard deviation scale.

    (int)((3 + order/2) * scale + 0.5), at least 1; scale 0 smoothing is the one-tap identity.
    """
    s = as_float32(scale)
    if order == 0 and s == 0.0:
        return 0
    return max(1, int((3.0 + 0.5 * order) * s + 0.5))


def gaussian_taps(scale: float, order: int = 0) -> int:
    return 2 * gaussian_radius(scale, order) + 1


def polar_radius(scale: float) -> int:
    """Radius of the boundary tensors' polar filters: (int)(4 scale + 0.5), no minimum."""
    return int(4.0 * as_float32(scale) + 0.5)


def polar_taps(scale: float) -> int:
    return 2 * polar_radius(scale) + 1


def is_finite(value: float) -> bool:
    return math.isfinite(as_float32(value))


def scale_problem(name: str, value: float, allow_zero: bool = False):
    """Why the library refuses this scale, or None when it accepts it."""
    s = as_float32(value)
    if allow_zero:
        if not (math.isfinite(s) and s >= 0.0):
            return f"{name} must be finite and non-negative, got {value!r}"
    elif not (math.isfinite(s) and s > 0.0):
        return f"{name} must be finite and positive, got {value!r}"
    return None


def fit_problem(taps: int, height: int, width: int, what: str = "kernel"):
    """Why a kernel of `taps` taps along both axes does not fit, or None when it fits."""
    if taps > width or taps > height:
        return f"the {what} of {taps} taps does not fit a {width} x {height} image"
    return None


def size_problem(minimum: int, height: int, width: int):
    """Why an image is too small for an operation needing minimum x minimum pixels, or None."""
    if width < minimum or height < minimum:
        return f"the image must be at least {minimum} x {minimum} pixels, got {width} x {height}"
    return None


def first(*problems):
    """The first of several lazily computed problems (callables returning str or None)."""
    for problem in problems:
        text = problem()
        if text:
            return text
    return None
