"""How far each windowed operation reaches: its halo and its longest kernel.

A result at a pixel depends only on the input within `halo` (y, x) of it, and
the library applies no kernel longer than `taps` (y, x), which must fit every
piece of the image it is given. Cutting an image into pieces padded by the
halo therefore gives every kept pixel the same values in the same order as
the whole-image call. The halo is the full support of the kernels the library
builds for the given parameters, summed over chained passes.

Both the tiled functions (imgop.dask) and the threaded whole-image calls
(row bands) read these rules; a parameter the library refuses gives the
smallest support, and the library then refuses the pieces as it refuses the
whole image.
"""

from __future__ import annotations

import math
from typing import NamedTuple, Optional, Tuple

from . import _limits


class Support(NamedTuple):
    halo: Tuple[int, int]  # (y, x)
    taps: Tuple[int, int]  # (y, x)


POINTWISE = Support((0, 0), (1, 1))


def square(radius: int, taps: int) -> Support:
    return Support((radius, radius), (taps, taps))


def host_kernel_radius(length: int) -> int:
    """Radius of a kernel the library builds from `length` host taps (length // 2)."""
    return max(0, int(length) // 2)


def gaussian_support(scale: float, order: int) -> Tuple[int, int]:
    """(radius, taps) of the Gaussian kernel of `order`; (0, 1) for a scale the library refuses."""
    if _limits.scale_problem("scale", scale, allow_zero=order == 0):
        return 0, 1
    return _limits.gaussian_radius(scale, order), _limits.gaussian_taps(scale, order)


def gaussian(scale: float, order: int) -> Support:
    return square(*gaussian_support(scale, order))


def polar(scale: float) -> Support:
    """The boundary tensors' polar filters."""
    if _limits.scale_problem("scale", scale):
        return POINTWISE
    return square(_limits.polar_radius(scale), _limits.polar_taps(scale))


def sharpening() -> Support:
    """Simple sharpening's fixed 3 x 3 kernel."""
    return square(1, 3)


def kernel(rows: int, columns: int) -> Support:
    """A 2-D host kernel of rows x columns taps."""
    return Support((host_kernel_radius(rows), host_kernel_radius(columns)), (rows, columns))


def separable(length_x: int, length_y: int) -> Support:
    """Host kernels along x and y, applied one after the other."""
    halo = (host_kernel_radius(length_y), host_kernel_radius(length_x))
    return Support(halo, (length_y, length_x))


def structure(inner_scale: float, outer_scale: float) -> Support:
    """The gradient at inner_scale, its products smoothed again at outer_scale."""
    inner, inner_taps = gaussian_support(inner_scale, 1)
    outer, outer_taps = gaussian_support(outer_scale, 0)
    return square(inner + outer, max(inner_taps, outer_taps))


def energy(derivative_length: int, smoothing_length: int) -> Support:
    """The gradient energy tensor: third derivatives, each a chain of three
    separable passes, so three times the larger kernel radius."""
    radius = max(host_kernel_radius(derivative_length), host_kernel_radius(smoothing_length))
    return Support((3 * radius, 3 * radius), (2 * radius + 1, 2 * radius + 1))


def hourglass_radius(sigma: float) -> int:
    """Radius of VIGRA's hourglass window: floor(3 sigma + 0.5), no minimum."""
    if _limits.scale_problem("sigma", sigma):
        return 0
    return int(math.floor(3.0 * _limits.as_float32(sigma) + 0.5))


def hourglass(sigma: float) -> Support:
    return Support((hourglass_radius(sigma),) * 2, (1, 1))


def disc(radius: int) -> Support:
    reach = max(0, int(radius))
    return Support((reach, reach), (1, 1))


# VIGRA's dilation finds the rank of the maximum by comparing float(count) /
# window size with 1, searching from the previous pixel's answer. Below 2^24
# pixels in the window that comparison is exact; above, the answer can depend
# on where a row started, so such discs run on the whole image.
EXACT_DILATION_WINDOW = 2**24


def dilation(radius: int, height: int, width: int) -> Optional[Support]:
    """The disc dilation's support, or None when its window can hold 2^24
    pixels or more and the image must stay whole."""
    reach = max(0, int(radius))
    window = min(2 * reach + 1, height) * min(2 * reach + 1, width)
    return None if window >= EXACT_DILATION_WINDOW else disc(radius)
