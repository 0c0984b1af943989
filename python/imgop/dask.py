"""Tiled execution of imgop operations on dask arrays.

Operations whose result at a pixel depends only on a bounded neighbourhood run
chunk by chunk with ``dask.array.map_overlap`` and ``boundary="none"``: every
chunk is padded with a halo from its neighbours, the library filters the padded
chunk (mirroring at its edges, which are the image's own borders where no halo
was added) and the halo is cut off again. The halo is the full support of the
kernels the library builds for the given parameters, summed over chained
passes, so every kept pixel is computed from the same values in the same order
as in the whole-image call: the tiled result equals ``imgop.<name>(image)`` bit
for bit.

Chunks are merged with their neighbours where needed so that every chunk holds
at least the halo (dask takes the halo from the adjacent chunk only) and every
kernel fits a padded chunk (the library refuses a kernel longer than its
input). The chunking of the result is that merged chunking.

Exactly tiled: the Gaussian family, ``convolve``, ``separable_convolve``,
both sharpenings, the structure, boundary and gradient-energy tensors, tensor
eigen representation, trace, edge/corner and the hourglass filter, disc
erosion and dilation (the 8-bit quantisation is per pixel, clamped to
0..255, so it is tile-local; a dilation disc of 2^24 pixels or more runs on
one chunk, see ``disc_dilation``) and ``reflect`` (each chunk reflected, chunk order
reversed).

Run on one chunk holding the whole image, with a ``WholeImageWarning``:
``nonlinear_diffusion`` (implicit scheme along whole lines),
``difference_of_exponential_edge_image`` (recursive, infinite-support
smoothing), ``distance_transform``, ``fourier_transform``,
``canny_edge_image`` (edgel positions are rounded in float32 image
coordinates, so a chunk-local coordinate can round differently), ``resize``,
``rotate`` and ``affine_warp`` (spline prefiltering of orders 2 to 4 is
recursive over whole lines; rotation accumulates source positions along each
row from the image's left edge, and a warp computes them from the pixel's
image coordinates, which a chunk-shifted matrix would round differently).

``label_image`` labels every chunk, joins the labels of equal pixels across
chunk borders and numbers the regions in the image's raster order: the labels
and the count of the whole-image call on any chunking.

Not offered: ``watersheds`` (global, and it returns a region count),
``region_image_to_crack_edge_image``, and the file functions.

Inputs are dask arrays (their chunks are kept), numpy arrays, zarr arrays or
``TiffTiles`` (a TIFF file read tile by tile), of any real dtype, converted to
float32 as the whole-image call converts them. All but dask arrays get picked
chunks (``picked_chunk_side``): large enough that the halo costs little, small
enough that every worker gets several; a stored input or output streams in
chunks of at most STREAMED_CHUNK a side. A stored input (zarr, TIFF), a numpy
input stored into ``out=`` on threads, and a dask array that only reads one of
them (``da.from_zarr``, ``da.from_array``; its chunks are kept) is read by
each task itself, its chunk with the halo at once: no task depends on another,
so only the chunks in flight are held whatever the image's size, and on worker
processes each worker reads its own chunks. A numpy input stored into a numpy
``out=`` (planes contiguous) on threads runs as the whole-image call by bands
of rows on the workers' threads (see ``imgop.set_num_threads``), the same bits
without passing every chunk through dask.

Every function takes ``out=``: a numpy array, a numpy.memmap or a zarr array
of the result's shape and dtype, into which the result is stored chunk by
chunk (see ``store``); the function then returns ``out``. Without it, the
result is a lazy dask array.

Any dask scheduler works: the library releases the GIL during a call, so the
threaded scheduler scales, and a worker process loads the library once, on its
first chunk.
"""

from __future__ import annotations

import concurrent.futures as cf
import itertools
import math
import mmap
import os
import sys
import threading
import time
import uuid
import warnings
from typing import Callable, Dict, Optional, Sequence, Tuple

import dask
import dask.array as da
import dask.local
import dask.threaded
from dask.callbacks import Callback
import numpy as np

import imgop
from imgop import _arrays, _bands, _halos, _labels, geometry
from imgop._halos import host_kernel_radius, hourglass_radius  # noqa: F401

__all__ = [
    "TiffTiles",
    "WholeImageWarning",
    "affine_warp",
    "boundary_tensor",
    "boundary_tensor1",
    "canny_edge_image",
    "convolve",
    "difference_of_exponential_edge_image",
    "disc_dilation",
    "disc_erosion",
    "distance_transform",
    "fourier_transform",
    "gaussian_gradient",
    "gaussian_gradient_magnitude",
    "gaussian_sharpening",
    "gaussian_smoothing",
    "gradient_energy_tensor",
    "halo",
    "hessian_matrix_of_gaussian",
    "hourglass_filter",
    "label_image",
    "laplacian_of_gaussian",
    "nonlinear_diffusion",
    "reflect",
    "resize",
    "rotate",
    "store",
    "separable_convolve",
    "simple_sharpening",
    "structure_tensor",
    "tensor_eigen_representation",
    "tensor_to_edge_corner",
    "tensor_trace",
]

FLOAT = np.float32
TENSOR_BANDS = 3


# Functions running on one chunk holding the whole image.
WHOLE_IMAGE_OPERATIONS = frozenset(
    {
        "nonlinear_diffusion",
        "distance_transform",
        "fourier_transform",
        "canny_edge_image",
        "difference_of_exponential_edge_image",
        "resize",
        "rotate",
        "affine_warp",
    }
)


class WholeImageWarning(UserWarning):
    """An operation that depends on the whole image runs as one task on one chunk."""


# ---------------------------------------------------------------------------
# Kernel supports


# Each tiled operation's support (halo and longest kernel, see imgop._halos)
# from the parameters of its function here.
SUPPORTS: Dict[str, Callable[..., _halos.Support]] = {
    "gaussian_smoothing": lambda scale: _halos.gaussian(scale, 0),
    "gaussian_gradient": lambda scale: _halos.gaussian(scale, 1),
    "gaussian_gradient_magnitude": lambda scale: _halos.gaussian(scale, 1),
    "laplacian_of_gaussian": lambda scale: _halos.gaussian(scale, 2),
    "hessian_matrix_of_gaussian": lambda scale: _halos.gaussian(scale, 2),
    "gaussian_sharpening": lambda factor, scale: _halos.gaussian(scale, 0),
    "simple_sharpening": lambda factor: _halos.sharpening(),
    "convolve": lambda kernel: _halos.kernel(*np.shape(kernel)),
    "separable_convolve": lambda kernel_x, kernel_y: _halos.separable(
        np.size(kernel_x), np.size(kernel_y)
    ),
    "structure_tensor": _halos.structure,
    "boundary_tensor": _halos.polar,
    "boundary_tensor1": _halos.polar,
    "gradient_energy_tensor": lambda derivative_kernel, smoothing_kernel: _halos.energy(
        np.size(derivative_kernel), np.size(smoothing_kernel)
    ),
    "tensor_eigen_representation": lambda: _halos.POINTWISE,
    "tensor_trace": lambda: _halos.POINTWISE,
    "tensor_to_edge_corner": lambda: _halos.POINTWISE,
    "hourglass_filter": lambda sigma, rho: _halos.hourglass(sigma),
    "disc_erosion": _halos.disc,
    "disc_dilation": lambda radius: _halos.disc(radius),
}


