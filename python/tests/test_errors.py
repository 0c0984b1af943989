"""Every failure raises, with the operation, its arguments and the likely reason."""

import math

import numpy as np
import pytest

import imgop
from imgop import _limits
from conftest import random_image

IMAGE = np.random.default_rng(3).uniform(0, 255, (20, 30)).astype(np.float32)  # 30 x 20
TENSOR = np.stack([IMAGE, IMAGE * 0.1, IMAGE], axis=-1)

CASES = [  # (call, exception, message pattern)
    (
        lambda: imgop.gaussian_smoothing(IMAGE, 5.0),
        imgop.ImgopError,
        r"gaussian_smoothing\(30 x 20 image, scale=5.0\) failed: "
        r"the kernel of 31 taps does not fit a 30 x 20 image",
    ),
    (
        lambda: imgop.gaussian_smoothing(IMAGE, -1.0),
        imgop.ImgopError,
        "scale must be finite and non-negative, got -1.0",
    ),
    (
        lambda: imgop.gaussian_gradient(IMAGE, 0.0),
        imgop.ImgopError,
        "scale must be finite and positive, got 0.0",
    ),
    (
        lambda: imgop.laplacian_of_gaussian(IMAGE, math.nan),
        imgop.ImgopError,
        "scale must be finite and positive",
    ),
    (
        lambda: imgop.hessian_matrix_of_gaussian(IMAGE, math.inf),
        imgop.ImgopError,
        "finite and positive",
    ),
    (
        lambda: imgop.gaussian_gradient_magnitude(IMAGE, 3.0),
        imgop.ImgopError,
        "the kernel of 23 taps does not fit a 30 x 20 image",
    ),
    (
        lambda: imgop.convolve(IMAGE, np.ones((3, 4))),
        ValueError,
        r"kernel sides must be odd, got 4 x 3",
    ),
    (
        lambda: imgop.convolve(IMAGE, np.ones((21, 3))),
        imgop.ImgopError,
        "the kernel of 3 x 21 taps does not fit a 30 x 20 image",
    ),
    (
        lambda: imgop.separable_convolve(IMAGE, [1, 1], [1]),
        ValueError,
        "kernel lengths must be odd, got 2",
    ),
    (
        lambda: imgop.separable_convolve(IMAGE, [1] * 31, [1]),
        imgop.ImgopError,
        "kernel_x of 31 taps",
    ),
    (
        lambda: imgop.simple_sharpening(IMAGE, -1.0),
        imgop.ImgopError,
        "factor must be non-negative",
    ),
    (
        lambda: imgop.simple_sharpening(IMAGE[:2], 1.0),
        imgop.ImgopError,
        "at least 3 x 3 pixels, got 30 x 2",
    ),
    (
        lambda: imgop.gaussian_sharpening(IMAGE, 1.0, 4.0),
        imgop.ImgopError,
        "kernel of 25 taps does not fit",
    ),
    (
        lambda: imgop.nonlinear_diffusion(IMAGE, 0.0, 1.0),
        imgop.ImgopError,
        "edge_threshold must be non-zero",
    ),
    (
        lambda: imgop.nonlinear_diffusion(IMAGE, 5.0, 0.0),
        imgop.ImgopError,
        "scale must be finite and positive",
    ),
    (
        lambda: imgop.structure_tensor(IMAGE, 1.0, 4.0),
        imgop.ImgopError,
        "the smoothing kernel of 25 taps does not fit a 30 x 20 image",
    ),
    (
        lambda: imgop.structure_tensor(IMAGE, 0.0, 1.0),
        imgop.ImgopError,
        "inner_scale must be finite and positive",
    ),
    (
        lambda: imgop.boundary_tensor(IMAGE, 3.0),
        imgop.ImgopError,
        "the polar filter of 25 taps does not fit",
    ),
    (
        lambda: imgop.boundary_tensor1(IMAGE, -1.0),
        imgop.ImgopError,
        "scale must be finite and positive",
    ),
    (
        lambda: imgop.gradient_energy_tensor(IMAGE, np.ones(21), [1]),
        imgop.ImgopError,
        "the derivative kernel of 21 taps does not fit",
    ),
    (
        lambda: imgop.hourglass_filter(TENSOR, 0.0, 0.4),
        imgop.ImgopError,
        "sigma must be finite and positive",
    ),
    (
        lambda: imgop.hourglass_filter(TENSOR, 1.0, -0.4),
        imgop.ImgopError,
        "rho must be finite and non-negative",
    ),
    (
        lambda: imgop.hourglass_filter(TENSOR * 1e30, 1e-5, 0.4),
        imgop.ImgopError,
        "overflow float32",
    ),
    (
        lambda: imgop.resize(IMAGE, (10, 10), "bicubic"),
        ValueError,
        "order must be a spline order 0, 1, 2, 3 or 4 or one of 'nearest'",
    ),
    (
        lambda: imgop.resize(IMAGE, (10, 10, 3)),
        ValueError,
        r"shape must be \(height, width\)",
    ),
    (
        lambda: imgop.resize(IMAGE, (1, 10)),
        imgop.ImgopError,
        "every side of the image and the result must be at least 2",
    ),
    (
        lambda: imgop.resize(IMAGE[:2], (3, 10)),
        imgop.ImgopError,
        "needs sides of at least 3",
    ),
    (
        lambda: imgop.rotate(IMAGE, 10.0, order=5),
        ValueError,
        "order must be a spline order 0, 1, 2, 3 or 4",
    ),
    (lambda: imgop.rotate(IMAGE, math.nan), ValueError, "angle must be finite"),
    (
        lambda: imgop.rotate(IMAGE[:5, :5], 10.0, order=4),
        imgop.ImgopError,
        "spline order 4 needs an image of at least 6 x 6, got 5 x 5",
    ),
    (
        lambda: imgop.affine_warp(IMAGE, [[1, 0, 0], [0, 1, 0], [0, 0, 2]]),
        ValueError,
        "last row must be",
    ),
    (lambda: imgop.affine_warp(IMAGE, np.eye(2)), ValueError, "matrix must be 3x3"),
    (
        lambda: imgop.reflect(IMAGE, "diagonal"),
        ValueError,
        "mode must be one of 'upside-down', 'left-right', 'both'",
    ),
    (
        lambda: imgop.watersheds(IMAGE[:1]),
        imgop.ImgopError,
        r"watersheds\(30 x 1 image\) failed: the image must be at least 2 x 2 pixels",
    ),
    (
        lambda: imgop.distance_transform(IMAGE, norm="l3"),
        ValueError,
        "norm must be one of 'linf', 'l1', 'l2'",
    ),
    (
        lambda: imgop.disc_erosion(IMAGE, -1),
        imgop.ImgopError,
        "radius must be non-negative, got -1",
    ),
    (lambda: imgop.disc_dilation(IMAGE, 1.5), TypeError, "radius must be an int"),
    (
        lambda: imgop.canny_edge_image(IMAGE, 0.0, 1.0),
        imgop.ImgopError,
        "scale must be finite and positive",
    ),
    (
        lambda: imgop.canny_edge_image(IMAGE, 3.0, 1.0),
        imgop.ImgopError,
        "the kernel of 23 taps does not fit",
    ),
    (
        lambda: imgop.canny_edge_image(np.where(IMAGE > 100, np.inf, IMAGE), 1.0, 1.0),
        imgop.ImgopError,
        "the gradient is not finite everywhere",
    ),
    (
        lambda: imgop.difference_of_exponential_edge_image(IMAGE, 1.0, 0.0),
        imgop.ImgopError,
        "threshold must be finite and positive",
    ),
]


