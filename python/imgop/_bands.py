"""Whole-image calls on several threads, one band of rows per thread.

An entry point whose result at a pixel depends only on the input within a
bounded window runs on bands of whole rows, each band read with the rows of
its halo above and below (the library mirrors only at the image's own top and
bottom): every kept pixel sees the same values in the same order as in one
call, so the result is the same bit for bit. The library itself stays
single-threaded; the threads are this module's.

Each band writes straight into the outputs, its halo rows included (those are
wrong: mirrored at the band's edge); the rows within a halo of each band edge
are then computed again into scratch rows and copied in. An entry point that
may refuse for the values it reads, leaving its outputs untouched, computes
every band into scratch rows and copies them only when all succeeded. Any band
the library refuses makes the whole image run as one call, which gives the
library's own answer.

Thread count, first that is set: the ``threads`` context of the calling thread
(``threads=`` of every operation), ``set_num_threads``, the environment
variable IMGOP_NUM_THREADS, the CPUs this process may run on
(``os.sched_getaffinity``). An image gets one band per BAND_PIXELS pixels at
most, so small images stay one call.
"""

from __future__ import annotations

import concurrent.futures as cf
import contextlib
import ctypes
import os
import threading
from typing import Callable, Dict, List, NamedTuple, Optional, Tuple

import numpy as np

from . import _halos
from ._halos import Support

THREADS_VARIABLE = "IMGOP_NUM_THREADS"

# A band has at least this many pixels and HALO_SHARE times the halo in rows
# (its halo rows are computed twice).
BAND_PIXELS = 1 << 17
HALO_SHARE = 4

INT_MAX = 2**31 - 1
SAMPLE = 4  # bytes of a float32


class Layout(NamedTuple):
    """Where an entry point's arguments are: the positions of its input and
    output planes and of its width (the height follows it), and its support
    from the call's arguments (None: the image stays whole)."""

    inputs: Tuple[int, ...]
    outputs: Tuple[int, ...]
    width: int
    support: Callable[[tuple], Optional[Support]]
    refuses_values: bool = False  # may refuse for the values read, outputs untouched


def _gaussian(order: int, scale_at: int) -> Callable[[tuple], Support]:
    return lambda args: _halos.gaussian(args[scale_at], order)


def _pointwise(args) -> Support:
    return _halos.POINTWISE


def _dilation(args) -> Optional[Support]:
    return _halos.dilation(args[4], args[3], args[2])


# The entry points run by bands. Not here: nonlinear diffusion (implicit along
# whole lines), the difference of exponentials (recursive smoothing), Canny
# (edgel positions rounded in image coordinates), geometry (source positions
# from image coordinates; splines prefiltered along whole lines), the Fourier
# and distance transforms, labelling, watersheds, crack edges and the files.
LAYOUTS: Dict[str, Layout] = {
    "imgop_gaussiansmoothing_c": Layout((0,), (1,), 2, _gaussian(0, 4)),
    "imgop_gaussiangradient_c": Layout((0,), (1, 2), 3, _gaussian(1, 5)),
    "imgop_gaussiangradientmagnitude_c": Layout((0,), (1,), 2, _gaussian(1, 4)),
    "imgop_laplacianofgaussian_c": Layout((0,), (1,), 2, _gaussian(2, 4)),
    "imgop_hessianmatrixofgaussian_c": Layout((0,), (1, 2, 3), 4, _gaussian(2, 6)),
    "imgop_simplesharpening_c": Layout((0,), (1,), 2, lambda args: _halos.sharpening()),
    "imgop_gaussiansharpening_c": Layout((0,), (1,), 2, _gaussian(0, 5)),
    "imgop_convolveimage_c": Layout((0,), (1,), 3, lambda a: _halos.kernel(a[6], a[5])),
    "imgop_separableconvolveimage_c": Layout((0,), (1,), 4, lambda a: _halos.separable(a[6], a[7])),
    "imgop_structuretensor_c": Layout((0,), (1, 2, 3), 4, lambda a: _halos.structure(a[6], a[7])),
    "imgop_boundarytensor_c": Layout((0,), (1, 2, 3), 4, lambda a: _halos.polar(a[6]), True),
    "imgop_boundarytensor1_c": Layout((0,), (1, 2, 3), 4, lambda a: _halos.polar(a[6]), True),
    "imgop_gradientenergytensor_c": Layout(
        (0,), (3, 4, 5), 6, lambda a: _halos.energy(a[8], a[9]), True
    ),
    "imgop_tensoreigenrepresentation_c": Layout((0, 1, 2), (3, 4, 5), 6, _pointwise),
    "imgop_tensortrace_c": Layout((0, 1, 2), (3,), 4, _pointwise),
    "imgop_tensortoedgecorner_c": Layout((0, 1, 2), (3, 4, 5), 6, _pointwise),
    "imgop_hourglassfilter_c": Layout(
        (0, 1, 2), (3, 4, 5), 6, lambda a: _halos.hourglass(a[8]), True
    ),
    "imgop_discerosion_c": Layout((0,), (1,), 2, lambda a: _halos.disc(a[4])),
    "imgop_discdilation_c": Layout((0,), (1,), 2, _dilation),
}


