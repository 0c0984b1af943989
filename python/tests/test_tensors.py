"""Tensors through the package equal the raw entry points bit for bit; bands are (xx, xy, yy)."""

import numpy as np
import pytest

import imgop
from conftest import ptr, random_image

H, W = 31, 44


def _planes(count):
    return [np.empty((H, W), np.float32) for _ in range(count)]


@pytest.mark.parametrize(
    "function, cname, args",
    [
        (imgop.structure_tensor, "imgop_structuretensor_c", (1.2, 2.5)),
        (imgop.boundary_tensor, "imgop_boundarytensor_c", (1.5,)),
        (imgop.boundary_tensor1, "imgop_boundarytensor1_c", (1.5,)),
    ],
)
def test_constructors_equal_raw_calls(raw, rng, function, cname, args):
    src = random_image(rng, H, W)
    xx, xy, yy = _planes(3)
    assert getattr(raw, cname)(ptr(src), ptr(xx), ptr(xy), ptr(yy), W, H, *args) == 0
    np.testing.assert_array_equal(function(src, *args), np.stack([xx, xy, yy], axis=-1))


def test_gradient_energy_tensor_equals_raw_call(raw, rng):
    src = random_image(rng, H, W)
    derivative, smoothing = np.array([0.5, 0.0, -0.5]), np.array([0.2, 0.6, 0.2, 0.1, 0.05])
    xx, xy, yy = _planes(3)
    assert (
        raw.imgop_gradientenergytensor_c(
            ptr(src),
            ptr(derivative),
            ptr(smoothing),
            ptr(xx),
            ptr(xy),
            ptr(yy),
            W,
            H,
            3,
            5,
        )
        == 0
    )
    result = imgop.gradient_energy_tensor(src, derivative, smoothing)
    np.testing.assert_array_equal(result, np.stack([xx, xy, yy], axis=-1))


@pytest.mark.parametrize(
    "function, cname, bands, args",
    [
        (imgop.tensor_eigen_representation, "imgop_tensoreigenrepresentation_c", 3, ()),
        (imgop.tensor_trace, "imgop_tensortrace_c", 1, ()),
        (imgop.tensor_to_edge_corner, "imgop_tensortoedgecorner_c", 3, ()),
        (imgop.hourglass_filter, "imgop_hourglassfilter_c", 3, (1.3, 0.4)),
    ],
)
def test_interpreters_equal_raw_calls(raw, rng, function, cname, bands, args):
    field = [random_image(rng, H, W, -1.0, 1.0) for _ in range(3)]
    outputs = _planes(bands)
    assert getattr(raw, cname)(*map(ptr, field), *map(ptr, outputs), W, H, *args) == 0
    expected = outputs[0] if bands == 1 else np.stack(outputs, axis=-1)
    np.testing.assert_array_equal(function(np.stack(field, axis=-1), *args), expected)


def test_interpreter_bands_follow_the_documented_examples():
    # (xx, xy, yy) = (1, 0, 0), (0, 0, 1), (0, 1, 0) from the header's worked examples
    field = np.array([[[1, 0, 0], [0, 0, 1], [0, 1, 0]]], np.float32)
    eigen = imgop.tensor_eigen_representation(field)
    np.testing.assert_allclose(
        eigen[0], [[1, 0, 0], [1, 0, np.pi / 2], [1, -1, np.pi / 4]], atol=1e-6
    )
    edge = imgop.tensor_to_edge_corner(field)
    np.testing.assert_allclose(
        edge[0], [[1, 0, 0], [1, np.pi / 2, 0], [2, np.pi / 4, -2]], atol=1e-6
    )
    np.testing.assert_array_equal(imgop.tensor_trace(field), [[1, 1, 0]])


def test_tensor_results_chain_without_copies(monkeypatch, rng):
    tensor = imgop.structure_tensor(random_image(rng, H, W), 1.0, 1.0)
    seen = []
    real_call = imgop._lib.call
    monkeypatch.setattr(
        imgop._lib, "call", lambda name, *a: seen.append(a[:3]) or real_call(name, *a)
    )
    imgop.tensor_trace(tensor)
    base = tensor.__array_interface__["data"][0]
    assert seen[0] == (base, base + 4 * H * W, base + 8 * H * W)
