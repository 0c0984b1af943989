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