def halo(operation: str, **params) -> Tuple[int, int]:
    """The (y, x) halo each chunk of imgop.dask.<operation> is padded with for
    these parameters (named as that function names them): the full support of
    the kernels the library builds, summed over chained passes.

    Example: imgop.dask.halo("structure_tensor", inner_scale=1.0, outer_scale=4.0) == (16, 16)
    """
    if operation not in SUPPORTS:
        raise ValueError(f"{operation!r} is not tiled with a halo; tiled: {sorted(SUPPORTS)}")
    return SUPPORTS[operation](**params).halo


# ---------------------------------------------------------------------------
# Chunking


def merged_chunks(chunks: Sequence[int], minimum: int) -> Tuple[int, ...]:
    """`chunks` with each run of chunks smaller than `minimum` merged into one.

    Walks from the start, closing a chunk once it holds `minimum` samples; a
    short remainder joins the last chunk. Chunk edges stay where they were
    wherever the chunks were large enough already.
    """
    merged, pending = [], 0
    for size in chunks:
        pending += size
        if pending >= minimum:
            merged.append(pending)
            pending = 0
    if pending:
        if merged:
            merged[-1] += pending
        else:
            merged.append(pending)
    return tuple(merged)


def _axis_plan(length: int, halo: int, taps: int) -> Tuple[int, int]:
    """(depth, minimum chunk) along an axis of `length` samples.

    A halo longer than the axis adds nothing, so it is capped. A chunk needs
    `depth` samples for its neighbours' halos, and a chunk at the image border
    (halo on one side only) must reach `taps` samples with its halo.
    """
    depth = min(halo, max(length - 1, 0))
    return depth, max(depth, taps - depth, 1)


def _chunk_plan(shape, chunks, support: _halos.Support):
    """((depth y, depth x), (chunks y, chunks x)): the halo each chunk of an image
    of `shape` is padded with, and `chunks` merged so that every chunk holds it."""
    plans = [_axis_plan(shape[a], support.halo[a], support.taps[a]) for a in (0, 1)]
    depth = tuple(plan[0] for plan in plans)
    return depth, tuple(merged_chunks(chunks[a], plans[a][1]) for a in (0, 1))


# Picked chunks: square, a power of two between these sides, the largest that
# still gives every worker CHUNKS_PER_WORKER chunks, and at least HALO_SHARE
# times the halo so that the recomputed borders cost little.
LARGEST_CHUNK = 2048
SMALLEST_CHUNK = 256
CHUNKS_PER_WORKER = 4
HALO_SHARE = 8


def worker_count() -> int:
    """Threads the chunks are shared among: dask's num_workers, the default
    dask.distributed client's threads, or the CPUs this process may run on
    (its affinity)."""
    configured = dask.config.get("num_workers", None)
    if configured:
        return int(configured)
    if "distributed" in sys.modules:
        try:
            client = sys.modules["distributed"].default_client()
            return max(1, sum(client.nthreads().values()))
        except ValueError:  # no client
            pass
    return _bands.available_cpus()


def picked_chunk_side(shape: Sequence[int], halo: int = 0, workers: int = 0) -> int:
    """The side of the square chunks picked for an image of `shape` (y, x); the
    dask setting ``imgop.chunk-side`` overrides it."""
    configured = dask.config.get("imgop.chunk-side", None)
    if configured:
        return int(configured)
    workers = workers or worker_count()
    floor = max(SMALLEST_CHUNK, HALO_SHARE * halo)
    side = LARGEST_CHUNK
    while side > floor:
        count = math.ceil(shape[0] / side) * math.ceil(shape[1] / side)
        if count >= CHUNKS_PER_WORKER * workers:
            break
        side //= 2
    return max(side, floor)


