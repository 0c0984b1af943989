"""The rules by which the library refuses a call, restated for the package's messages.

The library decides; these functions only explain its refusals (and give the
tiling its kernel sizes). Each `*_problem` function returns the reason the
library refuses a call under one rule, or None when that rule lets it pass;
tests/test_limits.py sweeps every rule's boundary against the library.
`refusal` explains a refused call by its entry point's `checks` in the rule table,
the list Node and LuaJIT walk too, asking the rule of `CHECKS` each names.

The library widens float32 parameters to double, so every formula is
evaluated on the float32 value of its scale.
"""

from __future__ import annotations

import ctypes
import math

import numpy as np

from ._rules import ENTRY_POINTS, LIMITS, reason

# The limits themselves are the library's rule table (include/imgop_rules.toml).
INT_MAX = LIMITS["INT_MAX"]
MAX_PIXELS = LIMITS["MAX_PIXELS"]
TINY_DERIVATIVE_SCALE = LIMITS["TINY_DERIVATIVE_SCALE"]
LARGEST_EXPONENTIAL_SCALE = LIMITS["LARGEST_EXPONENTIAL_SCALE"]
SPLINE_MINIMUM_SIDE = LIMITS["SPLINE_MINIMUM_SIDE"]
RESIZE_MINIMUM_SIDE = LIMITS["RESIZE_MINIMUM_SIDE"]
DIFFUSION_MINIMUM_SIDE = LIMITS["DIFFUSION_MINIMUM_SIDE"]
DIFFUSION_TIME_STEP = LIMITS["DIFFUSION_TIME_STEP"]
SHARPENING_KERNEL_SIDE = LIMITS["SHARPENING_KERNEL_SIDE"]
REGION_MINIMUM_SIDE = LIMITS["REGION_MINIMUM_SIDE"]


def as_float32(value: float) -> float:
    """value as the float32 the library receives, widened back to a Python float."""
    with np.errstate(over="ignore"):
        return float(np.float32(value))


def is_finite(value: float) -> bool:
    return math.isfinite(as_float32(value))


def gaussian_radius(scale: float, order: int = 0) -> int:
    """Radius of VIGRA's Gaussian (derivative of order `order`) at standard deviation scale.

    floor((3 + 0.5 * order) * scale + 0.5), at least 1; scale 0 smoothing is the one-tap identity.
    """
    s = as_float32(scale)
    if order == 0 and s == 0.0:
        return 0
    factor = LIMITS["GAUSSIAN_RADIUS_BASE"] + LIMITS["GAUSSIAN_RADIUS_PER_ORDER"] * order
    return max(1, int(factor * s + 0.5))


def gaussian_taps(scale: float, order: int = 0) -> int:
    return 2 * gaussian_radius(scale, order) + 1


def polar_radius(scale: float) -> int:
    """Radius of the boundary tensors' polar filters: floor(4 scale + 0.5), no minimum."""
    return int(LIMITS["POLAR_RADIUS_FACTOR"] * as_float32(scale) + 0.5)


def polar_taps(scale: float) -> int:
    return 2 * polar_radius(scale) + 1


