"""Tensors: structure, boundary and gradient energy tensors, and their interpretation.

A tensor field is an (h, w, 3) array with bands (xx, xy, yy), one symmetric 2x2
tensor per pixel. Orientations are radians from the x axis toward increasing
row index. VIGRA's boundary and gradient energy tensors carry the opposite
sign of xy from the structure tensor's (as if y pointed up); they are passed
on unchanged.
"""

from __future__ import annotations

from typing import Optional

import numpy as np
from numpy.typing import ArrayLike

from . import _arrays, _lib, _rules
from ._channels import bandwise
from ._errors import check
from ._limits import refusal

__all__ = [
    "structure_tensor",
    "boundary_tensor",
    "boundary_tensor1",
    "gradient_energy_tensor",
    "tensor_eigen_representation",
    "tensor_trace",
    "tensor_to_edge_corner",
    "hourglass_filter",
]

ENTRY_POINTS = _rules.functions("tensors")  # C name -> its function here

_address = _arrays.address


def _field_size(planes: np.ndarray) -> str:
    return f"{planes.shape[2]} x {planes.shape[1]} tensor field"


def _tensor_result(name, cname, src, out, arguments, *parameters):
    """Runs a constructor src -> (h, w, 3) tensor field."""
    h, w = src.shape
    planes = _arrays.output_bands(out, (h, w, 3))
    args = (_address(src), *map(_address, planes), w, h, *parameters)
    status = _lib.call(cname, *args)
    check(status, name, f"{_arrays.image_size(src)}, {arguments}", refusal(cname, args))
    return _arrays.stacked(planes)


@_arrays.checked
@bandwise()
def structure_tensor(
    image: ArrayLike,
    inner_scale: float,
    outer_scale: float,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Structure tensor: Gaussian smoothing at outer_scale of the gradient's products.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    inner_scale : float
        Scale of the Gaussian gradient in pixels: finite, > 0 (kernel of
        2 * (int)(3.5 s + 0.5) + 1 taps).
    outer_scale : float
        Scale of the smoothing of the gradient's products in pixels: finite, >= 0 (0: the
        products unsmoothed). Both kernels must fit the image.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32 (xx, xy, yy); xy has the sign of gx * gy; out itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or a kernel that does not fit.

    Examples
    --------
    >>> tensor = imgop.structure_tensor(image, 1.0, 3.0)
    """
    src = _arrays.image(image)
    return _tensor_result(
        "structure_tensor",
        "imgop_structuretensor_c",
        src,
        out,
        f"inner_scale={inner_scale!r}, outer_scale={outer_scale!r}",
        inner_scale,
        outer_scale,
    )


def _boundary(name, cname, image, scale, out):
    src = _arrays.image(image)
    return _tensor_result(name, cname, src, out, f"scale={scale!r}", scale)


@_arrays.checked
@bandwise()
def boundary_tensor(image: ArrayLike, scale: float, out: Optional[np.ndarray] = None) -> np.ndarray:
    """VIGRA's boundary tensor: the energy tensors of the even and odd polar filters, summed.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        Scale of the polar filters in pixels: finite, > 0; the filters of
        2 * (int)(4 scale + 0.5) + 1 taps must fit the image (9 x 9 at scale 1).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32 (xx, xy, yy); out itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or filters that do not fit.

    Examples
    --------
    >>> tensor = imgop.boundary_tensor(image, 2.0)
    """
    return _boundary("boundary_tensor", "imgop_boundarytensor_c", image, scale, out)


@_arrays.checked
@bandwise()
def boundary_tensor1(
    image: ArrayLike, scale: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Boundary tensor with VIGRA's isotropic even part (blobs give no response).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        As boundary_tensor.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32 (xx, xy, yy); out itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or filters that do not fit.

    Examples
    --------
    >>> tensor = imgop.boundary_tensor1(image, 2.0)
    """
    return _boundary("boundary_tensor1", "imgop_boundarytensor1_c", image, scale, out)