def picked_band_rows(shape: Sequence[int], halo: int = 0, workers: int = 0) -> int:
    """Rows of the full-width bands picked for a numpy input stored into a numpy
    out= on threads (a band of whole rows is a view the library takes without a
    copy): CHUNKS_PER_WORKER bands per worker, each at most LARGEST_CHUNK^2 and
    at least SMALLEST_CHUNK^2 pixels, and never fewer rows than HALO_SHARE halos."""
    workers = workers or worker_count()
    rows = math.ceil(shape[0] / (CHUNKS_PER_WORKER * workers))
    rows = min(rows, max(1, LARGEST_CHUNK**2 // shape[1]))
    rows = max(rows, SMALLEST_CHUNK**2 // shape[1], HALO_SHARE * halo, 1)
    return min(rows, shape[0])


def _bands_fit(image, halo: int, out) -> bool:
    """Whether full-width bands suit: a numpy input and out, no chunk side set,
    and a band of HALO_SHARE halos no larger than the largest square chunk."""
    if not isinstance(image, np.ndarray) or _stored_chunks(out):
        return False
    if dask.config.get("imgop.chunk-side", None):
        return False
    return HALO_SHARE * halo * image.shape[1] <= LARGEST_CHUNK**2


def _grain(size: int, *steps: int) -> int:
    """The smallest length that is a multiple of every step (a stored chunk's
    side), or of the first alone when that would be longer than LARGEST_CHUNK."""
    grain = 1
    for step in steps:
        joined = math.lcm(grain, int(step))
        if grain > 1 and joined > LARGEST_CHUNK:
            break
        grain = joined
    return min(grain, size) or 1


def _stored_chunks(array) -> Tuple[int, ...]:
    """The chunk shape of a zarr-like array (a tuple of ints), or () for others."""
    chunks = getattr(array, "chunks", None)
    if isinstance(chunks, tuple) and all(isinstance(c, int) for c in chunks):
        return chunks
    return ()


# A stored input (zarr, TIFF) or output is streamed in chunks of at most this
# side (unless the halo or the stored chunks need more), so that the memory
# in flight does not grow with the image.
STREAMED_CHUNK = 1024


def _picked_chunks(image, halo: int, out) -> Tuple[int, ...]:
    """Chunks for a numpy or zarr-like input: picked_chunk_side (at most
    STREAMED_CHUNK when the input or the output is stored), rounded to a
    multiple of the input's and the output's stored chunks."""
    side = picked_chunk_side(image.shape, halo)
    source, target = _stored_chunks(image), _stored_chunks(out)
    if (source or target) and not dask.config.get("imgop.chunk-side", None):
        side = min(side, max(STREAMED_CHUNK, HALO_SHARE * halo))
    chunks = []
    for axis in (0, 1):
        steps = [c[axis] for c in (source, target) if len(c) > axis]
        grain = _grain(image.shape[axis], *steps)
        chunks.append(max(grain, side // grain * grain))
    return tuple(chunks) + tuple(image.shape[2:])


def _check_real(image, tensor: bool) -> None:
    dtype = image.dtype if hasattr(image, "dtype") else np.asarray(image).dtype
    _arrays.require_real(dtype, "tensor" if tensor else "image")


def _check_shape(shape, tensor: bool) -> None:
    if len(shape) != (3 if tensor else 2) or (tensor and shape[2] != TENSOR_BANDS):
        expected = "(height, width, 3)" if tensor else "(height, width)"
        raise ValueError(f"expected an array of shape {expected}, got {tuple(shape)}")


def _as_image(image, tensor: bool, halo: int = 0, out=None) -> da.Array:
    """The input as a float32 dask array; numpy and zarr-like inputs get picked chunks."""
    _check_real(image, tensor)
    if isinstance(image, da.Array):
        x = image
    elif hasattr(image, "shape") and hasattr(image, "dtype") and len(image.shape) >= 2:
        chunks = _picked_chunks(image, halo, out)
        meta = np.empty((0,) * len(image.shape), image.dtype)
        x = da.from_array(image, chunks=chunks, name=False, meta=meta)
    else:
        x = da.asarray(image)
    if x.dtype != FLOAT:
        x = x.astype(FLOAT)
    _check_shape(x.shape, tensor)
    if tensor and len(x.chunks[2]) > 1:
        x = x.rechunk({2: -1})
    return x


class TiffTiles:
    """A TIFF image read region by region through tifffile's zarr store
    (``tifffile.imread(path, aszarr=True)``), never as a whole.

    Pass it to any function here in place of an array: chunks are picked as
    multiples of its tiles (or strips). It pickles as its path, so each worker
    process, and each thread, opens the file on its own. A region that cannot
    be read raises OSError naming the file and the first tile that failed.
    Tiles are decoded by tifffile: uncompressed or Deflate (LZW needs the
    imagecodecs package).

    Parameters
    ----------
    path : str or os.PathLike
        The TIFF file.
    series, level : int, default 0
        Which of the file's image series, and which of its pyramid levels.

    Examples
    --------
    >>> smooth = imgop.dask.gaussian_smoothing(imgop.dask.TiffTiles("big.tif"), 4.0)
    """

    def __init__(self, path, series: int = 0, level: int = 0):
        self.path, self.series, self.level = os.fspath(path), int(series), int(level)
        array = self._array()
        self.shape, self.dtype, self.chunks = array.shape, array.dtype, array.chunks
        self.ndim = len(self.shape)

    def __getstate__(self):
        return {"path": self.path, "series": self.series, "level": self.level}

    def __setstate__(self, state):
        self.__init__(state["path"], state["series"], state["level"])

    def __dask_tokenize__(self):
        return ("imgop.TiffTiles", self.path, os.stat(self.path).st_mtime_ns)

    def _array(self):
        import tifffile
        import zarr

        opened = _OPEN_TIFFS.__dict__.setdefault("arrays", {})
        changed = os.stat(self.path)  # a file written anew is opened anew
        key = (self.path, self.series, self.level, changed.st_mtime_ns, changed.st_size)
        if key not in opened:
            store = tifffile.imread(self.path, aszarr=True, series=self.series, level=self.level)
            opened[key] = zarr.open(store, mode="r")
        return opened[key]

    def __getitem__(self, index):
        try:
            return self._array()[index]
        except Exception as error:
            raise OSError(f"{self.path}: {self._failure(index, error)}") from None

    def _failure(self, index, error) -> str:
        """Which tile of the region `index` fails, and why."""
        array, region = self._array(), _region(index, self.shape)
        step = array.chunks
        starts = [range(r.start - r.start % s, r.stop, s) for r, s in zip(region, step)]
        for corner in itertools.product(*starts[:2]):
            tile = tuple(slice(c, min(c + s, n)) for c, s, n in zip(corner, step, self.shape))
            try:
                array[tile]
            except Exception as tile_error:
                (y, x) = tile[:2]
                return (
                    f"tile at rows {y.start}-{y.stop - 1}, columns {x.start}-{x.stop - 1} "
                    f"cannot be read: {_error_name(tile_error)}: {tile_error}"
                )
        return f"cannot be read: {_error_name(error)}: {error}"


def _error_name(error: Exception) -> str:
    kind = type(error)
    return kind.__name__ if kind.__module__ == "builtins" else f"{kind.__module__}.{kind.__name__}"


_OPEN_TIFFS = threading.local()


def _region(index, shape) -> Tuple[slice, ...]:
    """`index` (slices, as dask passes them) as slices with bounds, one per axis."""
    index = index if isinstance(index, tuple) else (index,)
    index = index + (slice(None),) * (len(shape) - len(index))
    return tuple(slice(*part.indices(n)[:2]) for part, n in zip(index, shape))


# ---------------------------------------------------------------------------
# Running one chunk


def _cropped(result: np.ndarray, location, counts, depth) -> np.ndarray:
    """The padded chunk's result without the halo dask added (none at image borders)."""
    index = []
    for axis, halo in enumerate(depth):
        start = halo if location[axis] > 0 else 0
        stop = result.shape[axis] - (halo if location[axis] < counts[axis] - 1 else 0)
        index.append(slice(start, stop))
    return result[tuple(index)]


def _call(operation: str, block: np.ndarray, params: Dict):
    """imgop.<operation> on one chunk, on one thread: the chunks run side by side."""
    with _bands.threads(1):
        return getattr(imgop, operation)(block, **params)


def _run_tile(block, *, operation, params, halo, block_info=None):
    result = _call(operation, block, params)
    info = block_info[0]
    return _cropped(result, info["chunk-location"], info["num-chunks"], halo)


def _run_whole(block, *, operation, params):
    return _call(operation, block, params)


def _output_layout(x: da.Array, tensor: bool, bands):
    """map_blocks chunks and axis changes of a result with `bands` bands (None: 2-D)."""
    plane = x.chunks[:2]
    if bands is None:
        return plane, ({"drop_axis": [2]} if tensor else {})
    return plane + ((bands,),), ({} if tensor else {"new_axis": [2]})


def _tiled(operation: str, image, params: Dict, *, tensor: bool = False, bands=None, out=None):
    """`imgop.<operation>(image, **params)` chunk by chunk, each chunk padded with
    the operation's halo (SUPPORTS), stored into `out` when given."""
    image = _apart_from(image, out)
    support = SUPPORTS[operation](**params)
    source, grid = _plain_source(image), None
    if source is not None and _read_in_windows(source, out):
        image, grid = source, image.chunks[:2]  # its chunks kept, read window by window
    if _read_in_windows(image, out):
        result = _tiled_windows(operation, image, support, params, tensor, bands, out, grid)
        if out is None:
            return result
        if _in_memory(image, out):
            return _on_band_threads(operation, image, params, result, out)
        return store(result, out)
    x = _as_image(image, tensor, max(support.halo), out)
    depth, plane = _chunk_plan(x.shape, x.chunks, support)
    x = x.rechunk(plane + x.chunks[2:])
    out_chunks, axes = _output_layout(x, tensor, bands)
    meta = np.empty((0,) * (2 if bands is None else 3), FLOAT)
    depth_map = {0: depth[0], 1: depth[1], **({2: 0} if tensor else {})}
    if depth == (0, 0):
        # Nothing to pad or cut: map_overlap hands this to map_blocks.
        function, kwargs = _run_whole, {}
    else:
        function, kwargs = _run_tile, {"halo": depth}
    result = da.map_overlap(
        function,
        x,
        depth=depth_map,
        boundary="none",
        trim=False,
        allow_rechunk=False,
        chunks=out_chunks,
        dtype=FLOAT,
        meta=meta,
        operation=operation,
        params=params,
        **axes,
        **kwargs,
    )
    return result if out is None else store(result, out)


def _read_in_windows(image, out) -> bool:
    """Whether each task reads its padded chunk from `image` itself: for stored
    (zarr-like) inputs, and for numpy inputs stored into `out` on threads."""
    if isinstance(image, da.Array) or not hasattr(image, "shape"):
        return False
    if _stored_chunks(image):
        return True
    return isinstance(image, np.ndarray) and out is not None and _scheduler(None)[0] == "local"


def _plain_source(x):
    """The array a dask array reads chunk by chunk and passes on unchanged (that
    of da.from_zarr or da.from_array), so that tasks can read their windows from
    it themselves instead of gathering neighbour chunks; None for any other."""
    if not isinstance(x, da.Array) or x.ndim not in (2, 3):
        return None
    layers = x.__dask_graph__().layers
    if len(layers) == 2:
        return _stored_source(x, layers)
    if len(layers) == 1:
        return _numpy_source(x, dict(layers[x.name]))
    return None


def _stored_source(x: da.Array, layers):
    """The zarr-like array of da.from_zarr (or da.from_array of a stored array)."""
    names = [name for name in layers if name != x.name]
    if len(names) != 1 or not names[0].startswith("original-") or x.name not in layers:
        return None
    originals = dict(layers[names[0]])
    source = originals.get(names[0]) if len(originals) == 1 else None
    if not _stored_chunks(source) or tuple(source.shape) != x.shape or source.dtype != x.dtype:
        return None
    tasks = dict(layers[x.name])
    for key, where in _locations(x):
        task = tasks.get((x.name,) + key)
        if not (isinstance(task, tuple) and len(task) >= 3 and task[1] == names[0]):
            return None
        if tuple(task[2]) != where:
            return None
    return source


def _numpy_source(x: da.Array, tasks):
    """The numpy array whose views are all the chunks of x, in their places."""
    first = tasks.get((x.name,) + (0,) * x.ndim)
    base = getattr(first, "base", None)
    if not isinstance(base, np.ndarray) or base.shape != x.shape or base.dtype != x.dtype:
        return None
    if not base.flags.c_contiguous:
        return None
    for key, where in _locations(x):
        chunk = tasks.get((x.name,) + key)
        if not isinstance(chunk, np.ndarray) or chunk.base is not base:
            return None
        start = base.ctypes.data + sum(s.start * step for s, step in zip(where, base.strides))
        if chunk.ctypes.data != start or chunk.shape != tuple(s.stop - s.start for s in where):
            return None
    return base


def _in_memory(image, out) -> bool:
    """Whether a numpy input goes into a numpy out on this process's threads that
    the whole-image call writes in place (contiguous planes)."""
    if not isinstance(image, np.ndarray) or not isinstance(out, np.ndarray):
        return False
    planes = out if out.ndim == 2 else np.moveaxis(out, -1, 0)
    return planes.flags.c_contiguous and out.dtype == FLOAT


def _on_band_threads(operation: str, image: np.ndarray, params: Dict, result: da.Array, out):
    """The whole-image call into `out` by bands of rows on the workers' threads
    (imgop._bands): the same bits as the chunks, without a copy of each chunk
    through dask."""
    _check_out(result, out)
    sync = dask.base.get_scheduler(collections=[result]) is dask.local.get_sync
    with _bands.threads(1 if sync else worker_count()):
        getattr(imgop, operation)(image, **params, out=out)
    return out


class _Source:
    """An input read window by window; tokenized by identity, so that dask never
    hashes its contents, and pickled as the array it holds (a zarr array or a
    TiffTiles pickles as its location)."""

    def __init__(self, array):
        self.array = array
        self.token = uuid.uuid4().hex

    def __dask_tokenize__(self):
        return self.token


def _run_window(*, source, operation, params, depth, block_info=None):
    """The result of one chunk from its padded window of the input."""
    (y0, y1), (x0, x1) = block_info[None]["array-location"][:2]
    h, w = source.array.shape[:2]
    top, left = max(0, y0 - depth[0]), max(0, x0 - depth[1])
    bottom, right = min(h, y1 + depth[0]), min(w, x1 + depth[1])
    window = np.asarray(source.array[top:bottom, left:right])
    if window.dtype != FLOAT:
        window = window.astype(FLOAT)
    result = _call(operation, window, params)
    return result[y0 - top : y1 - top, x0 - left : x1 - left]


def _tiled_windows(operation, image, support, params, tensor, bands, out, grid=None) -> da.Array:
    """`imgop.<operation>` chunk by chunk, each task reading its padded window:
    no task depends on another, so only the chunks in flight are held. grid:
    the (y, x) chunks to keep, else picked ones."""
    _check_real(image, tensor)
    shape = tuple(image.shape)
    _check_shape(shape, tensor)
    halo = max(support.halo)
    if grid is not None:
        picked = grid
    elif _bands_fit(image, halo, out):
        picked = (picked_band_rows(shape, halo), shape[1])
    else:
        picked = _picked_chunks(image, halo, out)
    grid = da.core.normalize_chunks(picked[:2], shape[:2])
    depth, plane = _chunk_plan(shape, grid, support)
    chunks = plane if bands is None else plane + ((bands,),)
    return da.map_blocks(
        _run_window,
        chunks=chunks,
        dtype=FLOAT,
        meta=np.empty((0,) * len(chunks), FLOAT),
        source=_Source(image),
        operation=operation,
        params=params,
        depth=depth,
    )


def _whole(operation: str, image, params: Dict, *, shape=None, dtype=FLOAT, out=None):
    """`imgop.<operation>` on one chunk holding the whole image, with a warning;
    stored into `out` when given."""
    x = _as_image(_apart_from(image, out), tensor=False)
    warnings.warn(
        f"imgop.dask.{operation} depends on the whole image: it runs as one task "
        f"on a single {x.shape[0]}x{x.shape[1]} chunk",
        WholeImageWarning,
        stacklevel=3,
    )
    x = x.rechunk(-1)
    h, w = shape if shape is not None else x.shape
    result = x.map_blocks(
        _run_whole,
        chunks=((h,), (w,)),
        dtype=dtype,
        meta=np.empty((0, 0), dtype),
        operation=operation,
        params=params,
    )
    return result if out is None else store(result, out)


# ---------------------------------------------------------------------------
# Writing results in place


class _Writer:
    """Writes result chunks into a target array; tokenized by identity, so that
    dask never hashes the target's contents."""

    def __init__(self, target):
        self.target = target
        self.token = uuid.uuid4().hex

    def __dask_tokenize__(self):
        return self.token

    def __setitem__(self, index, block):
        self.target[index] = block


class _MappedFileWriter(_Writer):
    """Writes into a numpy.memmap's file, opened again in the process that writes."""

    def __init__(self, target: np.memmap):
        super().__init__(None)
        self.filename, self.offset = target.filename, target.offset
        self.shape, self.dtype = target.shape, target.dtype

    def __setitem__(self, index, block):
        mapped = np.memmap(self.filename, self.dtype, "r+", self.offset, self.shape)
        mapped[index] = block
        mapped.flush()
        del mapped


def _shared_writer(out) -> Optional[_Writer]:
    """A writer that worker processes can use on their own: for a numpy.memmap
    mapping its whole file region, or a zarr array kept in files; None for memory
    only this process sees."""
    if isinstance(out, np.memmap):
        whole = isinstance(out.base, mmap.mmap) and out.flags.c_contiguous
        return _MappedFileWriter(out) if whole and out.filename else None
    if isinstance(out, np.ndarray):
        return None
    store_type = type(getattr(out, "store", None)).__name__
    if store_type in ("DirectoryStore", "NestedDirectoryStore", "FSStore", "N5Store"):
        return _Writer(out)
    return None


def _scheduler(result: da.Array):
    """('local', None) for threads or one thread in this process, ('cluster',
    client) for dask.distributed, ('processes', None) for other schedulers."""
    collections = None if result is None else [result]
    get = dask.base.get_scheduler(collections=collections) or dask.threaded.get
    if get in (dask.threaded.get, dask.local.get_sync):
        return "local", None
    client = getattr(get, "__self__", None)
    if client is not None and type(client).__name__ == "Client":
        return "cluster", client
    return "processes", None


def _apart_from(image, out):
    """The input, or a copy of it in memory when `out` is or overlaps it (the same array,
    a view sharing its memory, a memmap of the same file, the same zarr array), as the
    whole-image call does: every chunk is then computed from the input as it was."""
    if out is None or isinstance(image, da.Array) or not _overlaps(image, out):
        return image
    return np.array(image[...])


def _overlaps(image, out) -> bool:
    if image is out:
        return True
    if isinstance(image, np.ndarray) and isinstance(out, np.ndarray):
        if np.may_share_memory(image, out):
            return True
        files = [getattr(array, "filename", None) for array in (image, out)]
        return files[0] is not None and files[0] == files[1]
    if getattr(image, "store", None) is None or getattr(out, "store", None) is None:
        return False
    try:
        return bool(image == out)  # zarr: the same store and path
    except Exception:  # stores that cannot be compared are taken as distinct
        return False


def _check_out(result: da.Array, out) -> None:
    shape = tuple(getattr(out, "shape", ()))
    dtype = getattr(out, "dtype", None)
    if shape != result.shape or dtype is None or np.dtype(dtype) != result.dtype:
        raise ValueError(
            f"out must have shape {result.shape} and dtype {result.dtype}, "
            f"got {shape} and {dtype}"
        )
    if isinstance(out, np.ndarray) and not out.flags.writeable:
        raise ValueError("out is read-only")


def _grid_chunks(result: da.Array, out) -> Tuple[Tuple[int, ...], ...]:
    """The result's chunks where every edge falls on an edge of out's stored
    chunks (so that no stored chunk is written by two tasks), else the stored
    chunks themselves."""
    stored = _stored_chunks(out)
    if not stored:
        return result.chunks
    aligned = all(
        all(edge % step == 0 for edge in np.cumsum(chunks)[:-1])
        for chunks, step in zip(result.chunks, stored)
    )
    return result.chunks if aligned else stored


def _write_block(block, *, writer, block_info=None):
    location = block_info[0]["array-location"]
    writer[tuple(slice(start, stop) for start, stop in location)] = block
    return np.ones((1,) * block.ndim, np.int8)


def _counting(name: str, on_chunk: Optional[Callable[[], None]]):
    """A dask callback calling on_chunk for each finished task of the array `name`."""

    def posttask(key, result, dsk, state, worker_id):
        if on_chunk is not None and isinstance(key, tuple) and key[0] == name:
            on_chunk()

    return Callback(posttask=posttask)


def _locations(result: da.Array):
    """(index, slices) of every chunk of `result`."""
    edges = [np.cumsum((0,) + chunks) for chunks in result.chunks]
    for index in np.ndindex(*result.numblocks):
        yield index, tuple(slice(e[i], e[i + 1]) for e, i in zip(edges, index))


def _on_cluster(client, pieces, done: Callable) -> None:
    """Runs the delayed pieces on the cluster, calling done(number, value) as each finishes."""
    from distributed import as_completed

    futures = client.compute(pieces)
    numbers = {future.key: number for number, future in enumerate(futures)}
    try:
        for future in as_completed(futures):
            number = numbers[future.key]
            done(number, future.result())
            futures[number] = None  # lets the cluster forget the chunk
    finally:
        left = [future for future in futures if future is not None]
        if left:
            client.cancel(left)
            _wait_for_workers(client)


def _wait_for_workers(client, timeout: float = 120.0) -> None:
    """Waits until no worker executes a task (cancelled tasks run to their end),
    so that no chunk is written after a failure is raised."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        states = client.run(_busy_threads)
        if not any(states.values()):
            return
        time.sleep(0.05)


def _busy_threads(dask_worker) -> int:
    return dask_worker.state.executing_count


def store(result: da.Array, out, *, on_chunk: Optional[Callable[[], None]] = None):
    """Computes `result` chunk by chunk into `out` and returns `out`.

    Every chunk is written where it belongs as soon as it is computed; nothing holds
    the whole result. On threads the chunks go straight into `out`; worker processes
    (the process scheduler, dask.distributed) write into a memmap's file or a zarr
    array in files themselves, and send the chunks of an array held in this process's
    memory back to be copied in. A zarr array whose stored chunks cross the result's
    chunk edges gets the result rechunked to its own chunks.

    Parameters
    ----------
    result : dask.array.Array
        A lazy result, of any function here or any other dask computation.
    out : numpy.ndarray, numpy.memmap or zarr.Array
        Of the result's shape and dtype.
    on_chunk : callable, optional
        Called with no arguments once per chunk written (a progress bar's update).

    Returns
    -------
    out
        The array given, holding the result.

    Raises
    ------
    ValueError
        For an out of another shape or dtype, or a read-only one.

    Examples
    --------
    >>> tensor = imgop.dask.structure_tensor(image, 1.0, 4.0)
    >>> imgop.dask.store(tensor, np.empty(tensor.shape, tensor.dtype))
    """
    _check_out(result, out)
    result = result.rechunk(_grid_chunks(result, out))
    kind, client = _scheduler(result)
    writer = _Writer(out) if kind == "local" else _shared_writer(out)
    if writer is None:
        _copy_back(result, out, kind, client, on_chunk)
        return out
    marks = result.map_blocks(
        _write_block,
        writer=writer,
        dtype=np.int8,
        chunks=tuple((1,) * n for n in result.numblocks),
        meta=np.empty((0,) * result.ndim, np.int8),
    )
    if kind == "cluster":
        pieces = marks.to_delayed().ravel().tolist()
        _on_cluster(client, pieces, lambda number, value: on_chunk and on_chunk())
    else:
        with _counting(marks.name, on_chunk):
            _compute_all(marks, kind)
    return out


def _compute_all(marks: da.Array, kind: str) -> None:
    """Computes `marks`; on threads with a pool of our own, which is drained before
    this returns, so that no chunk is written after a failure is raised."""
    if kind != "local" or dask.base.get_scheduler(collections=[marks]) is dask.local.get_sync:
        marks.compute()  # the process pool is shut down, waiting, by dask itself
        return
    pool = cf.ThreadPoolExecutor(worker_count(), thread_name_prefix="imgop-store")
    try:
        marks.compute(scheduler=pool)
    finally:
        pool.shutdown(wait=True, cancel_futures=True)


def _copy_back(result: da.Array, out, kind: str, client, on_chunk) -> None:
    """Computes the chunks elsewhere and copies each into `out` here."""
    places = [where for _, where in _locations(result)]
    pieces = result.to_delayed().ravel().tolist()

    def done(number, value):
        out[places[number]] = value
        if on_chunk is not None:
            on_chunk()

    if kind == "cluster":
        _on_cluster(client, pieces, done)
        return
    batch = 2 * worker_count()
    for first in range(0, len(pieces), batch):
        values = dask.compute(*pieces[first : first + batch])
        for number, value in enumerate(values, first):
            done(number, value)


# ---------------------------------------------------------------------------
# Gaussian family, convolution, sharpening


def _gaussian(operation: str, image, scale: float, order: int, out, bands=None):
    return _tiled(operation, image, {"scale": scale}, bands=bands, out=out)


def gaussian_smoothing(image, scale: float, *, out=None):
    """Tiled imgop.gaussian_smoothing; halo: the smoothing radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.gaussian_smoothing.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.gaussian_smoothing;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.gaussian_smoothing raises for them.

    See Also
    --------
    imgop.gaussian_smoothing

    Examples
    --------
    >>> result = imgop.dask.gaussian_smoothing(image, 2.0).compute()
    """
    return _gaussian("gaussian_smoothing", image, scale, 0, out)


def gaussian_gradient(image, scale: float, *, out=None):
    """Tiled imgop.gaussian_gradient, (h, w, 2); halo: the first-derivative radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.gaussian_gradient.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.gaussian_gradient;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.gaussian_gradient raises for them.

    See Also
    --------
    imgop.gaussian_gradient

    Examples
    --------
    >>> result = imgop.dask.gaussian_gradient(image, 1.5).compute()
    """
    return _gaussian("gaussian_gradient", image, scale, 1, out, bands=2)


def gaussian_gradient_magnitude(image, scale: float, *, out=None):
    """Tiled imgop.gaussian_gradient_magnitude; halo: the first-derivative radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.gaussian_gradient_magnitude.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.gaussian_gradient_magnitude; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.gaussian_gradient_magnitude raises for them.

    See Also
    --------
    imgop.gaussian_gradient_magnitude

    Examples
    --------
    >>> result = imgop.dask.gaussian_gradient_magnitude(image, 1.0).compute()
    """
    return _gaussian("gaussian_gradient_magnitude", image, scale, 1, out)


def laplacian_of_gaussian(image, scale: float, *, out=None):
    """Tiled imgop.laplacian_of_gaussian; halo: the second-derivative radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.laplacian_of_gaussian.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.laplacian_of_gaussian; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.laplacian_of_gaussian raises for them.

    See Also
    --------
    imgop.laplacian_of_gaussian

    Examples
    --------
    >>> result = imgop.dask.laplacian_of_gaussian(image, 2.0).compute()
    """
    return _gaussian("laplacian_of_gaussian", image, scale, 2, out)


def hessian_matrix_of_gaussian(image, scale: float, *, out=None):
    """Tiled imgop.hessian_matrix_of_gaussian, (h, w, 3); halo: the second-derivative radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.hessian_matrix_of_gaussian.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.hessian_matrix_of_gaussian; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.hessian_matrix_of_gaussian raises for them.

    See Also
    --------
    imgop.hessian_matrix_of_gaussian

    Examples
    --------
    >>> result = imgop.dask.hessian_matrix_of_gaussian(image, 2.0).compute()
    """
    return _gaussian("hessian_matrix_of_gaussian", image, scale, 2, out, bands=TENSOR_BANDS)


def gaussian_sharpening(image, factor: float, scale: float, *, out=None):
    """Tiled imgop.gaussian_sharpening; halo: the smoothing radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    factor : float
        As in imgop.gaussian_sharpening.
    scale : float
        As in imgop.gaussian_sharpening.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.gaussian_sharpening; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.gaussian_sharpening raises for them.

    See Also
    --------
    imgop.gaussian_sharpening

    Examples
    --------
    >>> result = imgop.dask.gaussian_sharpening(image, 0.8, 1.5).compute()
    """
    return _tiled("gaussian_sharpening", image, {"factor": factor, "scale": scale}, out=out)


def simple_sharpening(image, factor: float, *, out=None):
    """Tiled imgop.simple_sharpening; halo 1 (a 3x3 kernel).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    factor : float
        As in imgop.simple_sharpening.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.simple_sharpening;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.simple_sharpening raises for them.

    See Also
    --------
    imgop.simple_sharpening

    Examples
    --------
    >>> result = imgop.dask.simple_sharpening(image, 1.0).compute()
    """
    return _tiled("simple_sharpening", image, {"factor": factor}, out=out)


def convolve(image, kernel, *, out=None):
    """Tiled imgop.convolve; halo: half the kernel's height and width.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    kernel : array_like
        As in imgop.convolve.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.convolve; out
        itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.convolve raises for them.

    See Also
    --------
    imgop.convolve

    Examples
    --------
    >>> result = imgop.dask.convolve(image, [[0, -1, 0], [-1, 5, -1], [0, -1, 0]]).compute()
    """
    taps = np.asarray(kernel)
    if taps.ndim != 2:
        raise ValueError(f"kernel must be 2-D, got shape {taps.shape}")
    return _tiled("convolve", image, {"kernel": taps}, out=out)


def separable_convolve(image, kernel_x, kernel_y, *, out=None):
    """Tiled imgop.separable_convolve; halo: half of each kernel's length.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    kernel_x : array_like
        As in imgop.separable_convolve.
    kernel_y : array_like
        As in imgop.separable_convolve.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.separable_convolve;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.separable_convolve raises for them.

    See Also
    --------
    imgop.separable_convolve

    Examples
    --------
    >>> result = imgop.dask.separable_convolve(image, [1/3] * 3, [1/3] * 3).compute()
    """
    params = {"kernel_x": np.asarray(kernel_x), "kernel_y": np.asarray(kernel_y)}
    return _tiled("separable_convolve", image, params, out=out)


# ---------------------------------------------------------------------------
# Tensors


def structure_tensor(image, inner_scale: float, outer_scale: float, *, out=None):
    """Tiled imgop.structure_tensor, (h, w, 3).

    Halo: the gradient's radius at inner_scale plus the smoothing radius at outer_scale (the
    products of the gradient are smoothed again).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    inner_scale : float
        As in imgop.structure_tensor.
    outer_scale : float
        As in imgop.structure_tensor.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.structure_tensor;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.structure_tensor raises for them.

    See Also
    --------
    imgop.structure_tensor

    Examples
    --------
    >>> result = imgop.dask.structure_tensor(image, 1.0, 3.0).compute()
    """
    params = {"inner_scale": inner_scale, "outer_scale": outer_scale}
    return _tiled("structure_tensor", image, params, bands=3, out=out)


def boundary_tensor(image, scale: float, *, out=None):
    """Tiled imgop.boundary_tensor, (h, w, 3); halo: the polar filters' radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.boundary_tensor.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.boundary_tensor;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.boundary_tensor raises for them.

    See Also
    --------
    imgop.boundary_tensor

    Examples
    --------
    >>> result = imgop.dask.boundary_tensor(image, 2.0).compute()
    """
    return _tiled("boundary_tensor", image, {"scale": scale}, bands=3, out=out)


def boundary_tensor1(image, scale: float, *, out=None):
    """Tiled imgop.boundary_tensor1, (h, w, 3); halo: the polar filters' radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.boundary_tensor1.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.boundary_tensor1;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.boundary_tensor1 raises for them.

    See Also
    --------
    imgop.boundary_tensor1

    Examples
    --------
    >>> result = imgop.dask.boundary_tensor1(image, 2.0).compute()
    """
    return _tiled("boundary_tensor1", image, {"scale": scale}, bands=3, out=out)


def gradient_energy_tensor(image, derivative_kernel, smoothing_kernel, *, out=None):
    """Tiled imgop.gradient_energy_tensor, (h, w, 3).

    The tensor is built from third derivatives, each a chain of three separable passes, so
    the halo is three times the larger kernel radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    derivative_kernel : array_like
        As in imgop.gradient_energy_tensor.
    smoothing_kernel : array_like
        As in imgop.gradient_energy_tensor.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.gradient_energy_tensor; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.gradient_energy_tensor raises for them.

    See Also
    --------
    imgop.gradient_energy_tensor

    Examples
    --------
    >>> tensor = imgop.dask.gradient_energy_tensor(image, [0.5, 0, -0.5], [0.25, 0.5, 0.25])
    >>> result = tensor.compute()
    """
    params = {
        "derivative_kernel": np.asarray(derivative_kernel),
        "smoothing_kernel": np.asarray(smoothing_kernel),
    }
    return _tiled("gradient_energy_tensor", image, params, bands=3, out=out)


def tensor_eigen_representation(tensor, *, out=None):
    """imgop.tensor_eigen_representation per chunk (per pixel, no halo).

    Parameters
    ----------
    tensor : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w, 3) tensor field, any real dtype; a dask array keeps its chunks, the
        others get picked ones.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.tensor_eigen_representation; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.tensor_eigen_representation raises for them.

    See Also
    --------
    imgop.tensor_eigen_representation

    Examples
    --------
    >>> result = imgop.dask.tensor_eigen_representation(t).compute()
    """
    return _tiled("tensor_eigen_representation", tensor, {}, tensor=True, bands=3, out=out)


def tensor_trace(tensor, *, out=None):
    """imgop.tensor_trace per chunk (per pixel, no halo), (h, w).

    Parameters
    ----------
    tensor : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w, 3) tensor field, any real dtype; a dask array keeps its chunks, the
        others get picked ones.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.tensor_trace; out
        itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.tensor_trace raises for them.

    See Also
    --------
    imgop.tensor_trace

    Examples
    --------
    >>> result = imgop.dask.tensor_trace(imgop.structure_tensor(image, 1.0, 2.0)).compute()
    """
    return _tiled("tensor_trace", tensor, {}, tensor=True, out=out)


def tensor_to_edge_corner(tensor, *, out=None):
    """imgop.tensor_to_edge_corner per chunk (per pixel, no halo).

    Parameters
    ----------
    tensor : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w, 3) tensor field, any real dtype; a dask array keeps its chunks, the
        others get picked ones.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.tensor_to_edge_corner; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.tensor_to_edge_corner raises for them.

    See Also
    --------
    imgop.tensor_to_edge_corner

    Examples
    --------
    >>> result = imgop.dask.tensor_to_edge_corner(imgop.boundary_tensor(image, 2.0)).compute()
    """
    return _tiled("tensor_to_edge_corner", tensor, {}, tensor=True, bands=3, out=out)


def hourglass_filter(tensor, sigma: float, rho: float, *, out=None):
    """Tiled imgop.hourglass_filter, (h, w, 3); halo: the window radius floor(3 sigma + 0.5).

    The library refuses a result that overflows to inf or NaN from finite input; tiled, that
    check sees the padded chunk rather than the whole image.

    Parameters
    ----------
    tensor : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w, 3) tensor field, any real dtype; a dask array keeps its chunks, the
        others get picked ones.
    sigma : float
        As in imgop.hourglass_filter.
    rho : float
        As in imgop.hourglass_filter.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.hourglass_filter;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.hourglass_filter raises for them.

    See Also
    --------
    imgop.hourglass_filter

    Examples
    --------
    >>> tensor = imgop.structure_tensor(image, 1.0, 0.0)
    >>> result = imgop.dask.hourglass_filter(tensor, 2.0, 0.4).compute()
    """
    params = {"sigma": sigma, "rho": rho}
    return _tiled("hourglass_filter", tensor, params, tensor=True, bands=3, out=out)


# ---------------------------------------------------------------------------
# Morphology and geometry


def disc_erosion(image, radius: int, *, out=None):
    """Tiled imgop.disc_erosion; halo: the disc's radius.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    radius : int
        As in imgop.disc_erosion.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.disc_erosion; out
        itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.disc_erosion raises for them.

    See Also
    --------
    imgop.disc_erosion

    Examples
    --------
    >>> result = imgop.dask.disc_erosion(image, 2).compute()
    """
    return _tiled("disc_erosion", image, {"radius": radius}, out=out)


def disc_dilation(image, radius: int, *, out=None):
    """Tiled imgop.disc_dilation; halo: the disc's radius.

    A disc that can hold 2^24 pixels or more (radius 2048 and above) runs on one chunk with
    a WholeImageWarning.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    radius : int
        As in imgop.disc_dilation.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.disc_dilation; out
        itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.disc_dilation raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.disc_dilation

    Examples
    --------
    >>> result = imgop.dask.disc_dilation(image, 2).compute()
    """
    if _halos.dilation(radius, *np.shape(image)[:2]) is None:
        return _whole("disc_dilation", image, {"radius": radius}, out=out)
    return _tiled("disc_dilation", image, {"radius": radius}, out=out)


def _reflected_axes(mode) -> Tuple[bool, bool]:
    """Which axes (y, x) imgop.reflect turns over in `mode`: its codes are bit flags,
    1 upside down (rows), 2 left-right (columns)."""
    code = _arrays.choice(geometry.REFLECTIONS, mode, "mode")
    return bool(code & 1), bool(code & 2)


def reflect(image, mode, *, out=None):
    """imgop.reflect per chunk, the chunks in reversed order along each reflected axis.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    mode : array_like
        As in imgop.reflect.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.reflect; out itself
        when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.reflect raises for them.

    See Also
    --------
    imgop.reflect

    Examples
    --------
    >>> result = imgop.dask.reflect(image, "left-right").compute()
    """
    x = _as_image(_apart_from(image, out), tensor=False)
    mode = geometry.reflection_mode(mode)
    flip_y, flip_x = _reflected_axes(mode)
    blocks = x.map_blocks(_run_whole, dtype=FLOAT, operation="reflect", params={"mode": mode})
    rows = range(blocks.numblocks[0])
    columns = range(blocks.numblocks[1])
    rows = reversed(rows) if flip_y else rows
    columns = list(reversed(columns) if flip_x else columns)
    result = da.block([[blocks.blocks[i, j] for j in columns] for i in rows])
    return result if out is None else store(result, out)


# ---------------------------------------------------------------------------
# Whole-image operations (one chunk, with a WholeImageWarning)


def nonlinear_diffusion(image, edge_threshold: float, scale: float, *, out=None):
    """imgop.nonlinear_diffusion on one chunk (its implicit scheme couples whole lines).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    edge_threshold : float
        As in imgop.nonlinear_diffusion.
    scale : float
        As in imgop.nonlinear_diffusion.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.nonlinear_diffusion; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.nonlinear_diffusion raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.nonlinear_diffusion

    Examples
    --------
    >>> result = imgop.dask.nonlinear_diffusion(image, 10.0, 3.0).compute()
    """
    params = {"edge_threshold": edge_threshold, "scale": scale}
    return _whole("nonlinear_diffusion", image, params, out=out)


def distance_transform(image, background: float = 0.0, norm: str = "l2", *, out=None):
    """imgop.distance_transform on one chunk (the nearest background pixel may be anywhere).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    background : float, default 0.0
        As in imgop.distance_transform.
    norm : str, default 'l2'
        As in imgop.distance_transform.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.distance_transform;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.distance_transform raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.distance_transform

    Examples
    --------
    >>> result = imgop.dask.distance_transform(mask, norm="l1").compute()
    """
    return _whole("distance_transform", image, {"background": background, "norm": norm}, out=out)


def fourier_transform(image, *, out=None):
    """imgop.fourier_transform on one chunk, complex64.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The complex64 result, lazy, the bands on the last axis as in
        imgop.fourier_transform; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.fourier_transform raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.fourier_transform

    Examples
    --------
    >>> result = imgop.dask.fourier_transform(image).compute()
    """
    return _whole("fourier_transform", image, {}, dtype=np.complex64, out=out)


def canny_edge_image(image, scale: float, threshold: float, edge_marker: float = 1.0, *, out=None):
    """imgop.canny_edge_image on one chunk.

    The edge map is local, but the library rounds sub-pixel edgel positions held in float32
    image coordinates: a position near half a pixel can round differently in a chunk's
    smaller coordinates.

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.canny_edge_image.
    threshold : float
        As in imgop.canny_edge_image.
    edge_marker : float, default 1.0
        As in imgop.canny_edge_image.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.canny_edge_image;
        out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.canny_edge_image raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.canny_edge_image

    Examples
    --------
    >>> result = imgop.dask.canny_edge_image(image, 1.5, 10.0).compute()
    """
    params = {"scale": scale, "threshold": threshold, "edge_marker": edge_marker}
    return _whole("canny_edge_image", image, params, out=out)


def difference_of_exponential_edge_image(
    image, scale: float, threshold: float, edge_marker: float = 1.0, *, out=None
):
    """imgop.difference_of_exponential_edge_image on one chunk (recursive smoothing).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    scale : float
        As in imgop.difference_of_exponential_edge_image.
    threshold : float
        As in imgop.difference_of_exponential_edge_image.
    edge_marker : float, default 1.0
        As in imgop.difference_of_exponential_edge_image.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in
        imgop.difference_of_exponential_edge_image; out itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever
        imgop.difference_of_exponential_edge_image raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.difference_of_exponential_edge_image

    Examples
    --------
    >>> result = imgop.dask.difference_of_exponential_edge_image(image, 1.5, 5.0).compute()
    """
    params = {"scale": scale, "threshold": threshold, "edge_marker": edge_marker}
    return _whole("difference_of_exponential_edge_image", image, params, out=out)


def resize(image, shape, order: geometry.Order = 3, *, out=None, **renamed):
    """imgop.resize on one chunk (spline prefiltering runs along whole lines).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    shape : array_like
        As in imgop.resize.
    order : int or str, default 3
        As in imgop.resize.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.resize; out itself
        when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.resize raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.resize

    Examples
    --------
    >>> result = imgop.dask.resize(image, factor=0.5, order="linear").compute()
    """
    order = geometry.renamed_keyword("resize", renamed, "method", "order", order, 3)
    h, w = (int(n) for n in shape)
    return _whole("resize", image, {"shape": (h, w), "order": order}, shape=(h, w), out=out)


def rotate(image, angle: float, order: geometry.Order = 3, background: float = 0.0, *, out=None):
    """imgop.rotate on one chunk (source positions are accumulated along rows).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    angle : float
        As in imgop.rotate.
    order : int or str, default 3
        As in imgop.rotate.
    background : float, default 0.0
        As in imgop.rotate.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.rotate; out itself
        when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.rotate raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.rotate

    Examples
    --------
    >>> result = imgop.dask.rotate(image, 30.0).compute()
    """
    params = {"angle": angle, "order": order, "background": background}
    return _whole("rotate", image, params, out=out)


def affine_warp(image, matrix, order: geometry.Order = 3, background: float = 0.0, *, out=None):
    """imgop.affine_warp on one chunk (source positions come from image coordinates).

    Parameters
    ----------
    image : dask.array.Array, numpy.ndarray, zarr.Array or TiffTiles
        The (h, w) image, any real dtype; a dask array keeps its chunks, the others get
        picked ones.
    matrix : array_like
        As in imgop.affine_warp.
    order : int or str, default 3
        As in imgop.affine_warp.
    background : float, default 0.0
        As in imgop.affine_warp.
    out : numpy.ndarray, numpy.memmap or zarr.Array, optional
        Of the result's shape and dtype: the result is stored into it chunk by chunk (see
        store) and it is returned.

    Returns
    -------
    dask.array.Array or out
        The float32 result, lazy, the bands on the last axis as in imgop.affine_warp; out
        itself when given.

    Raises
    ------
    TypeError
        For a complex input.
    ValueError
        For an out of another shape or dtype.
    Exception
        When the chunks are computed, whatever imgop.affine_warp raises for them.

    Warns
    -----
    WholeImageWarning
        When the operation runs on one chunk holding the whole image.

    See Also
    --------
    imgop.affine_warp

    Examples
    --------
    >>> result = imgop.dask.affine_warp(image, [[1, 0, -5], [0, 1, 2], [0, 0, 1]]).compute()
    """
    params = {
        "matrix": np.asarray(matrix, dtype=np.float64),
        "order": order,
        "background": background,
    }
    return _whole("affine_warp", image, params, out=out)


# ---------------------------------------------------------------------------
# Labelling


# The library's float32 labels are whole numbers exactly below 2^24 regions.
EXACT_CHUNK_LABELS = 2**24


def _labelled_chunk(block: np.ndarray) -> np.ndarray:
    return _call("label_image", block, {}).labels


def _chunk_summary(block, y0: int, x0: int, width: int, kept=None) -> _labels.ChunkLabels:
    """The chunk's summary; kept: an array its labels are also written into, at
    the chunk's place."""
    labels = _labelled_chunk(block)
    if kept is not None:
        kept[y0 : y0 + block.shape[0], x0 : x0 + block.shape[1]] = labels
    return _labels.summary(block, labels, y0, x0, width)


