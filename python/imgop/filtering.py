"""Filtering: convolution with host kernels, Gaussian filters, sharpening, diffusion.

Borders are mirrored about the first and last pixel. Every kernel must fit the
image whole (its taps at most the width and the height).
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
    "convolve",
    "separable_convolve",
    "gaussian_smoothing",
    "gaussian_gradient",
    "gaussian_gradient_magnitude",
    "laplacian_of_gaussian",
    "hessian_matrix_of_gaussian",
    "simple_sharpening",
    "gaussian_sharpening",
    "nonlinear_diffusion",
]

ENTRY_POINTS = _rules.functions("filtering")  # C name -> its function here


def _gaussian(name, cname, src, scale, bands, out):
    """Runs a Gaussian filter with `bands` outputs."""
    h, w = src.shape
    planes, result = _arrays.outputs(out, h, w, bands)
    args = (_arrays.address(src), *map(_arrays.address, planes), w, h, scale)
    status = _lib.call(cname, *args)
    check(status, name, f"{_arrays.image_size(src)}, scale={scale!r}", refusal(cname, args))
    return result


@_arrays.checked
@bandwise()
def convolve(image: ArrayLike, kernel: ArrayLike, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Convolve image with a 2-D kernel (a convolution, not a correlation).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    kernel : array_like
        (kh, kw) array-like of odd sides, its centre tap at (kh // 2, kw // 2), used as
        given (not normalised); it must fit the image.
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
        For an even kernel side.
    ImgopError
        When the kernel does not fit.

    Examples
    --------
    >>> sharp = imgop.convolve(image, [[0, -1, 0], [-1, 5, -1], [0, -1, 0]])
    """
    src = _arrays.image(image)
    taps = _arrays.kernel(kernel, 2, "kernel")
    h, w = src.shape
    kh, kw = taps.shape
    dest = _arrays.output(out, (h, w))
    cname = "imgop_convolveimage_c"
    args = (_arrays.address(src), _arrays.address(dest), _arrays.address(taps), w, h, kw, kh)
    status = _lib.call(cname, *args)
    check(
        status,
        "convolve",
        f"{_arrays.image_size(src)}, kernel of {kw} x {kh} taps",
        refusal(cname, args),
    )
    return dest


