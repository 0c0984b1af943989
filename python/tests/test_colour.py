"""Colour images: every band-wise operation on (h, w, c) equals its per-channel calls bit for bit,
results stacked on axis 2; the other operations refuse a colour image and say why."""

import inspect

import numpy as np
import pytest

import imgop
from photos import photo

KERNEL = [[1, 2, 0], [-1, 1, 1], [0, 1, 3]]
MATRIX = [[0.9, 0.2, 3.5], [-0.1, 1.1, -2.0], [0.0, 0.0, 1.0]]

# name -> (positional arguments after the image, keyword arguments)
BANDWISE = {
    "convolve": ((KERNEL,), {}),
    "separable_convolve": (([0.25, 0.5, 0.25], [1, 0, -1]), {}),
    "gaussian_smoothing": ((1.5,), {}),
    "gaussian_gradient": ((1.2,), {}),
    "gaussian_gradient_magnitude": ((1.2,), {}),
    "laplacian_of_gaussian": ((1.0,), {}),
    "hessian_matrix_of_gaussian": ((1.0,), {}),
    "simple_sharpening": ((1.5,), {}),
    "gaussian_sharpening": ((1.5, 1.0), {}),
    "nonlinear_diffusion": ((8.0, 2.0), {}),
    "structure_tensor": ((1.0, 2.0), {}),
    "boundary_tensor": ((1.0,), {}),
    "boundary_tensor1": ((1.0,), {}),
    "gradient_energy_tensor": (([0.5, 0.0, -0.5], [0.25, 0.5, 0.25]), {}),
    "resize": ((), {"factor": (0.7, 1.3), "order": "quadratic"}),
    "rotate": ((33.0,), {"background": -3.0}),
    "affine_warp": ((MATRIX,), {"order": 1}),
    "reflect": (("both",), {}),
    "fourier_transform": ((), {}),
    "disc_erosion": ((2,), {}),
    "disc_dilation": ((3,), {}),
}
# tensor interpreters: their input is a tensor field, (h, w, c, 3) for a colour image
TENSOR_BANDWISE = {
    "tensor_eigen_representation": ((), {}),
    "tensor_trace": ((), {}),
    "tensor_to_edge_corner": ((), {}),
    "hourglass_filter": ((1.5, 0.4), {}),
}
REFUSED = {
    "label_image": (),
    "watersheds": (),
    "region_image_to_crack_edge_image": (),
    "distance_transform": (),
    "canny_edge_image": (1.5, 8.0),
    "difference_of_exponential_edge_image": (1.5, 4.0),
}


@pytest.fixture(scope="module")
def colour():
    return photo("coffee.png")[100:131, 200:243]  # (31, 43, 3) uint8


def per_channel(function, image, args, kwargs):
    return np.stack([function(image[:, :, k], *args, **kwargs) for k in range(image.shape[2])], 2)


def test_every_operation_is_either_bandwise_or_refuses():
    operations = {
        name
        for family in ("filtering", "tensors", "geometry", "segmentation")
        for name in imgop.FAMILIES[family].__all__
        if inspect.isfunction(getattr(imgop, name))
    }
    assert operations == set(BANDWISE) | set(TENSOR_BANDWISE) | set(REFUSED)


@pytest.mark.parametrize("name", sorted(BANDWISE))
def test_bandwise_operation_equals_per_channel_calls(colour, name):
    function = getattr(imgop, name)
    args, kwargs = BANDWISE[name]
    expected = per_channel(function, colour, args, kwargs)
    result = function(colour, *args, **kwargs)
    assert result.dtype == expected.dtype and result.shape == expected.shape
    assert result.shape[2] == 3
    np.testing.assert_array_equal(result, expected)


@pytest.mark.parametrize("name", sorted(TENSOR_BANDWISE))
def test_tensor_interpretation_of_a_colour_field_equals_per_channel_calls(colour, name):
    field = imgop.structure_tensor(colour, 1.0, 1.5)
    assert field.shape == colour.shape + (3,)  # (h, w, channel, band)
    function = getattr(imgop, name)
    args, kwargs = TENSOR_BANDWISE[name]
    np.testing.assert_array_equal(
        function(field, *args, **kwargs), per_channel(function, field, args, kwargs)
    )


@pytest.mark.parametrize("channels", [1, 2, 4])
def test_any_number_of_channels(colour, channels):
    image = np.dstack([colour] * 2)[:, :, :channels]
    smooth = imgop.gaussian_smoothing(image, 1.0)
    assert smooth.shape == image.shape
    np.testing.assert_array_equal(smooth[:, :, -1], imgop.gaussian_smoothing(image[:, :, -1], 1.0))


@pytest.mark.parametrize(
    "name, make_out",
    [
        ("gaussian_smoothing", lambda shape: np.zeros(shape, np.float32)),  # C-ordered: copied
        ("gaussian_gradient", lambda shape: np.zeros(shape, np.float32)),
        ("hessian_matrix_of_gaussian", None),  # a result of the package reused: in place
        ("resize", None),
    ],
)
def test_out_takes_colour_results(colour, name, make_out):
    function = getattr(imgop, name)
    args, kwargs = BANDWISE[name]
    expected = function(colour, *args, **kwargs)
    out = make_out(expected.shape) if make_out else np.zeros_like(function(colour, *args, **kwargs))
    assert function(colour, *args, out=out, **kwargs) is out
    np.testing.assert_array_equal(out, expected)


def test_rotate_into_out_keeps_out_outside_the_image_per_channel(colour):
    out = np.stack([np.full(colour.shape[:2], v, np.float32) for v in (-1, -2, -3)], 2)
    imgop.rotate(colour, 40.0, background=None, out=out)
    for k, v in enumerate((-1, -2, -3)):
        alone = np.full(colour.shape[:2], v, np.float32)
        imgop.rotate(colour[:, :, k], 40.0, background=None, out=alone)
        np.testing.assert_array_equal(out[:, :, k], alone)
    assert (out[0, 0] == [-1, -2, -3]).all()


def test_colour_out_of_the_wrong_shape_is_refused(colour):
    with pytest.raises(ValueError, match="out must be a numpy array with 3 channels on axis 2"):
        imgop.gaussian_smoothing(colour, 1.0, out=np.zeros(colour.shape[:2], np.float32))


@pytest.mark.parametrize("name", sorted(REFUSED))
def test_operations_not_defined_band_by_band_refuse_colour(colour, name):
    with pytest.raises(
        ValueError, match=f"{name} is not defined band by band: .*shape \\(31, 43, 3\\)"
    ):
        getattr(imgop, name)(colour, *REFUSED[name])
