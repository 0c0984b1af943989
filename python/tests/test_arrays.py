"""What arrays the package accepts, when it copies, and how out= is checked."""

import numpy as np
import pytest

import imgop
from conftest import random_image

H, W = 24, 30


@pytest.fixture
def spy(monkeypatch):
    """Records every entry point call (name, arguments) and still makes it."""
    calls = []
    real_call = imgop._lib.call

    def recording(name, *args):
        calls.append((name, args))
        return real_call(name, *args)

    monkeypatch.setattr(imgop._lib, "call", recording)
    return calls


def _address(array):
    return array.__array_interface__["data"][0]


REFERENCE = np.random.default_rng(5).uniform(0, 255, (H, W)).astype(np.float32)
INTEGERS = np.round(REFERENCE)

INPUTS = {  # name -> (input, the float32 image it stands for)
    "float64": (REFERENCE.astype(np.float64), REFERENCE),
    "big-endian float32": (REFERENCE.astype(">f4"), REFERENCE),
    "uint8": (INTEGERS.astype(np.uint8), INTEGERS),
    "int64": (INTEGERS.astype(np.int64), INTEGERS),
    "bool": (REFERENCE > 128, (REFERENCE > 128).astype(np.float32)),
    "Fortran order": (np.asfortranarray(REFERENCE), REFERENCE),
    "transposed view": (np.ascontiguousarray(REFERENCE.T).T, REFERENCE),
    "strided slice": (np.repeat(np.repeat(REFERENCE, 2, 0), 3, 1)[::2, ::3], REFERENCE),
    "negative strides": (REFERENCE[::-1, ::-1].copy()[::-1, ::-1], REFERENCE),
    "nested lists": (REFERENCE.tolist(), REFERENCE),
}


@pytest.mark.parametrize("name", INPUTS)
def test_any_real_array_like_gives_the_float32_answer(name):
    given, meant = INPUTS[name]
    np.testing.assert_array_equal(
        imgop.gaussian_smoothing(given, 1.0), imgop.gaussian_smoothing(meant, 1.0)
    )


def test_interleaved_and_planar_tensor_inputs_agree(rng):
    planar = imgop.structure_tensor(random_image(rng, H, W), 1.0, 1.0)
    assert not planar.flags.c_contiguous  # bands are planes behind an (h, w, 3) view
    interleaved = np.ascontiguousarray(planar)
    np.testing.assert_array_equal(
        imgop.tensor_eigen_representation(interleaved),
        imgop.tensor_eigen_representation(planar),
    )
    np.testing.assert_array_equal(
        imgop.tensor_trace(planar.astype(np.float64).tolist()),
        imgop.tensor_trace(planar),
    )


def test_c_contiguous_float32_is_passed_without_a_copy(spy):
    image = REFERENCE.copy()
    out = np.empty_like(image)
    assert imgop.gaussian_smoothing(image, 1.0, out=out) is out
    ((name, args),) = spy
    assert name == "imgop_gaussiansmoothing_c"
    assert args[0] == _address(image) and args[1] == _address(out)


def _unaligned(array):
    """A copy of array whose data starts one byte past an aligned address."""
    raw = np.zeros(array.nbytes + 1, np.uint8)
    copy = np.frombuffer(raw.data, array.dtype, array.size, offset=1).reshape(array.shape)
    assert not copy.flags.aligned and copy.flags.c_contiguous
    copy[...] = array
    return copy


def test_unaligned_inputs_are_copied_to_aligned_buffers(spy, rng):
    image = random_image(rng, H, W)
    kernel = rng.normal(size=(3, 3))
    tensor = np.ascontiguousarray(imgop.structure_tensor(image, 1.0, 1.0))
    np.testing.assert_array_equal(
        imgop.convolve(_unaligned(image), _unaligned(kernel)),
        imgop.convolve(image, kernel),
    )
    np.testing.assert_array_equal(
        imgop.tensor_trace(_unaligned(tensor)), imgop.tensor_trace(tensor)
    )
    for name, args in spy:
        pointers = [a for a in args if isinstance(a, int) and a > 1 << 20]
        assert pointers and all(address % 8 == 0 for address in pointers), name
    with pytest.raises(ValueError, match="out is not aligned"):
        imgop.gaussian_smoothing(image, 1.0, out=_unaligned(image))


