"""Filtering through the package equals the raw entry points bit for bit."""

import numpy as np
import pytest

import imgop
from conftest import ptr, random_image

H, W = 37, 53

GAUSSIAN = [  # (function, C name, bands, scale)
    (imgop.gaussian_smoothing, "imgop_gaussiansmoothing_c", 1, 1.7),
    (imgop.gaussian_gradient, "imgop_gaussiangradient_c", 2, 1.3),
    (imgop.gaussian_gradient_magnitude, "imgop_gaussiangradientmagnitude_c", 1, 2.1),
    (imgop.laplacian_of_gaussian, "imgop_laplacianofgaussian_c", 1, 1.1),
    (imgop.hessian_matrix_of_gaussian, "imgop_hessianmatrixofgaussian_c", 3, 0.9),
]


@pytest.mark.parametrize("function, cname, bands, scale", GAUSSIAN)
def test_gaussian_filters_equal_raw_calls(raw, rng, function, cname, bands, scale):
    src = random_image(rng, H, W)
    planes = [np.empty((H, W), np.float32) for _ in range(bands)]
    assert getattr(raw, cname)(ptr(src), *map(ptr, planes), W, H, scale) == 0
    result = function(src, scale)
    expected = planes[0] if bands == 1 else np.stack(planes, axis=-1)
    assert result.shape == expected.shape and result.dtype == np.float32
    np.testing.assert_array_equal(result, expected)


def test_gradient_bands_are_x_then_y():
    ramp = np.tile(np.arange(W, dtype=np.float32), (H, 1))  # grows along x only
    gradient = imgop.gaussian_gradient(ramp, 1.0)
    inner = gradient[10:-10, 10:-10]
    np.testing.assert_allclose(inner[..., 0], 1.0, rtol=1e-4)
    np.testing.assert_allclose(inner[..., 1], 0.0, atol=1e-4)


def _raw_one(raw, cname, src, *args):
    dest = np.empty_like(src)
    assert getattr(raw, cname)(ptr(src), ptr(dest), *args) == 0
    return dest


def test_convolve_equals_raw_call_with_columns_before_rows(raw, rng):
    src = random_image(rng, H, W)
    kernel = rng.normal(size=(3, 5))  # 3 rows, 5 columns
    expected = np.empty_like(src)
    flat = np.ascontiguousarray(kernel)
    assert raw.imgop_convolveimage_c(ptr(src), ptr(expected), ptr(flat), W, H, 5, 3) == 0
    np.testing.assert_array_equal(imgop.convolve(src, kernel), expected)


def test_convolve_is_a_convolution_centred_on_the_middle_tap():
    impulse = np.zeros((7, 9), np.float32)
    impulse[3, 4] = 1.0
    kernel = np.arange(15.0).reshape(3, 5)
    result = imgop.convolve(impulse, kernel)
    np.testing.assert_array_equal(result[2:5, 2:7], kernel)  # an impulse answers the kernel itself


def test_separable_convolve_equals_raw_call(raw, rng):
    src = random_image(rng, H, W)
    kx, ky = rng.normal(size=5), rng.normal(size=3)
    expected = np.empty_like(src)
    assert (
        raw.imgop_separableconvolveimage_c(ptr(src), ptr(expected), ptr(kx), ptr(ky), W, H, 5, 3)
        == 0
    )
    np.testing.assert_array_equal(imgop.separable_convolve(src, kx, ky), expected)


@pytest.mark.parametrize(
    "function, cname, args",
    [
        (imgop.simple_sharpening, "imgop_simplesharpening_c", (0.7,)),
        (imgop.gaussian_sharpening, "imgop_gaussiansharpening_c", (0.8, 1.5)),
        (imgop.nonlinear_diffusion, "imgop_nonlineardiffusion_c", (12.0, 3.5)),
    ],
)
def test_sharpening_and_diffusion_equal_raw_calls(raw, rng, function, cname, args):
    src = random_image(rng, H, W)
    np.testing.assert_array_equal(function(src, *args), _raw_one(raw, cname, src, W, H, *args))