@_arrays.checked
@bandwise()
def separable_convolve(
    image: ArrayLike,
    kernel_x: ArrayLike,
    kernel_y: ArrayLike,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Convolve every row with kernel_x, then every column with kernel_y.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    kernel_x, kernel_y : array_like
        1-D array-likes of odd length (centre at length // 2); kernel_x must fit the width,
        kernel_y the height.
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
        For an even length.
    ImgopError
        When a kernel does not fit.

    Examples
    --------
    >>> box = imgop.separable_convolve(image, [1/3] * 3, [1/3] * 3)
    """
    src = _arrays.image(image)
    kx = _arrays.kernel(kernel_x, 1, "kernel_x")
    ky = _arrays.kernel(kernel_y, 1, "kernel_y")
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    cname = "imgop_separableconvolveimage_c"
    addresses = map(_arrays.address, (src, dest, kx, ky))
    args = (*addresses, w, h, kx.size, ky.size)
    status = _lib.call(cname, *args)
    check(
        status,
        "separable_convolve",
        f"{_arrays.image_size(src)}, kernel_x of {kx.size} taps, kernel_y of {ky.size} taps",
        refusal(cname, args),
    )
    return dest


@_arrays.checked
@bandwise()
def gaussian_smoothing(
    image: ArrayLike, scale: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Gaussian smoothing at standard deviation scale (0 copies the image).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        Standard deviation of the Gaussian in pixels: finite, >= 0; the kernel of
        2 * (int)(3 scale + 0.5) + 1 taps must fit the image (7 x 7 at scale 1).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or a kernel that does not fit.

    Examples
    --------
    >>> smooth = imgop.gaussian_smoothing(image, 2.0)
    """
    src = _arrays.image(image)
    return _gaussian("gaussian_smoothing", "imgop_gaussiansmoothing_c", src, scale, 1, out)


@_arrays.checked
@bandwise()
def gaussian_gradient(
    image: ArrayLike, scale: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Gaussian gradient at standard deviation scale.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        Standard deviation of the Gaussian in pixels: finite, > 0; the first-derivative
        kernel of 2 * (int)(3.5 scale + 0.5) + 1 taps must fit the image (9 x 9 at scale 1).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 2) float32: [..., 0] the derivative along x (a row), [..., 1] along y; out
        itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or a kernel that does not fit.

    Examples
    --------
    >>> gx, gy = np.moveaxis(imgop.gaussian_gradient(image, 1.5), -1, 0)
    """
    src = _arrays.image(image)
    return _gaussian("gaussian_gradient", "imgop_gaussiangradient_c", src, scale, 2, out)


@_arrays.checked
@bandwise()
def gaussian_gradient_magnitude(
    image: ArrayLike, scale: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Magnitude of the Gaussian gradient, sqrt(gx^2 + gy^2).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        Standard deviation of the Gaussian in pixels: finite, > 0 (kernel as
        gaussian_gradient).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or a kernel that does not fit.

    Examples
    --------
    >>> edges = imgop.gaussian_gradient_magnitude(image, 1.0)
    """
    src = _arrays.image(image)
    return _gaussian(
        "gaussian_gradient_magnitude",
        "imgop_gaussiangradientmagnitude_c",
        src,
        scale,
        1,
        out,
    )


@_arrays.checked
@bandwise()
def laplacian_of_gaussian(
    image: ArrayLike, scale: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Laplacian of Gaussian: second derivative along x plus along y.

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        Standard deviation of the Gaussian in pixels: finite, > 0; the second-derivative
        kernel of 2 * (int)(4 scale + 0.5) + 1 taps must fit the image.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or a kernel that does not fit.

    Examples
    --------
    >>> log = imgop.laplacian_of_gaussian(image, 2.0)
    """
    src = _arrays.image(image)
    return _gaussian("laplacian_of_gaussian", "imgop_laplacianofgaussian_c", src, scale, 1, out)


@_arrays.checked
@bandwise()
def hessian_matrix_of_gaussian(
    image: ArrayLike, scale: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Hessian matrix of Gaussian (second derivatives).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    scale : float
        Standard deviation of the Gaussian in pixels: finite, > 0 (kernel as
        laplacian_of_gaussian).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        (h, w, 3) float32 with bands (xx, xy, yy); out itself when given.

    Raises
    ------
    ImgopError
        For a refused scale or a kernel that does not fit.

    Examples
    --------
    >>> hessian = imgop.hessian_matrix_of_gaussian(image, 2.0)
    """
    src = _arrays.image(image)
    return _gaussian(
        "hessian_matrix_of_gaussian",
        "imgop_hessianmatrixofgaussian_c",
        src,
        scale,
        3,
        out,
    )


@_arrays.checked
@bandwise()
def simple_sharpening(
    image: ArrayLike, factor: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Sharpening with a 3x3 kernel: centre 1 + 0.75 factor, edges -factor/8, corners -factor/16.

    Parameters
    ----------
    image : array_like
        The image, (h, w) of at least 3 x 3.
    factor : float
        Strength of the sharpening: >= 0 (0 copies the image).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ImgopError
        For a negative or NaN factor or an image below 3 x 3.

    Examples
    --------
    >>> sharp = imgop.simple_sharpening(image, 1.0)
    """
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    cname = "imgop_simplesharpening_c"
    args = (_arrays.address(src), _arrays.address(dest), w, h, factor)
    status = _lib.call(cname, *args)
    check(
        status,
        "simple_sharpening",
        f"{_arrays.image_size(src)}, factor={factor!r}",
        refusal(cname, args),
    )
    return dest


@_arrays.checked
@bandwise()
def gaussian_sharpening(
    image: ArrayLike, factor: float, scale: float, out: Optional[np.ndarray] = None
) -> np.ndarray:
    """Unsharp masking: (1 + factor) image - factor * gaussian_smoothing(image, scale).

    Parameters
    ----------
    image : array_like
        The image, (h, w).
    factor : float
        Strength of the sharpening: >= 0.
    scale : float
        Standard deviation of the smoothing in pixels: finite, >= 0 (kernel as
        gaussian_smoothing).
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ImgopError
        For a refused factor or scale or a kernel that does not fit.

    Examples
    --------
    >>> sharp = imgop.gaussian_sharpening(image, 0.8, 1.5)
    """
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    cname = "imgop_gaussiansharpening_c"
    args = (_arrays.address(src), _arrays.address(dest), w, h, factor, scale)
    status = _lib.call(cname, *args)
    check(
        status,
        "gaussian_sharpening",
        f"{_arrays.image_size(src)}, factor={factor!r}, scale={scale!r}",
        refusal(cname, args),
    )
    return dest


@_arrays.checked
@bandwise()
def nonlinear_diffusion(
    image: ArrayLike,
    edge_threshold: float,
    scale: float,
    out: Optional[np.ndarray] = None,
) -> np.ndarray:
    """Edge-preserving smoothing (VIGRA's nonlinear diffusion) for a time of scale^2 / 2.

    Parameters
    ----------
    image : array_like
        The image, (h, w) of at least 2 x 2.
    edge_threshold : float
        Edges whose gradient is well above it are kept (only its square is used; not 0).
    scale : float
        Diffusion scale in pixels: finite, > 0; run time grows with scale^2.
    out : numpy.ndarray, optional
        An array of the result's shape, float32 and C-contiguous, to write the result into
        and return; it may be (or overlap) an input.

    Returns
    -------
    numpy.ndarray
        The (h, w) float32 result; out itself when given.

    Raises
    ------
    ImgopError
        For a refused threshold or scale or an image below 2 x 2.

    Examples
    --------
    >>> flat = imgop.nonlinear_diffusion(image, 10.0, 3.0)
    """
    src = _arrays.image(image)
    h, w = src.shape
    dest = _arrays.output(out, (h, w))
    cname = "imgop_nonlineardiffusion_c"
    args = (_arrays.address(src), _arrays.address(dest), w, h, edge_threshold, scale)
    status = _lib.call(cname, *args)
    check(
        status,
        "nonlinear_diffusion",
        f"{_arrays.image_size(src)}, edge_threshold={edge_threshold!r}, scale={scale!r}",
        refusal(cname, args),
    )
    return dest
