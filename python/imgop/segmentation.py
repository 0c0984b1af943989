"""Segmentation: region labels, crack edges, distance transform, disc morphology, edge detection.

Region labels are whole numbers 1..count stored as float32 (exact up to
16777216 regions). Morphology filters bytes: values are clipped to 0..255 and
rounded first (with a QuantisationWarning when that changes any). The count
of changed samples runs beside the library call, on one thread of the band
pool, when the call's threads leave a CPU free and no other disc call is under
way; otherwise on the calling thread. Disc
morphology runs a colour image (h, w, c) channel by channel; labelling,
watersheds, crack edges, the distance transform and the edge detectors take
one band and refuse a colour image. The edge detectors mark edge pixels with edge_marker on a
background of 0 (or on out's values, when out is given).
"""

from __future__ import annotations

import os
import threading
import warnings
from typing import NamedTuple, Optional

import numpy as np
from numpy.typing import ArrayLike

from . import _arrays, _bands, _lib, _rules
from ._channels import bandwise, per_pixel_only
from ._errors import check
from ._rules import MODES
from ._limits import refusal

__all__ = [
    "QuantisationWarning",
    "label_image",
    "watersheds",
    "region_image_to_crack_edge_image",
    "distance_transform",
    "disc_erosion",
    "disc_dilation",
    "canny_edge_image",
    "difference_of_exponential_edge_image",
]

ENTRY_POINTS = _rules.functions("segmentation")  # C name -> its function here

NORMS = dict(MODES["NORMS"])

_address = _arrays.address


class Regions(NamedTuple):
    """A region image and its number of regions."""

    labels: np.ndarray
    count: int


def _regions(name, cname, image, out):
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    args = (_address(src), _address(dest), w, h)
    count = _lib.call(cname, *args)
    if count < 0:
        check(count, name, _arrays.image_size(src), refusal(cname, args))
    return Regions(dest, count)


@_arrays.checked
@per_pixel_only
def label_image(
    image: ArrayLike, background: Optional[float] = None, out: Optional[np.ndarray] = None
) -> Regions:
    """Label the 8-connected components of equal pixels (NaN pixels are regions of their own).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    background : float or None, optional
        None labels every region; a value (compared as float32, NaN for NaN pixels) makes
        its pixels label 0 and numbers only the other regions, the objects.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    Regions
        Regions(labels, count): (h, w) float32 labels 1..count in raster order of each
        region's first pixel (0 on the background), and the number of labelled regions
        (objects only when background is given); out itself when given.

    Raises
    ------
    ImgopError
        When memory runs out.

    Examples
    --------
    >>> labels, count = imgop.label_image(image > 128, background=0)
    """
    regions = _regions("label_image", "imgop_labelimage_c", image, out)
    if background is None:
        return regions
    return Regions(regions.labels, _drop_background(image, regions, background))


def _drop_background(image, regions: Regions, background: float) -> int:
    """Sets the labels of the background's regions to 0 and renumbers the others 1..n in
    their order, which stays the raster order of first pixels; returns n."""
    src = _arrays.image(image)
    value = np.float32(background)
    on_background = np.isnan(src) if np.isnan(value) else src == value
    labels = regions.labels
    dropped = np.zeros(regions.count + 1, bool)
    dropped[labels[on_background].astype(np.int64)] = True
    kept = ~dropped
    kept[0] = False
    renumbered = np.where(kept, np.cumsum(kept), 0).astype(np.float32)
    labels[...] = renumbered[labels.astype(np.int64)]
    return int(np.count_nonzero(kept))


@_arrays.checked
@per_pixel_only
def watersheds(image: ArrayLike, out: Optional[np.ndarray] = None) -> Regions:
    """Watershed regions of a relief: every pixel drains to its lowest 8-neighbour.

    Parameters
    ----------
    image : array_like
        The image, (h, w) of at least 2 x 2 (e.g. a gradient magnitude).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    Regions
        Regions(labels, count): (h, w) float32 labels 1..count, no watershed lines; out
        itself when given.

    Raises
    ------
    ImgopError
        For an image below 2 x 2 or when memory runs out.

    Examples
    --------
    >>> labels, count = imgop.watersheds(imgop.gaussian_gradient_magnitude(image, 2.0))
    """
    return _regions("watersheds", "imgop_watersheds_c", image, out)