def _relabel_chunk(block: np.ndarray, table: np.ndarray) -> np.ndarray:
    return _labels.relabelled(_labelled_chunk(block), table)


def _relabel_kept(kept: _Writer, where, table: np.ndarray) -> None:
    kept[where] = _labels.relabelled(kept.target[where], table)


def label_image(image, background: Optional[float] = None, *, out=None) -> imgop.Regions:
    """Tiled imgop.label_image: the same labels, bit for bit, and the same count,
    on any chunking.

    Every chunk is labelled on its own; labels of equal pixels touching across
    a chunk border (eight neighbours) are joined and every region is numbered
    by its first pixel in the image's raster order, as the whole-image call
    numbers them. Into a numpy `out` on threads each chunk is labelled once,
    its labels kept in `out` and renumbered there; elsewhere the chunks are
    labelled twice (once to find the regions crossing borders, once to write
    the labels), so nothing holds the whole image. The count is computed at
    once. Returns Regions(labels, count): labels is `out` when given, else a
    lazy dask array of float32 labels.
    """
    _check_real(image, False)
    x = _as_image(_apart_from(image, out), tensor=False, out=out)
    if max(x.chunks[0]) * max(x.chunks[1]) >= EXACT_CHUNK_LABELS:
        x = x.rechunk(LARGEST_CHUNK)
    kept = None
    if isinstance(out, np.ndarray) and _scheduler(x)[0] == "local":
        _check_out(x, out)
        kept = _Writer(out)
    blocks = x.to_delayed()
    rows, columns = blocks.shape
    places = dict(_locations(x))
    summaries = dask.compute(
        *[
            dask.delayed(_chunk_summary)(
                blocks[i, j], places[i, j][0].start, places[i, j][1].start, x.shape[1], kept
            )
            for i in range(rows)
            for j in range(columns)
        ]
    )
    offsets = _labels.offsets_of([len(s.keys) for s in summaries])
    grid = [list(summaries[i * columns : (i + 1) * columns]) for i in range(rows)]
    keys = np.concatenate([s.keys for s in summaries])
    values = np.concatenate([s.values for s in summaries])
    final, count = _labels.numbering(keys, values, _labels.border_pairs(grid, offsets), background)

    def table(i, j):
        return _labels.chunk_table(final, offsets[i * columns + j], len(grid[i][j].keys))

    if kept is not None:
        dask.compute(
            *[
                dask.delayed(_relabel_kept)(kept, places[i, j], table(i, j))
                for i in range(rows)
                for j in range(columns)
            ]
        )
        return imgop.Regions(out, count)
    pieces = [
        [
            da.from_delayed(
                dask.delayed(_relabel_chunk)(blocks[i, j], table(i, j)),
                shape=(x.chunks[0][i], x.chunks[1][j]),
                dtype=FLOAT,
                meta=np.empty((0, 0), FLOAT),
            )
            for j in range(columns)
        ]
        for i in range(rows)
    ]
    labels = da.block(pieces)
    return imgop.Regions(labels if out is None else store(labels, out), count)