def padded_kernel_taps(count: int) -> int:
    """Taps of a kernel the tensors build from `count` host values: an even count
    gets a zero tap appended, so 2 * (count // 2) + 1."""
    return 2 * (count // 2) + 1


def factor_problem(factor: float):
    """A sharpening factor must be at least 0 (NaN is not)."""
    if not as_float32(factor) >= 0.0:
        return reason("factor", value=repr(factor))
    return None


def odd_sides_problem(kernel_h: int, kernel_w: int):
    """A host 2-D kernel needs odd sides (a centre tap)."""
    if kernel_w % 2 == 0 or kernel_h % 2 == 0:
        return reason("odd_sides", width=kernel_w, height=kernel_h)
    return None


def kernel_sides_fit_problem(kernel_h: int, kernel_w: int, height: int, width: int):
    """A host 2-D kernel must fit the image: at most as many columns as the width and
    rows as the height."""
    if kernel_w > width or kernel_h > height:
        return reason(
            "sides_fit", kernel_width=kernel_w, kernel_height=kernel_h, width=width, height=height
        )
    return None


def scale_problem(name: str, value: float, allow_zero: bool = False):
    """A scale must be finite and positive (or zero where allow_zero)."""
    s = as_float32(value)
    if allow_zero:
        if not (math.isfinite(s) and s >= 0.0):
            return reason("scale_or_zero", name=name, value=repr(value))
    elif not (math.isfinite(s) and s > 0.0):
        return reason("scale", name=name, value=repr(value))
    return None


def derivative_scale_problem(name: str, value: float):
    """A first-derivative Gaussian needs a scale of at least TINY_DERIVATIVE_SCALE."""
    if as_float32(value) < TINY_DERIVATIVE_SCALE:
        return reason("derivative_scale", name=name, value=repr(value))
    return None


def exponential_scale_problem(name: str, value: float):
    """The difference of exponentials refuses scales above LARGEST_EXPONENTIAL_SCALE."""
    if as_float32(value) > LARGEST_EXPONENTIAL_SCALE:
        return reason("exponential_scale", name=name, value=repr(value))
    return None


def fit_problem(taps: int, height: int, width: int, what: str = "kernel"):
    """A kernel of `taps` taps along both axes must fit the width and the height."""
    if taps > width or taps > height:
        return reason("fit", what=what, taps=taps, width=width, height=height)
    return None


def size_problem(minimum: int, height: int, width: int):
    """An operation needing minimum x minimum pixels."""
    if width < minimum or height < minimum:
        return reason("size", minimum=minimum, width=width, height=height)
    return None


def pixels_problem(height: int, width: int):
    """At most MAX_PIXELS pixels per image."""
    if width * height > MAX_PIXELS:
        return reason("pixels", width=width, height=height)
    return None


def spline_side_problem(order: int, height: int, width: int):
    """Rotation and warping need sides of at least SPLINE_MINIMUM_SIDE[order]."""
    smallest = SPLINE_MINIMUM_SIDE[order]
    if width < smallest or height < smallest:
        return reason("spline_side", order=order, minimum=smallest, width=width, height=height)
    return None


def doubling_refused(source: int, target: int, order: int) -> bool:
    """Spline resize refuses the exact doubling 2n - 1 of a side n below order + 1."""
    return target == 2 * source - 1 and source < order + 1


def table_refused(source: int, target: int) -> bool:
    """Spline resize refuses an axis whose index product (to - 1)(from - 1)/gcd passes INT_MAX."""
    return (target - 1) * ((source - 1) // math.gcd(source - 1, target - 1)) > INT_MAX


def diffusion_steps_problem(scale: float):
    """The count of diffusion steps, scale^2 / 2 / DIFFUSION_TIME_STEP, must fit an int."""
    if as_float32(scale) ** 2 / 2.0 / DIFFUSION_TIME_STEP < 2.0**31:
        return None
    return reason("diffusion_steps", value=repr(scale))


def diffusion_threshold_problem(edge_threshold: float):
    """Nonlinear diffusion uses the threshold's float32 square, which must be above 0."""
    t = np.float32(as_float32(edge_threshold))
    with np.errstate(all="ignore"):
        square = t * t
    if not square > 0.0:
        return reason("diffusion_threshold", value=repr(edge_threshold))
    return None


def resize_axis_problem(order, code: int, source: int, target: int):
    """Spline resize's rules of one axis: the doubling rule, then the table rule."""
    if code >= 2 and doubling_refused(source, target, code):
        return reason("resize_doubling", order=repr(order), side=source)
    if code >= 2 and table_refused(source, target):
        return reason("resize_table", order=repr(order), source=source, target=target)
    return None


def _finite_at(address: int, kind: str, count: int) -> bool:
    """Whether the count samples at address (floats of an image, doubles of a kernel) are
    finite."""
    sample = ctypes.c_float if kind == "image" else ctypes.c_double
    if count <= 0:
        return True
    return bool(np.isfinite(np.ctypeslib.as_array((sample * count).from_address(address))).all())


class _Call:
    """A call's arguments by their header names; shown: the values as the caller gave them,
    where they differ (a mode's name for its code)."""

    def __init__(self, cname: str, args: tuple, shown: dict):
        parameters = ENTRY_POINTS[cname]["parameters"]
        self.values = {p[0]: value for p, value in zip(parameters, args)}
        self.kinds = {p[0]: p[1] for p in parameters}
        self.names = {p[0]: p[2] for p in parameters}
        self.shown = shown

    def __getitem__(self, parameter):
        return self.values[parameter]

    def given(self, parameter):
        return self.shown.get(parameter, self.values[parameter])

    def fits(self, taps: int, what: str = "kernel"):
        return fit_problem(taps, self["height"], self["width"], what)

    def finite(self, array, *counts) -> bool:
        return _finite_at(self[array], self.kinds[array], math.prod(self[c] for c in counts))


def _tensor_overflow(c: _Call, cause: str, *arrays):
    """The tensor overflows float32: the library refuses that only for finite inputs."""
    if all(c.finite(*array) for array in arrays):
        return reason("tensor_overflow", cause=cause)
    return None


def _odd_lengths(c: _Call, x: str, y: str):
    if c[x] % 2 == 0 or c[y] % 2 == 0:
        return reason("odd_lengths", x=c[x], y=c[y])
    return None


def _length_fit(c: _Call, kernel: str, length: str, side: str):
    if c[length] > c[side]:
        return reason(
            "length_fit", name=c.names[kernel], taps=c[length], width=c["width"], height=c["height"]
        )
    return None


def _resize_sides(c: _Call, *sides):
    return reason("resize_sides") if min(c[s] for s in sides) < RESIZE_MINIMUM_SIDE else None


def _resize_three(c: _Call, method: str):
    if c[method] >= 3 and 2 in (c["height"], c["width"]):
        return reason(
            "resize_three", order=repr(c.given(method)), width=c["width"], height=c["height"]
        )
    return None


# The rules of the table's `checks`: rule -> function(call, *parameters) -> reason or None.
CHECKS = {
    "factor": lambda c, p: factor_problem(c[p]),
    "scale": lambda c, p: scale_problem(c.names[p], c[p]),
    "scale_or_zero": lambda c, p: scale_problem(c.names[p], c[p], allow_zero=True),
    "derivative_scale": lambda c, p: derivative_scale_problem(c.names[p], c[p]),
    "exponential_scale": lambda c, p: exponential_scale_problem(c.names[p], c[p]),
    "radius": lambda c, p: reason("radius", value=c.given(p)) if c.given(p) < 0 else None,
    "pixels": lambda c, w, h: pixels_problem(c[h], c[w]),
    "crack_edge_pixels": lambda c, w, h: pixels_problem(2 * c[h] - 1, 2 * c[w] - 1),
    "size": lambda c, minimum: size_problem(minimum, c["height"], c["width"]),
    "gaussian_fit": lambda c, p, order, what="kernel": c.fits(gaussian_taps(c[p], order), what),
    "polar_fit": lambda c, p, what: c.fits(polar_taps(c[p]), what),
    "padded_fit": lambda c, p, what: c.fits(padded_kernel_taps(c[p]), what),
    "odd_sides": lambda c, kw, kh: odd_sides_problem(c[kh], c[kw]),
    "sides_fit": lambda c, kw, kh: kernel_sides_fit_problem(c[kh], c[kw], c["height"], c["width"]),
    "odd_lengths": _odd_lengths,
    "length_fit": _length_fit,
    "spline_side": lambda c, p: spline_side_problem(c[p], c["height"], c["width"]),
    "resize_sides": _resize_sides,
    "resize_three": _resize_three,
    "resize_axis": lambda c, m, a, b: resize_axis_problem(c.given(m), c[m], c[a], c[b]),
    "resize_memory": lambda c, m: reason("tables_out_of_memory" if c[m] >= 2 else "out_of_memory"),
    "diffusion_threshold": lambda c, p: diffusion_threshold_problem(c[p]),
    "diffusion_steps": lambda c, p: diffusion_steps_problem(c[p]),
    "tensor_overflow": _tensor_overflow,
    "always": lambda c, key: reason(key),
}


def refusal(cname: str, args: tuple, **shown):
    """The reason callable of a call of cname with args (as the library got them): the first
    of the table's checks of cname that refuses the call, or None. shown: parameters as the
    caller gave them where the library got another value (a mode's name for its code)."""

    def reason_of():
        call = _Call(cname, args, shown)
        for rule, *parameters in ENTRY_POINTS[cname].get("checks", ()):
            text = CHECKS[rule](call, *parameters)
            if text:
                return text
        return None

    return reason_of