@_arrays.checked
@per_pixel_only
def region_image_to_crack_edge_image(
    labels: ArrayLike, edge_marker: float = 1.0, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Crack-edge image of a region image, with edge_marker between differing labels.

    Parameters
    ----------
    labels : array_like
        The region image, (h, w).
    edge_marker : float, default 1.0
        The value of edge cells.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (2h - 1, 2w - 1) float32 crack-edge image: cell [2y, 2x] holds labels[y, x]; out
        itself when given.

    Raises
    ------
    ImgopError
        When 2w - 1 does not fit an int.

    Examples
    --------
    >>> edges = imgop.region_image_to_crack_edge_image(labels, edge_marker=0.0)
    """
    src = _arrays.image(labels, "labels")
    h, w = src.shape
    dest = _arrays.output(out, (2 * h - 1, 2 * w - 1))
    cname = "imgop_regionimagetocrackedgeimage_c"
    args = (_address(src), _address(dest), w, h, edge_marker)
    status = _lib.call(cname, *args)
    check(
        status,
        "region_image_to_crack_edge_image",
        f"{_arrays.image_size(src)}, edge_marker={edge_marker!r}",
        refusal(cname, args),
    )
    return dest


@_arrays.checked
@per_pixel_only
def distance_transform(
    image: ArrayLike,
    background: float = 0.0,
    norm: str = "l2",
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Distance of every background pixel to the nearest non-background pixel.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    background : float, default 0.0
        The value of background pixels (compared as float32).
    norm : str, default 'l2'
        "linf" (chessboard), "l1" (city block) or "l2" (Euclidean, up to about 0.2 pixel
        above the true distance).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 distances: 0 off the background, +inf everywhere when the image
        holds background only; out itself when given.

    Raises
    ------
    ValueError
        For an unknown norm.

    Examples
    --------
    >>> distance = imgop.distance_transform(mask, norm="l1")
    """
    src = _arrays.image(image)
    code = _arrays.choice(NORMS, norm, "norm")
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    args = (_address(src), _address(dest), w, h, background, code)
    status = _lib.call("imgop_distancetransform_c", *args)
    check(
        status,
        "distance_transform",
        f"{_arrays.image_size(src)}, background={background!r}, norm={norm!r}",
        refusal("imgop_distancetransform_c", args),
    )
    return dest


class QuantisationWarning(UserWarning):
    """Disc morphology changed input values: it filters bytes, clipping to 0..255 and rounding.

    Examples
    --------
    >>> warnings.simplefilter("ignore", imgop.QuantisationWarning)
    """


# Samples per block of the quantisation count: a block and its scratch stay in
# one core's L2 cache through the block's passes.
_QUANTISATION_BLOCK = 1 << 16
# Samples per block while other disc calls are under way (dask's chunks side by side):
# their threads hand the GIL to each other between numpy calls, so fewer, longer calls
# win over a block that fits the cache.
_SHARED_BLOCK = 1 << 18

# The bits of 255.0 as uint32: a float32 whose bits are at most these is 0..255
# (+0.0 included); -0.0, negatives, NaN and values above 255 have larger bits.
_BYTE_BOUND_BITS = np.uint32(np.array(255, np.float32).view(np.uint32))

_scratch = threading.local()  # each thread's scratch, made on its first count


def _scratch_for(size: int):
    """This thread's scratch block of at least size samples: rounded values and flags."""
    block = getattr(_scratch, "block", None)
    if block is None or block[0].size < size:
        block = _scratch.block = (np.empty(size, np.float32), np.empty(size, np.bool_))
    return block


def _not_whole_bytes(block: np.ndarray) -> int:
    """How many samples of a float32 block are not whole numbers 0..255.

    When every sample is +0.0..255 (one maximum of the bits tells), a sample is
    whole exactly when rounding leaves it unchanged; any other block (negatives,
    -0.0, NaN, above 255) takes the range test of every sample too."""
    n = block.size
    rounded, flags = (part[:n] for part in _scratch_for(n))
    np.rint(block, out=rounded)
    if np.maximum.reduce(block.view(np.uint32)) <= _BYTE_BOUND_BITS:
        return int(np.count_nonzero(np.not_equal(rounded, block, out=flags)))
    with np.errstate(invalid="ignore"):
        whole = np.equal(rounded, block, out=flags)
        whole &= block >= 0
        whole &= block <= 255
    return n - int(np.count_nonzero(whole))


def _count_blocks(flat: np.ndarray, size: int) -> int:
    return sum(_not_whole_bytes(flat[start : start + size]) for start in range(0, flat.size, size))


class _Count:
    """The quantisation count of src, taken on a pool thread while the calling thread
    is in the library (which holds no GIL) when the call leaves a CPU free and no other
    disc call is under way, else on the calling thread. One thread counts: threads
    sharing the count, or counting for calls side by side (dask's chunks), hand the GIL
    to each other between their many short numpy calls, which costs more than it saves."""

    _under_way = 0  # disc calls started and not finished, in every thread
    _lock = threading.Lock()

    def __init__(self, src: np.ndarray):
        self.flat = src.reshape(-1)
        self.block = _QUANTISATION_BLOCK
        self.helper = None
        self.started = False

    def start(self, beside: bool) -> None:
        """Starts the count, beside the call when allowed and worth a thread."""
        with _Count._lock:
            alone = _Count._under_way == 0
            _Count._under_way += 1
        self.started = True
        if not alone:
            self.block = _SHARED_BLOCK
        elif beside and self.flat.size > self.block and _free_cpu():
            self.helper = _bands._workers(1).submit(_count_blocks, self.flat, self.block)

    def finish(self) -> int:
        """The count; a helper still queued behind other work is not waited for."""
        try:
            if self.helper is None or self.helper.cancel():
                return _count_blocks(self.flat, self.block)
            return self.helper.result()
        finally:
            if self.started:
                with _Count._lock:
                    _Count._under_way -= 1
                self.started = False


def _after_fork_in_child() -> None:
    """A forked child has none of the other threads' disc calls, and the lock may have
    been held by one of them."""
    _Count._under_way, _Count._lock = 0, threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_after_fork_in_child)


