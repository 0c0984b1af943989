"""Tiled dask execution equals the whole-image call bit for bit."""

import contextlib
import warnings

import dask.array as da
import numpy as np
import pytest

import imgop
import imgop.dask as idask

H, W = 45, 71  # non-square, both odd

# Chunkings that put chunk edges everywhere awkward: chunks far smaller than
# most halos, a last chunk of one pixel, uneven runs, one chunk.
CHUNKINGS = [
    ((3,) * 15, (4,) * 17 + (3,)),
    ((20, 20, 4, 1), (30, 40, 1)),
    ((1, 12, 31, 1), (2, 3, 66)),
    ((H,), (W,)),
]


class Taps(tuple):
    """The shape of a random kernel."""


GET_SMALL = ([0.5, 0.0, -0.5], [0.25, 0.5, 0.25])
GET_LARGE = ([0.1, -0.2, 0.3, 0.0, -0.3, 0.2, -0.1, 0.05, -0.05], [0.2, 0.6, 0.2])

# (function name, input kind, parameters): every tiled operation, with the
# kernel sizes at their extremes (one tap, the smallest radius, the largest
# kernel the 45-pixel side takes, a halo far beyond every chunk).
CASES = [
    ("gaussian_smoothing", "image", dict(scale=0.0)),
    ("gaussian_smoothing", "image", dict(scale=0.05)),
    ("gaussian_smoothing", "image", dict(scale=2.3)),
    ("gaussian_smoothing", "image", dict(scale=7.1)),  # radius 21: 43 of 45 taps
    ("gaussian_gradient", "image", dict(scale=0.05)),
    ("gaussian_gradient", "image", dict(scale=3.0)),
    ("gaussian_gradient_magnitude", "image", dict(scale=1.2)),
    ("laplacian_of_gaussian", "image", dict(scale=0.05)),
    ("laplacian_of_gaussian", "image", dict(scale=2.5)),
    ("hessian_matrix_of_gaussian", "image", dict(scale=1.7)),
    ("gaussian_sharpening", "image", dict(factor=1.5, scale=0.0)),
    ("gaussian_sharpening", "image", dict(factor=0.8, scale=2.0)),
    ("simple_sharpening", "image", dict(factor=0.7)),
    ("convolve", "image", dict(kernel=Taps((1, 1)))),
    ("convolve", "image", dict(kernel=Taps((3, 5)))),
    ("convolve", "image", dict(kernel=Taps((9, 1)))),
    ("separable_convolve", "image", dict(kernel_x=Taps((1,)), kernel_y=Taps((7,)))),
    ("separable_convolve", "image", dict(kernel_x=Taps((11,)), kernel_y=Taps((3,)))),
    ("structure_tensor", "image", dict(inner_scale=0.05, outer_scale=0.0)),
    ("structure_tensor", "image", dict(inner_scale=1.5, outer_scale=3.0)),
    ("boundary_tensor", "image", dict(scale=0.1)),  # radius 0: one tap
    ("boundary_tensor", "image", dict(scale=0.125)),  # radius 1
    ("boundary_tensor", "image", dict(scale=2.5)),
    ("boundary_tensor1", "image", dict(scale=1.0)),
    (
        "gradient_energy_tensor",
        "image",
        dict(derivative_kernel=GET_SMALL[0], smoothing_kernel=GET_SMALL[1]),
    ),
    (
        "gradient_energy_tensor",
        "image",
        dict(derivative_kernel=GET_LARGE[0], smoothing_kernel=GET_LARGE[1]),
    ),
    (
        "gradient_energy_tensor",
        "image",
        dict(derivative_kernel=[0.5, -0.5], smoothing_kernel=[]),
    ),  # even, empty
    ("tensor_eigen_representation", "tensor", {}),
    ("tensor_trace", "tensor", {}),
    ("tensor_to_edge_corner", "tensor", {}),
    ("hourglass_filter", "tensor", dict(sigma=0.1, rho=0.4)),  # radius 0
    ("hourglass_filter", "tensor", dict(sigma=1.4, rho=0.0)),
    ("hourglass_filter", "tensor", dict(sigma=2.0, rho=0.7)),
    ("disc_erosion", "image", dict(radius=0)),
    ("disc_erosion", "image", dict(radius=4)),
    ("disc_dilation", "image", dict(radius=1)),
    ("disc_dilation", "image", dict(radius=200)),  # beyond the whole image
    ("reflect", "image", dict(mode="upside-down")),
    ("reflect", "image", dict(mode="left-right")),
    ("reflect", "image", dict(mode="both")),
]