# ---------------------------------------------------------------------------
# The thread count


_chosen: Optional[int] = None
_context = threading.local()


def _positive(count, what: str) -> int:
    if isinstance(count, bool) or not isinstance(count, (int, np.integer)) or count < 1:
        raise ValueError(f"{what} must be an int of 1 or more, got {count!r}")
    return int(count)


def available_cpus() -> int:
    """The CPUs this process may run on (its affinity), or the machine's count."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def get_num_threads() -> int:
    """The threads a whole-image call of this thread uses (see set_num_threads)."""
    if getattr(_context, "count", None):
        return _context.count
    if _chosen:
        return _chosen
    variable = os.environ.get(THREADS_VARIABLE, "").strip()
    if variable:
        count = int(variable) if variable.isdigit() else 0
        return _positive(count, f"{THREADS_VARIABLE} ({variable!r})")
    return available_cpus()


def set_num_threads(count: Optional[int]) -> None:
    """Sets the threads every later whole-image call uses; None goes back to
    IMGOP_NUM_THREADS, else the CPUs this process may run on."""
    global _chosen
    _chosen = None if count is None else _positive(count, "thread count")


@contextlib.contextmanager
def threads(count: Optional[int]):
    """Within the block, whole-image calls of this thread use `count` threads
    (None: no change)."""
    previous = getattr(_context, "count", None)
    _context.count = previous if count is None else _positive(count, "threads")
    try:
        yield
    finally:
        _context.count = previous


# ---------------------------------------------------------------------------
# Bands


def band_edges(height: int, width: int, support: Support, count: int) -> List[int]:
    """Row edges of at most `count` bands of nearly equal height: each holds at
    least BAND_PIXELS pixels and HALO_SHARE halos, and a band at the top or the
    bottom reaches the kernel's length with its one-sided halo."""
    halo, taps = support.halo[0], support.taps[0]
    rows = max(-(-BAND_PIXELS // max(width, 1)), HALO_SHARE * halo, 1)
    count = max(1, min(count, height // rows))
    if height < taps or height * width > INT_MAX:
        count = 1  # refused whole; a band could pass
    edges = [round(i * height / count) for i in range(count + 1)]
    border = max(1, taps - halo)
    while len(edges) > 2 and edges[1] < border:
        del edges[1]
    while len(edges) > 2 and height - edges[-2] < border:
        del edges[-2]
    return edges


_pool: Optional[cf.ThreadPoolExecutor] = None
_pool_size = 0
_pool_lock = threading.Lock()


def _workers(count: int) -> cf.ThreadPoolExecutor:
    """The shared pool, replaced by a larger one when `count` threads are asked
    for (a replaced pool finishes the work it has and its threads end once no
    caller holds it)."""
    global _pool, _pool_size
    with _pool_lock:
        if _pool is None or _pool_size < count:
            _pool = cf.ThreadPoolExecutor(count, thread_name_prefix="imgop-band")
            _pool_size = count
        return _pool


def _after_fork_in_child() -> None:
    """A forked child has none of the pool's threads, and a lock may have been
    held by a thread that is gone: it starts afresh."""
    global _pool, _pool_size, _pool_lock, _kept_lock
    _pool, _pool_size, _pool_lock, _kept_lock = None, 0, threading.Lock(), threading.Lock()
    _kept.clear()


class _Band(NamedTuple):
    first: int  # the band's own rows
    stop: int
    top: int  # the rows read, halo included
    bottom: int


def call(function, name: str, args: tuple) -> int:
    """function(*args), by bands on threads where `name` allows it."""
    layout = LAYOUTS.get(name)
    if layout is None:
        return function(*args)
    count = get_num_threads()
    if count == 1:
        return function(*args)
    width, height = args[layout.width], args[layout.width + 1]
    support = layout.support(args)
    if support is None:
        return function(*args)
    edges = band_edges(height, width, support, count)
    if len(edges) == 2:
        return function(*args)
    halo = support.halo[0]
    bands = _bands(edges, height, halo)
    if layout.refuses_values or _overlapping(layout, args, height * width * SAMPLE):
        status = _through_scratch(function, layout, args, bands)
    else:
        status = _direct(function, layout, args, bands, _seams(edges, height, halo))
    return status if status == 0 else function(*args)


def _overlapping(layout: Layout, args: tuple, size: int) -> bool:
    """Whether an output plane overlaps an input plane."""
    return any(abs(args[i] - args[o]) < size for i in layout.inputs for o in layout.outputs)


def _bands(edges: List[int], height: int, halo: int) -> List[_Band]:
    pairs = zip(edges[:-1], edges[1:])
    return [_Band(y0, y1, max(0, y0 - halo), min(height, y1 + halo)) for y0, y1 in pairs]


def _seams(edges: List[int], height: int, halo: int) -> List[_Band]:
    """The rows within `halo` of an inner band edge, joined where they touch:
    written by two bands when each band writes its halo rows too."""
    spans: List[List[int]] = []
    for edge in edges[1:-1]:
        first, stop = max(0, edge - halo), min(height, edge + halo)
        if spans and first <= spans[-1][1]:
            spans[-1][1] = stop
        else:
            spans.append([first, stop])
    return [
        _Band(first, stop, max(0, first - halo), min(height, stop + halo)) for first, stop in spans
    ]


def _direct(function, layout: Layout, args: tuple, bands, seams) -> int:
    """Each band writes its rows and its halo's straight into the outputs (the
    halo rows mirrored at the band's edge, so wrong) while the seams between
    bands are computed into scratch rows, which are copied in once all bands
    are done. A refusal that depends on the parameters alone refuses every
    band before it writes."""
    scratch = [None] * len(bands) + [_scratch_for(layout, args, seam) for seam in seams]
    try:
        if any(_run(function, layout, args, bands + seams, scratch)):
            return 1
        copy = _copier(layout, args)
        for seam, planes in zip(seams, scratch[len(bands) :]):
            copy(seam, planes)
        return 0
    finally:
        _keep(scratch[len(bands) :])


def _through_scratch(function, layout: Layout, args: tuple, bands) -> int:
    """Every band into scratch rows, then, when all succeeded, each band's own
    rows copied into the outputs."""
    scratch = [_scratch_for(layout, args, b) for b in bands]
    try:
        if any(_run(function, layout, args, bands, scratch)):
            return 1
        _pool_map(_copier(layout, args), bands, scratch)
        return 0
    finally:
        _keep(scratch)


def _scratch_for(layout: Layout, args: tuple, b: _Band) -> List[np.ndarray]:
    return _scratch(len(layout.outputs), (b.bottom - b.top) * args[layout.width])


# Scratch planes are kept for the next call, up to KEPT_BYTES in all: fresh
# memory is zeroed page by page by the kernel on first touch, which costs as
# much as a fast filter.
KEPT_BYTES = 256 << 20
_kept: List[np.ndarray] = []
_kept_lock = threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_after_fork_in_child)


def _scratch(planes: int, samples: int) -> List[np.ndarray]:
    with _kept_lock:
        fitting = sorted((p for p in _kept if len(p) >= samples), key=len)[:planes]
        _kept[:] = [p for p in _kept if not any(p is taken for taken in fitting)]
    return fitting + [np.empty(samples, np.float32) for _ in range(planes - len(fitting))]


def _keep(scratch: List[List[np.ndarray]]) -> None:
    with _kept_lock:
        for plane in (plane for planes in scratch for plane in planes):
            if sum(p.nbytes for p in _kept) + plane.nbytes <= KEPT_BYTES:
                _kept.append(plane)


def _run(function, layout: Layout, args: tuple, bands: List[_Band], scratch) -> List[int]:
    """The status of every band, each reading its rows and its halo's and
    writing them into its scratch planes, or, where it has none, into the outputs."""
    row = args[layout.width] * SAMPLE

    def band(number: int) -> int:
        b = bands[number]
        band_args = list(args)
        for position in layout.inputs:
            band_args[position] = args[position] + b.top * row
        for k, position in enumerate(layout.outputs):
            if scratch[number] is None:
                band_args[position] = args[position] + b.top * row
            else:
                band_args[position] = scratch[number][k].ctypes.data
        band_args[layout.width + 1] = b.bottom - b.top
        return function(*band_args)

    return _pool_map(band, range(len(bands)))


def _pool_map(function, *iterables) -> list:
    """function over the items on the shared pool, the first on this thread."""
    items = list(zip(*iterables))
    pool = _workers(get_num_threads())
    futures = [pool.submit(function, *item) for item in items[1:]]
    return [function(*items[0])] + [future.result() for future in futures]


def _copier(layout: Layout, args: tuple):
    row = args[layout.width] * SAMPLE

    def copy(b: _Band, planes) -> None:
        for position, plane in zip(layout.outputs, planes):
            source = plane.ctypes.data + (b.first - b.top) * row
            ctypes.memmove(args[position] + b.first * row, source, (b.stop - b.first) * row)

    return copy