def _free_cpu() -> bool:
    """Whether a call of this thread leaves a CPU of this process free."""
    return _bands.get_num_threads() < _bands.available_cpus()


def _changed_by_quantisation(src: np.ndarray, block: int = _QUANTISATION_BLOCK) -> int:
    """How many samples of a float32 array are not whole numbers 0..255 (the
    samples the disc filter's cast to bytes changes), counted in blocks of `block`."""
    return _count_blocks(src.reshape(-1), block)


def _warn_quantised(name: str, changed: int, src: np.ndarray) -> None:
    if changed:
        warnings.warn(
            f"{name}: {changed} of {src.size} samples are outside 0..255 or not whole numbers; "
            "the disc filter works on bytes, so they are clipped to 0..255 and rounded first "
            "(scale a 0..1 image by 255 before and after)",
            QuantisationWarning,
            stacklevel=5,
        )


def _disc(name, cname, image, radius, out):
    # Bytes and booleans are whole numbers 0..255 already: nothing to count.
    byte_valued = getattr(image, "dtype", None) in (np.uint8, np.bool_)
    src = _arrays.image(image)
    if isinstance(radius, bool) or not isinstance(radius, (int, np.integer)):
        raise TypeError(f"radius must be an int, got {radius!r}")
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    args = (
        _address(src),
        _address(dest),
        w,
        h,
        max(-1, min(int(radius), _rules.LIMITS["INT_MAX"])),
    )
    # Counted beside the call on a pool thread, or before it when dest overlaps src;
    # warned of once the call succeeded: a refused argument raises without a warning.
    count, changed = (None if byte_valued else _Count(src)), 0
    if count is not None:
        overlapping = np.may_share_memory(src, dest)
        count.start(beside=not overlapping)
        if overlapping:
            changed, count = count.finish(), None
    try:
        status = _lib.call(cname, *args)
    finally:
        if count is not None:
            changed = count.finish()
    check(
        status,
        name,
        f"{_arrays.image_size(src)}, radius={radius!r}",
        refusal(cname, args, radius=radius),
    )
    _warn_quantised(name, changed, src)
    return dest