def kernels(params, rng):
    """Random kernels in place of the Taps(shape) of a case."""
    return {k: rng.uniform(-1.0, 1.0, v) if isinstance(v, Taps) else v for k, v in params.items()}


def inputs(kind, rng):
    image = rng.uniform(-20.0, 280.0, (H, W)).astype(np.float32)  # both sides of 0..255
    if kind == "image":
        return image
    return imgop.structure_tensor(image, 1.0, 1.5)


def quantisation_asserted(name):
    """The disc filters warn that these inputs (both sides of 0..255, not whole) are
    quantised: the warning is asserted for them; the other operations warn of nothing."""
    if name.startswith("disc_"):
        return pytest.warns(imgop.QuantisationWarning, match=name)
    return contextlib.nullcontext()


def whole_image(name, source, params):
    """The whole-image call the tiled results are held against."""
    with quantisation_asserted(name):
        return getattr(imgop, name)(source, **params)


def same_bits(a, b):
    a, b = np.asarray(a), np.asarray(b)
    return (
        a.shape == b.shape
        and a.dtype == b.dtype
        and np.array_equal(a.view(np.uint32), b.view(np.uint32))
    )


def expected_and_tiled(name, kind, params, chunks, rng):
    source = inputs(kind, rng)
    params = kernels(params, rng)
    whole = whole_image(name, source, params)
    if kind == "tensor":
        chunks = chunks + ((3,),)
    tiled = getattr(idask, name)(da.from_array(source, chunks=chunks), **params)
    return whole, tiled


def case_id(name, params):
    shown = (
        f"{k}={'x'.join(map(str, v)) if isinstance(v, Taps) else v}" for k, v in params.items()
    )
    return "-".join([name, *(s for s in shown if "[" not in s)])


CASE_IDS = [case_id(name, params) for name, _, params in CASES]


@pytest.mark.parametrize("name, kind, params", CASES, ids=CASE_IDS)
def test_tiled_equals_whole_image(name, kind, params):
    for number, chunks in enumerate(CHUNKINGS):
        rng = np.random.default_rng(number)
        whole, tiled = expected_and_tiled(name, kind, params, chunks, rng)
        with quantisation_asserted(name):
            result = tiled.compute(scheduler="threads")
        assert same_bits(result, whole), f"chunks {chunks}: {np.abs(result - whole).max()}"
        assert tiled.shape == whole.shape and tiled.dtype == whole.dtype


def test_tiled_on_the_process_scheduler():
    rng = np.random.default_rng(5)
    image = inputs("image", rng)
    tiled = idask.structure_tensor(da.from_array(image, chunks=(10, 13)), 1.0, 2.0)
    assert same_bits(
        tiled.compute(scheduler="processes", num_workers=2),
        imgop.structure_tensor(image, 1.0, 2.0),
    )


def test_chunks_grow_to_hold_the_halo_and_the_kernel():
    image = da.zeros((H, W), np.float32, chunks=(4, 1))
    # scale 2: radius 6, 13 taps; a border chunk needs 13 - 6 = 7 samples.
    result = idask.gaussian_smoothing(image, 2.0)
    assert min(result.chunks[0]) >= 7 and min(result.chunks[1]) >= 7
    assert result.chunks[0][0] == 8  # merged from the original edges at 4, 8, ...


def test_kernel_longer_than_the_image_is_refused_like_the_whole_image_call():
    image = np.ones((12, 40), np.float32)
    with pytest.raises(imgop.ImgopError):
        imgop.gaussian_smoothing(image, 2.0)  # 13 taps > 12 rows
    with pytest.raises(imgop.ImgopError):
        idask.gaussian_smoothing(da.from_array(image, chunks=5), 2.0).compute()