@_arrays.checked
@bandwise()
def gradient_energy_tensor(
    image: ArrayLike,
    derivative_kernel: ArrayLike,
    smoothing_kernel: ArrayLike,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """VIGRA's gradient energy tensor from a host derivative and smoothing kernel.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    derivative_kernel, smoothing_kernel : array_like
        1-D array-likes of n taps each, tap i at offset i - n // 2 (an even n gets a 0 tap
        appended; an empty one is the single tap 1). Each kernel's 2 * (n // 2) + 1 taps
        must fit.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32 (xx, xy, yy); out itself when given.

    Raises
    ------
    ImgopError
        When a kernel does not fit the image.

    Examples
    --------
    >>> tensor = imgop.gradient_energy_tensor(image, [0.5, 0, -0.5], [0.25, 0.5, 0.25])
    """
    src = _arrays.image(image)
    derivative = _arrays.kernel(derivative_kernel, 1, "derivative_kernel")
    smoothing = _arrays.kernel(smoothing_kernel, 1, "smoothing_kernel")
    h, w = src.shape
    planes = _arrays.output_bands(out, (h, w, 3))
    cname = "imgop_gradientenergytensor_c"
    addresses = map(_address, (src, derivative, smoothing, *planes))
    args = (*addresses, w, h, derivative.size, smoothing.size)
    status = _lib.call(cname, *args)
    check(
        status,
        "gradient_energy_tensor",
        f"{_arrays.image_size(src)}, derivative_kernel of {derivative.size} taps, "
        f"smoothing_kernel of {smoothing.size} taps",
        refusal(cname, args),
    )
    return _arrays.stacked(planes)


def _interpret(name, cname, tensor, bands, out, arguments="", *parameters):
    """Runs an interpreter (h, w, 3) field -> `bands` outputs."""
    planes = _arrays.bands(tensor, 3, "tensor")
    _, h, w = planes.shape
    outputs, result = _arrays.outputs(out, h, w, bands)
    args = (*map(_address, planes), *map(_address, outputs), w, h, *parameters)
    status = _lib.call(cname, *args)
    check(status, name, _field_size(planes) + arguments, refusal(cname, args))
    return result


@_arrays.checked
@bandwise(3)
def tensor_eigen_representation(tensor: ArrayLike, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Eigenvalues and orientation of every tensor.

    Parameters
    ----------
    tensor : array_like
        (h, w, 3) array-like (xx, xy, yy).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32: larger eigenvalue, smaller eigenvalue, orientation atan2(2 xy, xx
        - yy) / 2 in radians (of the larger eigenvalue's eigenvector); out itself when
        given.

    Raises
    ------
    ValueError
        For a wrong shape.

    Examples
    --------
    >>> large, small, angle = np.moveaxis(imgop.tensor_eigen_representation(t), -1, 0)
    """
    return _interpret(
        "tensor_eigen_representation",
        "imgop_tensoreigenrepresentation_c",
        tensor,
        3,
        out,
    )


@_arrays.checked
@bandwise(3)
def tensor_trace(tensor: ArrayLike, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Trace xx + yy of every tensor.

    Parameters
    ----------
    tensor : array_like
        (h, w, 3) array-like (xx, xy, yy).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 trace; out itself when given.

    Raises
    ------
    ValueError
        For a wrong shape.

    Examples
    --------
    >>> energy = imgop.tensor_trace(imgop.structure_tensor(image, 1.0, 2.0))
    """
    return _interpret("tensor_trace", "imgop_tensortrace_c", tensor, 1, out)


@_arrays.checked
@bandwise(3)
def tensor_to_edge_corner(tensor: ArrayLike, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Edgeness, orientation and cornerness of every tensor.

    Parameters
    ----------
    tensor : array_like
        (h, w, 3) array-like (xx, xy, yy).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32: edgeness (difference of the eigenvalues), orientation (as
        tensor_eigen_representation), cornerness (twice the smaller eigenvalue); out itself
        when given.

    Raises
    ------
    ValueError
        For a wrong shape.

    Examples
    --------
    >>> edgeness = imgop.tensor_to_edge_corner(imgop.boundary_tensor(image, 2.0))[..., 0]
    """
    return _interpret("tensor_to_edge_corner", "imgop_tensortoedgecorner_c", tensor, 3, out)


@_arrays.checked
@bandwise(3)
def hourglass_filter(
    tensor: ArrayLike, sigma: float, rho: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """VIGRA's hourglass filter: each tensor spread along its edge by an hourglass-shaped Gaussian.

    Parameters
    ----------
    tensor : array_like
        (h, w, 3) array-like (xx, xy, yy).
    sigma : float
        Finite, > 0 (radius floor(3 sigma + 0.5); time grows with sigma^2).
    rho : float
        Finite, >= 0 (0: the hourglass closed to the line along the edge).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32 (xx, xy, yy), not normalised; out itself when given.

    Raises
    ------
    ImgopError
        For a refused sigma or rho, or a result that overflows float32.

    Examples
    --------
    >>> smoothed = imgop.hourglass_filter(imgop.structure_tensor(image, 1.0, 0.0), 2.0, 0.4)
    """
    return _interpret(
        "hourglass_filter",
        "imgop_hourglassfilter_c",
        tensor,
        3,
        out,
        f", sigma={sigma!r}, rho={rho!r}",
        sigma,
        rho,
    )
