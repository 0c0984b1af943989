"""Arguments every operation shares: out= that is or overlaps an input, wrong types, paths."""

import inspect
import math
import typing

import numpy as np
import pytest

import imgop

H, W = 24, 30
RNG = np.random.default_rng(11)
IMAGE = RNG.uniform(0, 255, (H, W)).astype(np.float32)
BYTES = np.round(IMAGE)  # what the disc filters take without quantising
REGIONS = np.round(IMAGE / 64).astype(np.float32)
MASK = (IMAGE > 200).astype(np.float32)
TENSOR = imgop.structure_tensor(IMAGE, 1.0, 2.0)  # planar bands behind an (h, w, 3) view

# Python function -> arguments of a call that succeeds (every function of imgop.ENTRY_POINTS).
SAMPLES = {
    "convolve": dict(image=IMAGE, kernel=RNG.normal(size=(3, 5))),
    "separable_convolve": dict(
        image=IMAGE, kernel_x=[0.25, 0.5, 0.25], kernel_y=RNG.normal(size=5)
    ),
    "gaussian_smoothing": dict(image=IMAGE, scale=1.0),
    "gaussian_gradient": dict(image=IMAGE, scale=1.0),
    "gaussian_gradient_magnitude": dict(image=IMAGE, scale=1.0),
    "laplacian_of_gaussian": dict(image=IMAGE, scale=1.0),
    "hessian_matrix_of_gaussian": dict(image=IMAGE, scale=1.0),
    "simple_sharpening": dict(image=IMAGE, factor=1.0),
    "gaussian_sharpening": dict(image=IMAGE, factor=0.8, scale=1.0),
    "nonlinear_diffusion": dict(image=IMAGE, edge_threshold=10.0, scale=2.0),
    "structure_tensor": dict(image=IMAGE, inner_scale=1.0, outer_scale=2.0),
    "boundary_tensor": dict(image=IMAGE, scale=1.0),
    "boundary_tensor1": dict(image=IMAGE, scale=1.0),
    "gradient_energy_tensor": dict(
        image=IMAGE, derivative_kernel=[0.5, 0, -0.5], smoothing_kernel=[0.25, 0.5, 0.25]
    ),
    "tensor_eigen_representation": dict(tensor=TENSOR),
    "tensor_trace": dict(tensor=TENSOR),
    "tensor_to_edge_corner": dict(tensor=TENSOR),
    "hourglass_filter": dict(tensor=TENSOR, sigma=1.0, rho=0.4),
    "resize": dict(image=IMAGE, shape=(17, 41), order="cubic"),
    "rotate": dict(image=IMAGE, angle=20.0, order=3, background=7.0),
    "affine_warp": dict(image=IMAGE, matrix=[[1, 0.1, -2], [0.05, 1, 1], [0, 0, 1]], order=2),
    "reflect": dict(image=IMAGE, mode="both"),
    "fourier_transform": dict(image=IMAGE),
    "label_image": dict(image=REGIONS),
    "watersheds": dict(image=IMAGE),
    "region_image_to_crack_edge_image": dict(labels=REGIONS, edge_marker=-1.0),
    "distance_transform": dict(image=MASK, background=0.0, norm="l1"),
    "disc_erosion": dict(image=BYTES, radius=2),
    "disc_dilation": dict(image=BYTES, radius=2),
    "canny_edge_image": dict(image=IMAGE, scale=1.0, threshold=5.0, edge_marker=2.0),
    "difference_of_exponential_edge_image": dict(
        image=IMAGE, scale=1.0, threshold=5.0, edge_marker=2.0
    ),
}
FILE_FUNCTIONS = {"image_info", "read_image", "write_image"}


def _functions():
    return sorted(set(imgop.ENTRY_POINTS.values()))


def test_every_function_has_a_sample_call():
    assert set(_functions()) - FILE_FUNCTIONS == set(SAMPLES)


def _as_arrays(result):
    if isinstance(result, imgop.Regions):
        return [result.labels, np.array(result.count)]
    return [result]


def _array_inputs(name):
    return [p for p, v in SAMPLES[name].items() if not isinstance(v, (str, float, int, tuple))]


def _placed(raw, offset, like, planar):
    """A view of raw at offset with like's shape and dtype (bands as planes when planar)."""
    if planar:
        shape = (like.shape[-1],) + like.shape[:-1]
    else:
        shape = like.shape
    view = raw[offset : offset + like.nbytes].view(like.dtype).reshape(shape)
    return np.moveaxis(view, 0, -1) if planar else view


