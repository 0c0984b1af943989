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

Not offered: ``label_image``, ``watersheds`` (global, and they return a region
count), ``region_image_to_crack_edge_image``, and the file functions.

Inputs are dask arrays (a numpy array gets dask's automatic chunks, about
128 MiB each, which leaves few chunks for threads: give ``da.from_array`` a
chunk size, 1024 x 1024 runs well) of any real dtype, converted to float32
as the whole-image call converts them.

Any dask scheduler works: the library releases the GIL during a call, so the
threaded scheduler scales, and a worker process loads the library once, on its
first chunk.
"""

from __future__ import annotations

import math
import warnings
from typing import Dict, Sequence, Tuple

import dask.array as da
import numpy as np

import imgop
from imgop import _arrays, _limits, geometry

__all__ = [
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
    "hessian_matrix_of_gaussian",
    "hourglass_filter",
    "laplacian_of_gaussian",
    "nonlinear_diffusion",
    "reflect",
    "resize",
    "rotate",
    "separable_convolve",
    "simple_sharpening",
    "structure_tensor",
    "tensor_eigen_representation",
    "tensor_to_edge_corner",
    "tensor_trace",
]

FLOAT = np.float32
TENSOR_BANDS = 3


class WholeImageWarning(UserWarning):
    """An operation that depends on the whole image runs as one task on one chunk."""


# ---------------------------------------------------------------------------
# Kernel supports


def host_kernel_radius(length: int) -> int:
    """Radius of a kernel the library builds from `length` host taps (length // 2)."""
    return max(0, int(length) // 2)


def hourglass_radius(sigma: float) -> int:
    """Radius of VIGRA's hourglass window: floor(3 sigma + 0.5), no minimum."""
    if _limits.scale_problem("sigma", sigma):
        return 0
    return int(math.floor(3.0 * _limits.as_float32(sigma) + 0.5))


def _gaussian_support(scale: float, order: int) -> Tuple[int, int]:
    """(radius, taps) of the Gaussian kernel of `order`; (0, 1) for a scale the library refuses."""
    if _limits.scale_problem("scale", scale, allow_zero=order == 0):
        return 0, 1
    return _limits.gaussian_radius(scale, order), _limits.gaussian_taps(scale, order)


def _polar_support(scale: float) -> Tuple[int, int]:
    if _limits.scale_problem("scale", scale):
        return 0, 1
    return _limits.polar_radius(scale), _limits.polar_taps(scale)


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


def _as_image(image, tensor: bool) -> da.Array:
    dtype = image.dtype if hasattr(image, "dtype") else np.asarray(image).dtype
    if dtype.kind not in "biuf":  # as the whole-image functions refuse them
        raise TypeError(f"{'tensor' if tensor else 'image'} must hold real numbers, not {dtype}")
    x = da.asarray(image)
    if x.dtype != FLOAT:
        x = x.astype(FLOAT)
    expected = 3 if tensor else 2
    if x.ndim != expected or (tensor and x.shape[2] != TENSOR_BANDS):
        shape = "(height, width, 3)" if tensor else "(height, width)"
        raise ValueError(f"expected an array of shape {shape}, got {x.shape}")
    if tensor and len(x.chunks[2]) > 1:
        x = x.rechunk({2: -1})
    return x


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


def _run_tile(block, *, operation, params, halo, block_info=None):
    result = getattr(imgop, operation)(block, **params)
    info = block_info[0]
    return _cropped(result, info["chunk-location"], info["num-chunks"], halo)


def _run_whole(block, *, operation, params):
    return getattr(imgop, operation)(block, **params)


def _output_layout(x: da.Array, tensor: bool, bands):
    """map_blocks chunks and axis changes of a result with `bands` bands (None: 2-D)."""
    plane = x.chunks[:2]
    if bands is None:
        return plane, ({"drop_axis": [2]} if tensor else {})
    return plane + ((bands,),), ({} if tensor else {"new_axis": [2]})


def _tiled(
    operation: str,
    image,
    halo: Tuple[int, int],
    taps: Tuple[int, int],
    params: Dict,
    *,
    tensor: bool = False,
    bands=None,
) -> da.Array:
    """`imgop.<operation>(image, **params)` chunk by chunk with a (y, x) halo.

    taps: the longest kernel the library applies along y and x, which must fit
    every padded chunk.
    """
    x = _as_image(image, tensor)
    plans = [_axis_plan(x.shape[a], halo[a], taps[a]) for a in (0, 1)]
    depth = tuple(plan[0] for plan in plans)
    chunks = tuple(merged_chunks(x.chunks[a], plans[a][1]) for a in (0, 1)) + x.chunks[2:]
    x = x.rechunk(chunks)
    out_chunks, axes = _output_layout(x, tensor, bands)
    meta = np.empty((0,) * (2 if bands is None else 3), FLOAT)
    depth_map = {0: depth[0], 1: depth[1], **({2: 0} if tensor else {})}
    if depth == (0, 0):
        # Nothing to pad or cut: map_overlap hands this to map_blocks.
        function, kwargs = _run_whole, {}
    else:
        function, kwargs = _run_tile, {"halo": depth}
    return da.map_overlap(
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


def _whole(operation: str, image, params: Dict, *, shape=None, dtype=FLOAT) -> da.Array:
    """`imgop.<operation>` on one chunk holding the whole image, with a warning."""
    x = _as_image(image, tensor=False)
    warnings.warn(
        f"imgop.dask.{operation} depends on the whole image: it runs as one task "
        f"on a single {x.shape[0]}x{x.shape[1]} chunk",
        WholeImageWarning,
        stacklevel=3,
    )
    x = x.rechunk(-1)
    h, w = shape if shape is not None else x.shape
    return x.map_blocks(
        _run_whole,
        chunks=((h,), (w,)),
        dtype=dtype,
        meta=np.empty((0, 0), dtype),
        operation=operation,
        params=params,
    )


# ---------------------------------------------------------------------------
# Gaussian family, convolution, sharpening


def _gaussian(operation: str, image, scale: float, order: int, bands=None) -> da.Array:
    radius, taps = _gaussian_support(scale, order)
    return _tiled(operation, image, (radius, radius), (taps, taps), {"scale": scale}, bands=bands)


def gaussian_smoothing(image, scale: float) -> da.Array:
    """Tiled imgop.gaussian_smoothing; halo: the smoothing radius."""
    return _gaussian("gaussian_smoothing", image, scale, 0)


def gaussian_gradient(image, scale: float) -> da.Array:
    """Tiled imgop.gaussian_gradient, (h, w, 2); halo: the first-derivative radius."""
    return _gaussian("gaussian_gradient", image, scale, 1, bands=2)


def gaussian_gradient_magnitude(image, scale: float) -> da.Array:
    """Tiled imgop.gaussian_gradient_magnitude; halo: the first-derivative radius."""
    return _gaussian("gaussian_gradient_magnitude", image, scale, 1)


def laplacian_of_gaussian(image, scale: float) -> da.Array:
    """Tiled imgop.laplacian_of_gaussian; halo: the second-derivative radius."""
    return _gaussian("laplacian_of_gaussian", image, scale, 2)


def hessian_matrix_of_gaussian(image, scale: float) -> da.Array:
    """Tiled imgop.hessian_matrix_of_gaussian, (h, w, 3); halo: the second-derivative radius."""
    return _gaussian("hessian_matrix_of_gaussian", image, scale, 2, bands=TENSOR_BANDS)


def gaussian_sharpening(image, factor: float, scale: float) -> da.Array:
    """Tiled imgop.gaussian_sharpening; halo: the smoothing radius."""
    radius, taps = _gaussian_support(scale, 0)
    params = {"factor": factor, "scale": scale}
    return _tiled("gaussian_sharpening", image, (radius, radius), (taps, taps), params)


def simple_sharpening(image, factor: float) -> da.Array:
    """Tiled imgop.simple_sharpening; halo 1 (a 3x3 kernel)."""
    return _tiled("simple_sharpening", image, (1, 1), (3, 3), {"factor": factor})


def convolve(image, kernel) -> da.Array:
    """Tiled imgop.convolve; halo: half the kernel's height and width."""
    taps = np.asarray(kernel)
    if taps.ndim != 2:
        raise ValueError(f"kernel must be 2-D, got shape {taps.shape}")
    ky, kx = taps.shape
    halo = (host_kernel_radius(ky), host_kernel_radius(kx))
    return _tiled("convolve", image, halo, (ky, kx), {"kernel": taps})


def separable_convolve(image, kernel_x, kernel_y) -> da.Array:
    """Tiled imgop.separable_convolve; halo: half of each kernel's length."""
    kx, ky = np.asarray(kernel_x), np.asarray(kernel_y)
    halo = (host_kernel_radius(ky.size), host_kernel_radius(kx.size))
    params = {"kernel_x": kx, "kernel_y": ky}
    return _tiled("separable_convolve", image, halo, (ky.size, kx.size), params)


# ---------------------------------------------------------------------------
# Tensors


def structure_tensor(image, inner_scale: float, outer_scale: float) -> da.Array:
    """Tiled imgop.structure_tensor, (h, w, 3).

    Halo: the gradient's radius at inner_scale plus the smoothing radius at
    outer_scale (the products of the gradient are smoothed again).
    """
    inner, inner_taps = _gaussian_support(inner_scale, 1)
    outer, outer_taps = _gaussian_support(outer_scale, 0)
    halo, taps = inner + outer, max(inner_taps, outer_taps)
    params = {"inner_scale": inner_scale, "outer_scale": outer_scale}
    return _tiled("structure_tensor", image, (halo, halo), (taps, taps), params, bands=3)


def boundary_tensor(image, scale: float) -> da.Array:
    """Tiled imgop.boundary_tensor, (h, w, 3); halo: the polar filters' radius."""
    radius, taps = _polar_support(scale)
    params = {"scale": scale}
    return _tiled("boundary_tensor", image, (radius, radius), (taps, taps), params, bands=3)


def boundary_tensor1(image, scale: float) -> da.Array:
    """Tiled imgop.boundary_tensor1, (h, w, 3); halo: the polar filters' radius."""
    radius, taps = _polar_support(scale)
    params = {"scale": scale}
    return _tiled("boundary_tensor1", image, (radius, radius), (taps, taps), params, bands=3)


def gradient_energy_tensor(image, derivative_kernel, smoothing_kernel) -> da.Array:
    """Tiled imgop.gradient_energy_tensor, (h, w, 3).

    The tensor is built from third derivatives, each a chain of three
    separable passes, so the halo is three times the larger kernel radius.
    """
    derivative, smoothing = np.asarray(derivative_kernel), np.asarray(smoothing_kernel)
    radius = max(host_kernel_radius(derivative.size), host_kernel_radius(smoothing.size))
    taps = 2 * radius + 1
    params = {"derivative_kernel": derivative, "smoothing_kernel": smoothing}
    halo = 3 * radius
    return _tiled("gradient_energy_tensor", image, (halo, halo), (taps, taps), params, bands=3)


def tensor_eigen_representation(tensor) -> da.Array:
    """imgop.tensor_eigen_representation per chunk (per pixel, no halo)."""
    return _tiled("tensor_eigen_representation", tensor, (0, 0), (1, 1), {}, tensor=True, bands=3)


def tensor_trace(tensor) -> da.Array:
    """imgop.tensor_trace per chunk (per pixel, no halo), (h, w)."""
    return _tiled("tensor_trace", tensor, (0, 0), (1, 1), {}, tensor=True)


def tensor_to_edge_corner(tensor) -> da.Array:
    """imgop.tensor_to_edge_corner per chunk (per pixel, no halo)."""
    return _tiled("tensor_to_edge_corner", tensor, (0, 0), (1, 1), {}, tensor=True, bands=3)


def hourglass_filter(tensor, sigma: float, rho: float) -> da.Array:
    """Tiled imgop.hourglass_filter, (h, w, 3); halo: the window radius floor(3 sigma + 0.5).

    The library refuses a result that overflows to inf or NaN from finite
    input; tiled, that check sees the padded chunk rather than the whole image.
    """
    radius = hourglass_radius(sigma)
    params = {"sigma": sigma, "rho": rho}
    return _tiled(
        "hourglass_filter",
        tensor,
        (radius, radius),
        (1, 1),
        params,
        tensor=True,
        bands=3,
    )


# ---------------------------------------------------------------------------
# Morphology and geometry


def disc_erosion(image, radius: int) -> da.Array:
    """Tiled imgop.disc_erosion; halo: the disc's radius."""
    reach = max(0, int(radius))
    return _tiled("disc_erosion", image, (reach, reach), (1, 1), {"radius": radius})


# VIGRA's dilation finds the rank of the maximum by comparing float(count) /
# window size with 1, searching from the previous pixel's answer. Below 2^24
# pixels in the window that comparison is exact; above, the answer can depend
# on where a row started, so such discs run on the whole image.
EXACT_DILATION_WINDOW = 2**24


def disc_dilation(image, radius: int) -> da.Array:
    """Tiled imgop.disc_dilation; halo: the disc's radius.

    A disc that can hold 2^24 pixels or more (radius 2048 and above) runs on
    one chunk with a WholeImageWarning.
    """
    reach = max(0, int(radius))
    x = _as_image(image, tensor=False)
    window = min(2 * reach + 1, x.shape[0]) * min(2 * reach + 1, x.shape[1])
    if window >= EXACT_DILATION_WINDOW:
        return _whole("disc_dilation", x, {"radius": radius})
    return _tiled("disc_dilation", x, (reach, reach), (1, 1), {"radius": radius})


def _reflected_axes(mode) -> Tuple[bool, bool]:
    """Which axes (y, x) imgop.reflect turns over in `mode`: its codes are bit flags,
    1 upside down (rows), 2 left-right (columns)."""
    code = _arrays.choice(geometry.REFLECTIONS, mode, "mode")
    return bool(code & 1), bool(code & 2)


def reflect(image, mode) -> da.Array:
    """imgop.reflect per chunk, the chunks in reversed order along each reflected axis."""
    x = _as_image(image, tensor=False)
    mode = geometry.reflection_mode(mode)
    flip_y, flip_x = _reflected_axes(mode)
    blocks = x.map_blocks(_run_whole, dtype=FLOAT, operation="reflect", params={"mode": mode})
    rows = range(blocks.numblocks[0])
    columns = range(blocks.numblocks[1])
    rows = reversed(rows) if flip_y else rows
    columns = list(reversed(columns) if flip_x else columns)
    return da.block([[blocks.blocks[i, j] for j in columns] for i in rows])


# ---------------------------------------------------------------------------
# Whole-image operations (one chunk, with a WholeImageWarning)


def nonlinear_diffusion(image, edge_threshold: float, scale: float) -> da.Array:
    """imgop.nonlinear_diffusion on one chunk (its implicit scheme couples whole lines)."""
    params = {"edge_threshold": edge_threshold, "scale": scale}
    return _whole("nonlinear_diffusion", image, params)


def distance_transform(image, background: float = 0.0, norm: str = "l2") -> da.Array:
    """imgop.distance_transform on one chunk (the nearest background pixel may be anywhere)."""
    return _whole("distance_transform", image, {"background": background, "norm": norm})


def fourier_transform(image) -> da.Array:
    """imgop.fourier_transform on one chunk, complex64."""
    return _whole("fourier_transform", image, {}, dtype=np.complex64)


def canny_edge_image(image, scale: float, threshold: float, edge_marker: float = 1.0) -> da.Array:
    """imgop.canny_edge_image on one chunk.

    The edge map is local, but the library rounds sub-pixel edgel positions
    held in float32 image coordinates: a position near half a pixel can round
    differently in a chunk's smaller coordinates.
    """
    params = {"scale": scale, "threshold": threshold, "edge_marker": edge_marker}
    return _whole("canny_edge_image", image, params)


def difference_of_exponential_edge_image(
    image, scale: float, threshold: float, edge_marker: float = 1.0
) -> da.Array:
    """imgop.difference_of_exponential_edge_image on one chunk (recursive smoothing)."""
    params = {"scale": scale, "threshold": threshold, "edge_marker": edge_marker}
    return _whole("difference_of_exponential_edge_image", image, params)


def resize(image, shape, order: geometry.Order = 3, **renamed) -> da.Array:
    """imgop.resize on one chunk (spline prefiltering runs along whole lines)."""
    order = geometry.renamed_keyword("resize", renamed, "method", "order", order, 3)
    h, w = (int(n) for n in shape)
    return _whole("resize", image, {"shape": (h, w), "order": order}, shape=(h, w))


def rotate(image, angle: float, order: geometry.Order = 3, background: float = 0.0) -> da.Array:
    """imgop.rotate on one chunk (source positions are accumulated along rows)."""
    params = {"angle": angle, "order": order, "background": background}
    return _whole("rotate", image, params)


def affine_warp(image, matrix, order: geometry.Order = 3, background: float = 0.0) -> da.Array:
    """imgop.affine_warp on one chunk (source positions come from image coordinates)."""
    params = {
        "matrix": np.asarray(matrix, dtype=np.float64),
        "order": order,
        "background": background,
    }
    return _whole("affine_warp", image, params)
