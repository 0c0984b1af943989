"""Segmentation through the package equals the raw entry points bit for bit."""

import numpy as np
import pytest

import imgop
from conftest import ptr, random_image

H, W = 33, 47


@pytest.mark.parametrize(
    "function, cname",
    [
        (imgop.label_image, "imgop_labelimage_c"),
        (imgop.watersheds, "imgop_watersheds_c"),
    ],
)
def test_region_labellers_return_labels_and_count(raw, rng, function, cname):
    src = np.round(random_image(rng, H, W, 0, 3))
    expected = np.empty_like(src)
    count = getattr(raw, cname)(ptr(src), ptr(expected), W, H)
    assert count > 1
    labels, n = function(src)
    assert n == count and labels.max() == count
    np.testing.assert_array_equal(labels, expected)


def test_label_image_counts_a_worked_example():
    image = [[1, 1, 0, 2], [0, 1, 0, 2], [3, 0, 0, 2]]
    labels, count = imgop.label_image(image)
    assert count == 4  # the 1s, the 0s joined diagonally, the 2s, the 3
    np.testing.assert_array_equal(labels, [[1, 1, 2, 3], [2, 1, 2, 3], [4, 2, 2, 3]])


def test_crack_edge_image_equals_raw_call(raw, rng):
    labels = np.round(random_image(rng, H, W, 1, 3))
    expected = np.empty((2 * H - 1, 2 * W - 1), np.float32)
    assert (
        raw.imgop_regionimagetocrackedgeimage_c(ptr(labels), ptr(expected), W, H, np.float32(-1.0))
        == 0
    )
    result = imgop.region_image_to_crack_edge_image(labels, edge_marker=-1.0)
    np.testing.assert_array_equal(result, expected)
    np.testing.assert_array_equal(result[::2, ::2], labels)


@pytest.mark.parametrize("norm, code", [("linf", 0), ("l1", 1), ("l2", 2)])
def test_distance_transform_equals_raw_call(raw, rng, norm, code):
    src = (random_image(rng, H, W) > 240).astype(np.float32)
    expected = np.empty_like(src)
    assert raw.imgop_distancetransform_c(ptr(src), ptr(expected), W, H, 0.0, code) == 0
    np.testing.assert_array_equal(imgop.distance_transform(src, norm=norm), expected)


def test_distance_norms_on_a_single_point():
    point = np.zeros((5, 5))
    point[0, 0] = 1
    corner = {
        norm: imgop.distance_transform(point, norm=norm)[3, 4] for norm in ("linf", "l1", "l2")
    }
    assert corner["linf"] == 4 and corner["l1"] == 7 and corner["l2"] == pytest.approx(5.0, abs=0.2)


@pytest.mark.parametrize(
    "function, cname",
    [
        (imgop.disc_erosion, "imgop_discerosion_c"),
        (imgop.disc_dilation, "imgop_discdilation_c"),
    ],
)
def test_disc_morphology_equals_raw_call(raw, rng, function, cname):
    src = random_image(rng, H, W, -20, 280)
    expected = np.empty_like(src)
    assert getattr(raw, cname)(ptr(src), ptr(expected), W, H, 3) == 0
    np.testing.assert_array_equal(function(src, 3), expected)


@pytest.mark.parametrize(
    "function, cname, args",
    [
        (imgop.canny_edge_image, "imgop_cannyedgeimage_c", (1.2, 20.0, 5.0)),
        (
            imgop.difference_of_exponential_edge_image,
            "imgop_differenceofexponentialedgeimage_c",
            (1.2, 8.0, 5.0),
        ),
    ],
)
def test_edge_images_mark_a_zero_background(raw, rng, function, cname, args):
    src = random_image(rng, H, W)
    expected = np.zeros_like(src)
    assert getattr(raw, cname)(ptr(src), ptr(expected), W, H, *args) == 0
    result = function(src, *args[:2], edge_marker=args[2])
    np.testing.assert_array_equal(result, expected)
    assert set(np.unique(result)) == {0.0, 5.0}
    # with out= the marks accumulate on out's own values
    out = np.full_like(src, 2.0)
    function(src, *args[:2], edge_marker=args[2], out=out)
    np.testing.assert_array_equal(out, np.where(expected == 5.0, 5.0, 2.0))