def _aliasing_cases():
    """(function, input parameter, how): out is the input itself, or overlaps half of it."""
    cases = []
    for name in sorted(SAMPLES):
        expected = getattr(imgop, name)(**SAMPLES[name])
        result = _as_arrays(expected)[0]
        for parameter in _array_inputs(name):
            given = np.asarray(SAMPLES[name][parameter])
            if given.shape == result.shape and given.dtype == result.dtype:
                cases.append((name, parameter, "same"))
            cases.append((name, parameter, "overlap"))
    return cases


@pytest.mark.parametrize("name, parameter, how", _aliasing_cases())
def test_out_may_be_or_overlap_any_input(name, parameter, how):
    """One rule for every function: an input that out overlaps is copied first, so the
    result equals the one written into a fresh array, and other inputs stay as they were."""
    function = getattr(imgop, name)
    arguments = dict(SAMPLES[name])
    result = _as_arrays(function(**arguments))[0]
    given = np.asarray(arguments[parameter])
    if how == "same":
        out = aliased = np.empty_like(given)  # keeps planar bands planar
    else:
        raw = np.zeros(given.nbytes + result.nbytes + 64, np.uint8)
        aliased = _placed(raw, 0, given, given.ndim == 3)
        planar_out = result.ndim == 3 and result.dtype == np.float32
        out = _placed(raw, (given.nbytes // 2) // 64 * 64, result, planar_out)
        assert np.shares_memory(aliased, out)
    aliased[...] = given
    # Expected: the same call into a separate array holding out's values (the edge
    # detectors and background=None keep them where they write nothing).
    separate = np.empty_like(out)
    separate[...] = out
    expected = _as_arrays(function(**arguments, out=separate))
    arguments[parameter] = aliased
    got = _as_arrays(function(**arguments, out=out))
    for want, have in zip(expected, got):
        np.testing.assert_array_equal(have, want)
    np.testing.assert_array_equal(out, separate)


def _wrong_value(hint):
    """A value of the wrong type for a parameter annotated `hint`."""
    text = str(hint)
    if hint is float or text == "typing.Optional[float]":
        return "2"
    if hint is int:
        return 2.5
    if hint is str or text == "typing.Optional[str]":
        return 3
    if "Sequence[int]" in text:
        return (2.5, 3)
    if "PathLike" in text and "ndarray" not in text:
        return 42
    if "ndarray" in text and "Union" not in text.replace("Optional", "Union"):
        return [[0.0]]
    if text == "typing.Optional[numpy.ndarray]":
        return [[0.0] * W] * H
    return {"not": "an array"}  # array-likes


def _type_cases():
    cases = []
    for name in _functions():
        function = getattr(imgop, name)
        hints = typing.get_type_hints(function)
        for parameter in inspect.signature(function).parameters.values():
            if parameter.kind not in (parameter.VAR_KEYWORD, parameter.VAR_POSITIONAL):
                cases.append((name, parameter.name, _wrong_value(hints[parameter.name])))
    return cases


@pytest.fixture(scope="module")
def gray_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("files") / "gray.png"
    imgop.write_image(path, IMAGE)
    return path


@pytest.mark.parametrize("name, parameter, wrong", _type_cases())
def test_a_wrong_type_raises_type_error_naming_the_parameter(
    name, parameter, wrong, gray_file, tmp_path
):
    samples = {
        "image_info": dict(path=gray_file),
        "read_image": dict(path=gray_file, mode="gray"),
        "write_image": dict(path=tmp_path / "x.tif", image=IMAGE),
    }
    arguments = dict(samples.get(name) or SAMPLES[name])
    arguments[parameter] = wrong
    with pytest.raises(TypeError, match=rf"\b{parameter}\b"):
        getattr(imgop, name)(**arguments)
    assert not (tmp_path / "x.tif").exists()


@pytest.mark.parametrize(
    "call",
    [
        lambda p: imgop.write_image(p / "y.png\0.tif", IMAGE),
        lambda p: imgop.write_image(bytes(p / "y.png") + b"\0.tif", IMAGE),
        lambda p: imgop.read_image(p / "x.tif\0.png"),
        lambda p: imgop.image_info(str(p / "x.tif") + "\0"),
    ],
)
def test_a_nul_byte_in_a_path_is_refused(call, tmp_path):
    imgop.write_image(tmp_path / "x.tif", IMAGE)
    with pytest.raises(ValueError, match="NUL byte"):
        call(tmp_path)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["x.tif"]


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: imgop.resize(IMAGE, (2.5, 3)), TypeError, r"shape must hold ints, got \(2.5, 3\)"),
        (lambda: imgop.resize(IMAGE, (20.0, 30)), TypeError, "shape must hold ints"),
        (lambda: imgop.resize(IMAGE, "ab"), TypeError, "shape must be a sequence of ints"),
        (lambda: imgop.gaussian_smoothing(IMAGE, None), TypeError, "scale must be a real number"),
        (lambda: imgop.gaussian_smoothing(IMAGE, True), TypeError, "scale must be a real number"),
        (lambda: imgop.gaussian_smoothing(IMAGE, 1 + 2j), TypeError, "scale must be a real number"),
        (lambda: imgop.rotate(IMAGE, 10.0, order=3.0), TypeError, "order must be an int"),
        (lambda: imgop.reflect(IMAGE, ["both"]), TypeError, "mode must be a str"),
        (
            lambda: imgop.gaussian_smoothing([[1, 2], [3]], 1.0),
            ValueError,
            "image is not a rectangular array",
        ),
        (
            lambda: imgop.gaussian_gradient(IMAGE, 0.02),
            imgop.ImgopError,
            r"scale 0.02 is below 0x1.af9dd4p-6 \(about 0.0263",
        ),
        (
            lambda: imgop.hessian_matrix_of_gaussian(IMAGE, 0.026),
            imgop.ImgopError,
            "below 0x1.af9dd4p-6",
        ),
        (
            lambda: imgop.gaussian_gradient_magnitude(IMAGE, 0.026),
            imgop.ImgopError,
            "below 0x1.af9dd4p-6",
        ),
        (
            lambda: imgop.structure_tensor(IMAGE, 0.0263, 1.0),
            imgop.ImgopError,
            "inner_scale 0.0263 is below 0x1.af9dd4p-6",
        ),
        (
            lambda: imgop.canny_edge_image(IMAGE, 0.02, 1.0),
            imgop.ImgopError,
            "scale 0.02 is below 0x1.af9dd4p-6",
        ),
        (
            lambda: imgop.resize(IMAGE, (70000, 70000), "nearest"),
            imgop.ImgopError,
            r"a 70000 x 70000 image has more than 2\^31 - 1 pixels",
        ),
        (
            lambda: imgop.difference_of_exponential_edge_image(IMAGE, 2e8, 1.0),
            imgop.ImgopError,
            r"scale 200000000.0 is above 186528048: VIGRA's exponential filter width",
        ),
        (
            lambda: imgop.boundary_tensor(IMAGE * 1e30, 1e-3),
            imgop.ImgopError,
            "the tensor overflows float32",
        ),
    ],
)
def test_refusals_name_their_reason(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_the_smallest_derivative_scale_is_the_librarys():
    smallest = float.fromhex("0x1.af9dd4p-6")
    below = float(np.nextafter(np.float32(smallest), np.float32(0)))
    assert imgop.gaussian_gradient(IMAGE, smallest).shape == (H, W, 2)
    with pytest.raises(imgop.ImgopError, match="below 0x1.af9dd4p-6"):
        imgop.gaussian_gradient(IMAGE, below)
    assert math.isfinite(imgop.laplacian_of_gaussian(IMAGE, below).sum())


def _dask_cases():
    dask = pytest.importorskip("imgop.dask")
    cases = []
    for name in dask.__all__:
        function = getattr(dask, name)
        if not inspect.isfunction(function) or name not in imgop.__all__:
            continue  # a class or a helper such as store, not an operation
        arguments = dict(SAMPLES[name])
        first = next(iter(arguments))
        for dtype in (np.complex64, object):
            cases.append((name, first, arguments, dtype))
    return cases


@pytest.mark.parametrize("name, first, arguments, dtype", _dask_cases())
def test_tiled_functions_refuse_the_dtypes_the_whole_image_functions_refuse(
    name, first, arguments, dtype
):
    import imgop.dask

    arguments = dict(arguments)
    arguments[first] = np.asarray(arguments[first]).astype(dtype)
    with pytest.raises(TypeError, match=f"{first} must hold real numbers"):
        getattr(imgop, name)(**arguments)
    with pytest.raises(TypeError, match=f"{first} must hold real numbers"):
        getattr(imgop.dask, name)(**arguments)


@pytest.mark.parametrize("name", sorted(SAMPLES))
def test_every_call_of_one_shape_is_checked_as_the_first(name):
    """The argument checks do not depend on the calls before: a call with positional
    arguments, repeated with a wrong type in any one of them, raises TypeError naming that
    parameter (out= overlapping an input, call after call: the aliasing test above)."""
    function = getattr(imgop, name)
    arguments = SAMPLES[name]
    positional = list(arguments.values())
    function(*positional)
    hints = typing.get_type_hints(function)
    for at, parameter in enumerate(arguments):
        wrong = list(positional)
        wrong[at] = _wrong_value(hints[parameter])
        with pytest.raises(TypeError, match=rf"\b{parameter}\b"):
            function(*wrong)