def test_other_inputs_are_copied_once(spy):
    image = np.asfortranarray(REFERENCE)
    imgop.gaussian_smoothing(image, 1.0)
    assert spy[0][1][0] != _address(image)


@pytest.mark.parametrize(
    "bad, error, message",
    [
        (
            np.zeros(5),
            ValueError,
            r"image must be 2-D \(height, width\), got shape \(5,\)",
        ),
        (
            np.zeros((4, 4, 3, 2)),
            ValueError,
            r"image must be 2-D \(height, width\), got shape \(4, 4, 3, 2\)",
        ),
        (np.zeros((0, 4)), ValueError, r"image is empty \(shape \(0, 4\)\)"),
        (3.0, ValueError, r"must be 2-D"),
        (
            np.zeros((4, 4), np.complex64),
            TypeError,
            "image must hold real numbers, not complex64",
        ),
        (np.array([["a", "b"]]), TypeError, "must hold real numbers"),
    ],
)
def test_wrong_images_raise_before_the_library_is_called(spy, bad, error, message):
    with pytest.raises(error, match=message):
        imgop.gaussian_smoothing(bad, 1.0)
    assert spy == []


@pytest.mark.parametrize("bad", [np.zeros((4, 4)), np.zeros((4, 4, 2)), np.zeros((0, 4, 3))])
def test_wrong_tensors_raise_before_the_library_is_called(spy, bad):
    with pytest.raises(ValueError, match="tensor"):
        imgop.tensor_trace(bad)
    assert spy == []


@pytest.mark.parametrize(
    "out, message",
    [
        (
            np.empty((H, W + 1), np.float32),
            r"out has shape \(24, 31\), the result has shape \(24, 30\)",
        ),
        (np.empty((H, W), np.float64), "out has dtype float64, the result is float32"),
        (np.empty((H, 2 * W), np.float32)[:, ::2], "out must be C-contiguous"),
        ([[0.0] * W] * H, "out must be a numpy array"),
    ],
)
def test_out_is_checked(out, message):
    with pytest.raises((ValueError, TypeError), match=message):
        imgop.gaussian_smoothing(REFERENCE, 1.0, out=out)


def test_read_only_out_is_refused():
    out = np.empty((H, W), np.float32)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="out is read-only"):
        imgop.gaussian_smoothing(REFERENCE, 1.0, out=out)


def test_multi_band_out_must_have_planar_bands(rng):
    image = random_image(rng, H, W)
    expected = imgop.hessian_matrix_of_gaussian(image, 1.0)
    out = np.empty_like(expected)  # keeps the planar layout
    assert imgop.hessian_matrix_of_gaussian(image, 1.0, out=out) is not None
    np.testing.assert_array_equal(out, expected)
    with pytest.raises(ValueError, match="bands must be contiguous planes"):
        imgop.hessian_matrix_of_gaussian(image, 1.0, out=np.empty((H, W, 3), np.float32))


def test_results_are_fresh_arrays(rng):
    image = random_image(rng, H, W)
    first, second = imgop.gaussian_smoothing(image, 0.0), imgop.gaussian_smoothing(image, 0.0)
    np.testing.assert_array_equal(first, image)  # scale 0 copies
    assert not np.shares_memory(first, second) and not np.shares_memory(first, image)


def test_kernels_and_matrices_are_array_likes(rng):
    image = random_image(rng, H, W)
    as_list = imgop.convolve(image, [[0, 1, 0], [1, 2, 1], [0, 1, 0]])
    as_int_array = imgop.convolve(image, np.array([[0, 1, 0], [1, 2, 1], [0, 1, 0]]))
    np.testing.assert_array_equal(as_list, as_int_array)
    identity = imgop.affine_warp(image, np.eye(3, dtype=np.int32).tolist(), order=1)
    np.testing.assert_array_equal(identity, image)