def test_merged_chunks():
    assert idask.merged_chunks((3, 3, 3, 1), 5) == (10,)
    assert idask.merged_chunks((3, 3, 3, 3), 5) == (6, 6)
    assert idask.merged_chunks((10, 10, 1), 5) == (10, 11)
    assert idask.merged_chunks((2, 2), 5) == (4,)
    assert idask.merged_chunks((7, 7), 1) == (7, 7)


WHOLE_IMAGE_CASES = [
    ("nonlinear_diffusion", dict(edge_threshold=20.0, scale=2.0)),
    ("distance_transform", dict(background=0.0, norm="l2")),
    ("fourier_transform", {}),
    ("canny_edge_image", dict(scale=1.0, threshold=5.0)),
    ("difference_of_exponential_edge_image", dict(scale=1.0, threshold=5.0)),
    ("resize", dict(shape=(30, 90), order="cubic")),
    ("rotate", dict(angle=17.0, order=3)),
    (
        "affine_warp",
        dict(matrix=[[0.9, 0.1, 2.0], [-0.1, 1.1, -3.0], [0.0, 0.0, 1.0]], order=1),
    ),
]


@pytest.mark.parametrize("name, params", WHOLE_IMAGE_CASES, ids=[c[0] for c in WHOLE_IMAGE_CASES])
def test_whole_image_operations_warn_and_run_on_one_chunk(name, params):
    rng = np.random.default_rng(9)
    image = np.where(rng.uniform(size=(H, W)) < 0.7, 0.0, rng.uniform(0, 255, (H, W))).astype(
        np.float32
    )
    with pytest.warns(idask.WholeImageWarning, match=name):
        tiled = getattr(idask, name)(da.from_array(image, chunks=(7, 9)), **params)
    assert tiled.numblocks == (1, 1)
    whole = getattr(imgop, name)(image, **params)
    result = tiled.compute()
    assert result.dtype == whole.dtype and np.array_equal(
        result.view(np.uint8), whole.view(np.uint8)
    )


def test_a_dilation_window_of_2_24_pixels_runs_on_one_chunk():
    image = da.zeros((4097, 4097), np.float32, chunks=1024)
    with pytest.warns(idask.WholeImageWarning, match="disc_dilation"):
        assert idask.disc_dilation(image, 2048).numblocks == (1, 1)
    assert idask.disc_dilation(image, 2047).numblocks == (2, 2)


def misaligned(array):
    """A copy of array whose data starts one byte past an aligned address."""
    raw = np.zeros(array.nbytes + 1, np.uint8)
    view = np.frombuffer(raw.data, array.dtype, array.size, offset=1).reshape(array.shape)
    view[...] = array
    assert not view.flags.aligned
    return view


@pytest.mark.parametrize(
    "name, kind, params",
    [
        (
            "gaussian_smoothing",
            "image",
            dict(scale=0.0),
        ),  # no halo: the chunks go to the library as they are
        ("tensor_trace", "tensor", {}),
        ("reflect", "image", dict(mode="both")),
        ("distance_transform", "image", {}),
    ],
)
def test_chunks_of_misaligned_memory(name, kind, params):
    # As dask.distributed delivers chunks: views into message bytes, not float-aligned.
    source = inputs(kind, np.random.default_rng(4))
    chunks = (10, 30, 3)[: source.ndim]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", idask.WholeImageWarning)
        tiled = getattr(idask, name)(da.from_array(misaligned(source), chunks=chunks), **params)
    assert same_bits(tiled.compute(scheduler="threads"), getattr(imgop, name)(source, **params))


def test_tiled_operations_do_not_warn():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        idask.gaussian_smoothing(da.zeros((20, 20), np.float32, chunks=5), 1.0).compute()


def test_inputs_of_other_types_are_converted_like_the_whole_image_call():
    image = np.arange(H * W, dtype=np.uint16).reshape(H, W)
    tiled = idask.gaussian_smoothing(da.from_array(image, chunks=(9, 11)), 1.5)
    assert same_bits(tiled.compute(), imgop.gaussian_smoothing(image, 1.5))


def test_wrong_shapes_are_refused():
    with pytest.raises(ValueError, match="height, width"):
        idask.gaussian_smoothing(da.zeros((4, 4, 3), chunks=2), 1.0)
    with pytest.raises(ValueError, match="height, width, 3"):
        idask.tensor_trace(da.zeros((4, 4), chunks=2))