@pytest.mark.parametrize("call, error, message", CASES)
def test_failures_raise_with_the_reason(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_imgop_error_is_a_runtime_error():
    assert issubclass(imgop.ImgopError, RuntimeError)


def test_a_refused_call_leaves_out_untouched():
    out = np.full_like(IMAGE, 7.0)
    with pytest.raises(imgop.ImgopError):
        imgop.gaussian_smoothing(IMAGE, 5.0, out=out)
    assert (out == 7.0).all()


FITS = [  # (call with a scale, derivative order or "polar")
    (imgop.gaussian_smoothing, 0),
    (imgop.gaussian_gradient, 1),
    (imgop.laplacian_of_gaussian, 2),
    (lambda image, s: imgop.structure_tensor(image, s, 0.0), 1),
    (lambda image, s: imgop.structure_tensor(image, 0.5, s), 0),
    (imgop.boundary_tensor, "polar"),
    (lambda image, s: imgop.canny_edge_image(image, s, 1.0), 1),
]


@pytest.mark.parametrize("call, order", FITS)
def test_the_radius_formulas_predict_the_library(call, order):
    """The taps the error messages name are the ones the library refuses, at every boundary."""
    image = random_image(np.random.default_rng(9), 15, 15)
    for scale in np.arange(0.05, 3.0, 0.05):
        taps = (
            _limits.polar_taps(scale) if order == "polar" else _limits.gaussian_taps(scale, order)
        )
        try:
            call(image, float(scale))
            accepted = True
        except imgop.ImgopError as error:
            accepted = False
            assert f"{taps} taps does not fit a 15 x 15 image" in str(error)
        assert accepted == (taps <= 15), (scale, taps)