@_arrays.checked
@bandwise()
def disc_erosion(image: ArrayLike, radius: int, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Grayscale erosion (minimum) over a disc of radius pixels, on values quantised to 0..255.

    Parameters
    ----------
    image : array_like
        The image, (h, w), best whole numbers 0..255: the filter works on bytes, so every
        sample is first clipped to 0..255 and rounded (a QuantisationWarning says how many
        changed; a 0..1 image would come back as 0s and 1s).
    radius : int
        Disc radius in pixels: >= 0 (0 one pixel, 1 the 3x3 square).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result, whole numbers 0..255; out itself when given.

    Raises
    ------
    ImgopError
        For a negative radius.

    Examples
    --------
    >>> thinner = imgop.disc_erosion(image, 2)
    """
    return _disc("disc_erosion", "imgop_discerosion_c", image, radius, out)


@_arrays.checked
@bandwise()
def disc_dilation(image: ArrayLike, radius: int, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Grayscale dilation (maximum) over a disc of radius pixels, on values quantised to 0..255.

    Parameters
    ----------
    image : array_like
        The image, (h, w), best whole numbers 0..255 (quantised first as in disc_erosion,
        with a QuantisationWarning when values change).
    radius : int
        Disc radius in pixels: >= 0.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result, whole numbers 0..255; out itself when given.

    Raises
    ------
    ImgopError
        For a negative radius.

    Examples
    --------
    >>> thicker = imgop.disc_dilation(image, 2)
    """
    return _disc("disc_dilation", "imgop_discdilation_c", image, radius, out)


def _edge_call(entry, name, src, dest, scale, threshold, edge_marker):
    """Calls an edge-image entry point on src into dest; raises with the table's reason on
    refusal."""
    h, w = src.shape
    args = (_address(src), _address(dest), w, h, scale, threshold, edge_marker)
    status = _lib.call(entry, *args)
    check(
        status,
        name,
        f"{_arrays.image_size(src)}, scale={scale!r}, threshold={threshold!r}",
        refusal(entry, args),
    )
    return dest


@_arrays.checked
@per_pixel_only
def canny_edge_image(
    image: ArrayLike,
    scale: float,
    threshold: float,
    edge_marker: float = 1.0,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Canny edge pixels: gradient maxima at scale stronger than threshold, set to edge_marker.

    Parameters
    ----------
    image : array_like
        The image, (h, w) of finite values.
    scale : float
        Finite, > 0; the gradient kernel of 2 * (int)(3.5 scale + 0.5) + 1 taps must fit.
    threshold : float
        Gradient strength (negative marks what 0 marks, NaN nothing).
    edge_marker : float, default 1.0
        The value of edge pixels.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 image: edge_marker on edges, 0 (or out's values) elsewhere.

    Raises
    ------
    ImgopError
        For a refused scale, a kernel that does not fit or a non-finite gradient.

    Examples
    --------
    >>> edges = imgop.canny_edge_image(image, 1.5, 10.0)
    """
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w), fill=0.0 if out is None else None)
    return _edge_call(
        "imgop_cannyedgeimage_c",
        "canny_edge_image",
        src,
        dest,
        scale,
        threshold,
        edge_marker,
    )


@_arrays.checked
@per_pixel_only
def difference_of_exponential_edge_image(
    image: ArrayLike,
    scale: float,
    threshold: float,
    edge_marker: float = 1.0,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Edge pixels at zero crossings of a difference of exponential filters.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        Finite, > 0.
    threshold : float
        > 0, the least difference of neighbouring smoothed values.
    edge_marker : float, default 1.0
        The value of edge pixels.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 image: edge_marker on edges, 0 (or out's values) elsewhere.

    Raises
    ------
    ImgopError
        For a refused scale or threshold.

    Examples
    --------
    >>> edges = imgop.difference_of_exponential_edge_image(image, 1.5, 5.0)
    """
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w), fill=0.0 if out is None else None)
    return _edge_call(
        "imgop_differenceofexponentialedgeimage_c",
        "difference_of_exponential_edge_image",
        src,
        dest,
        scale,
        threshold,
        edge_marker,
    )
