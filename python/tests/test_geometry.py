"""Geometry through the package equals the raw entry points bit for bit; names map to codes."""

import warnings

import numpy as np
import pytest

import imgop
from conftest import ptr, random_image

H, W = 29, 41


ORDERS = [("nearest", 0), ("linear", 1), ("quadratic", 2), ("cubic", 3), ("quartic", 4)]


@pytest.mark.parametrize("name, code", ORDERS)
def test_resize_equals_raw_call(raw, rng, name, code):
    src = random_image(rng, H, W)
    expected = np.empty((17, 60), np.float32)
    assert raw.imgop_resizeimage_c(ptr(src), ptr(expected), W, H, 60, 17, code) == 0
    for order in (name, code):
        np.testing.assert_array_equal(imgop.resize(src, (17, 60), order=order), expected)
        np.testing.assert_array_equal(imgop.resize(src, (17, 60), order), expected)


def test_resize_defaults_to_cubic(rng):
    src = random_image(rng, H, W)
    np.testing.assert_array_equal(imgop.resize(src, (17, 60)), imgop.resize(src, (17, 60), 3))


@pytest.mark.parametrize("name, code", ORDERS)
def test_warps_take_the_order_by_name_too(rng, name, code):
    src = random_image(rng, H, W)
    np.testing.assert_array_equal(
        imgop.rotate(src, 20.0, order=name), imgop.rotate(src, 20.0, order=code)
    )
    matrix = [[1, 0.1, 0.5], [0, 1, 0.25], [0, 0, 1]]
    np.testing.assert_array_equal(
        imgop.affine_warp(src, matrix, order=name), imgop.affine_warp(src, matrix, order=code)
    )


def test_resize_method_keyword_still_works_with_a_warning(rng):
    src = random_image(rng, H, W)
    with pytest.warns(DeprecationWarning, match="the keyword method= is now order="):
        old = imgop.resize(src, (17, 60), method="linear")
    np.testing.assert_array_equal(old, imgop.resize(src, (17, 60), order=1))
    with pytest.raises(TypeError, match="both order= and its earlier name method="):
        imgop.resize(src, (17, 60), order="cubic", method="linear")
    with pytest.raises(TypeError, match="unexpected keyword argument 'kind'"):
        imgop.resize(src, (17, 60), kind="linear")


@pytest.mark.parametrize("order", [0, 1, 3, 4])
def test_rotate_equals_raw_call_on_a_background(raw, rng, order):
    src = random_image(rng, H, W)
    expected = np.full_like(src, -7.0)
    assert raw.imgop_rotateimage_c(ptr(src), ptr(expected), W, H, 33.0, order) == 0
    np.testing.assert_array_equal(imgop.rotate(src, 33.0, order=order, background=-7.0), expected)


def test_affine_warp_takes_the_usual_row_major_matrix(raw, rng):
    src = random_image(rng, H, W)
    matrix = np.array([[0.9, 0.2, 3.5], [-0.1, 1.1, -2.0], [0.0, 0.0, 1.0]])
    expected = np.zeros_like(src)
    columns = np.ascontiguousarray(matrix.T)
    assert raw.imgop_affinewarpimage_c(ptr(src), ptr(expected), ptr(columns), W, H, 3) == 0
    np.testing.assert_array_equal(imgop.affine_warp(src, matrix), expected)
    # a translation by (tx, ty) = (2, 1): destination (x, y) takes source (x + 2, y + 1)
    moved = imgop.affine_warp(src, [[1, 0, 2], [0, 1, 1], [0, 0, 1]], order=1)
    np.testing.assert_array_equal(moved[:-1, :-2], src[1:, 2:])


REFLECTIONS = [  # (mode, VIGRA's code, what it does)
    ("upside-down", 1, lambda a: a[::-1]),
    ("left-right", 2, lambda a: a[:, ::-1]),
    ("both", 3, lambda a: a[::-1, ::-1]),
]


@pytest.mark.parametrize("mode, code, expected", REFLECTIONS)
def test_reflect_modes(raw, rng, mode, code, expected):
    src = random_image(rng, H, W)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        np.testing.assert_array_equal(imgop.reflect(src, mode), expected(src))
    coded = np.empty_like(src)
    assert raw.imgop_reflectimage_c(ptr(src), ptr(coded), W, H, code) == 0
    np.testing.assert_array_equal(coded, expected(src))


@pytest.mark.parametrize(
    "old, new, expected",
    [
        ("vertical", "upside-down", lambda a: a[::-1]),
        ("horizontal", "left-right", lambda a: a[:, ::-1]),
    ],
)
def test_earlier_reflect_names_still_work_with_a_warning(rng, old, new, expected):
    src = random_image(rng, H, W)
    with pytest.warns(DeprecationWarning, match=f"'{old}' is now named '{new}'"):
        mirrored = imgop.reflect(src, old)
    np.testing.assert_array_equal(mirrored, expected(src))


def test_fourier_transform_is_real_plus_imag_exactly(raw, rng):
    src = random_image(rng, H, W)
    real, imag = np.empty_like(src), np.empty_like(src)
    assert raw.imgop_fouriertransform_c(ptr(src), ptr(real), ptr(imag), W, H) == 0
    spectrum = imgop.fourier_transform(src)
    assert spectrum.dtype == np.complex64 and spectrum.shape == (H, W)
    np.testing.assert_array_equal(spectrum.real, real)
    np.testing.assert_array_equal(spectrum.imag, imag)
    reference = np.fft.fftshift(np.fft.fft2(src.astype(np.float64)))
    np.testing.assert_allclose(spectrum, reference, rtol=1e-5, atol=1e-2)


@pytest.mark.parametrize(
    "factor, shape",
    [(0.5, (15, 21)), ((2, 0.25), (58, 10)), ([1.5], (44, 62)), (1.0, (29, 41))],
)
def test_resize_by_a_factor_equals_resize_to_the_rounded_shape(rng, factor, shape):
    src = random_image(rng, H, W)  # 29 x 41: half is 14.5 x 20.5, rounded up
    np.testing.assert_array_equal(imgop.resize(src, factor=factor), imgop.resize(src, shape))


@pytest.mark.parametrize(
    "kwargs, message",
    [
        ({}, "either shape=.* or factor="),
        ({"shape": (4, 4), "factor": 2}, "either shape=.* or factor="),
        ({"factor": 0}, "factor must be one or two finite positive numbers"),
        ({"factor": (1, 2, 3)}, "factor must be one or two"),
    ],
)
def test_resize_needs_shape_or_factor(rng, kwargs, message):
    with pytest.raises(ValueError, match=message):
        imgop.resize(random_image(rng, H, W), **kwargs)
