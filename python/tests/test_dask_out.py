"""Tiled results stored in place (out=) equal the whole-image call bit for bit."""

import warnings

import dask
import dask.array as da
import numpy as np
import pytest
import tifffile
import zarr

import imgop
import imgop.dask as idask
from test_dask import (
    CASE_IDS,
    CASES,
    CHUNKINGS,
    WHOLE_IMAGE_CASES,
    inputs,
    kernels,
    quantisation_asserted,
    same_bits,
    whole_image,
)


def numpy_out(shape, dtype, folder):
    return np.full(shape, np.nan, dtype)


def memmap_out(shape, dtype, folder):
    mapped = np.memmap(folder / "out.raw", dtype, "w+", shape=shape)
    mapped[...] = np.nan
    return mapped


def zarr_out(shape, dtype, folder):
    # Stored chunks of 16 x 16 cross most of the tiled result's chunk edges.
    chunks = (16, 16) + tuple(shape[2:])
    return zarr.open(folder / "out.zarr", "w", shape=shape, chunks=chunks, dtype=dtype)


OUTS = {"numpy": numpy_out, "memmap": memmap_out, "zarr": zarr_out}


def unwrapped(out):
    return out[...] if isinstance(out, zarr.Array) else np.asarray(out)


@pytest.mark.parametrize("kind_of_out", OUTS)
@pytest.mark.parametrize("name, kind, params", CASES, ids=CASE_IDS)
def test_results_stored_into_out_equal_the_whole_image_call(
    name, kind, params, kind_of_out, tmp_path
):
    for number, chunks in enumerate(CHUNKINGS):
        rng = np.random.default_rng(number)
        image = inputs(kind, rng)
        case_params = kernels(params, rng)
        whole = whole_image(name, image, case_params)
        out = OUTS[kind_of_out](whole.shape, whole.dtype, tmp_path)
        tiled_chunks = chunks + ((3,),) if kind == "tensor" else chunks
        with dask.config.set(scheduler="threads"), quantisation_asserted(name):
            returned = getattr(idask, name)(
                da.from_array(image, chunks=tiled_chunks), **case_params, out=out
            )
        assert returned is out
        assert same_bits(unwrapped(out), whole), f"chunks {chunks}"


# Sides of picked chunks: smaller than most halos, uneven against 45 x 71, one chunk.
SIDES = [3, 7, 16, 80]


@pytest.mark.parametrize("name, kind, params", CASES, ids=CASE_IDS)
def test_numpy_inputs_read_in_windows_equal_the_whole_image_call(name, kind, params):
    # A numpy input stored into out= on threads: each task reads its own padded window.
    for number, side in enumerate(SIDES):
        rng = np.random.default_rng(number)
        image = inputs(kind, rng)
        case_params = kernels(params, rng)
        whole = whole_image(name, image, case_params)
        out = np.full(whole.shape, np.nan, whole.dtype)
        with dask.config.set({"scheduler": "threads", "imgop.chunk-side": side}):
            with quantisation_asserted(name):
                getattr(idask, name)(image, **case_params, out=out)
        assert same_bits(out, whole), f"chunk side {side}"


@pytest.mark.parametrize("name, kind, params", CASES, ids=CASE_IDS)
def test_numpy_inputs_in_bands_of_whole_rows_equal_the_whole_image_call(name, kind, params):
    # No chunk side set: a numpy input into a numpy out= on threads runs in full-width bands
    # (6000 x 60 on 4 workers: bands of 1092 rows, the last one 540).
    rng = np.random.default_rng(3)
    image = rng.uniform(-20.0, 280.0, (6000, 60)).astype(np.float32)
    if kind == "tensor":
        image = imgop.structure_tensor(image, 1.0, 1.5)
    case_params = kernels(params, rng)
    whole = whole_image(name, image, case_params)
    out = np.full(whole.shape, np.nan, whole.dtype)
    with dask.config.set({"scheduler": "threads", "num_workers": 4}):
        with quantisation_asserted(name):
            getattr(idask, name)(image, **case_params, out=out)
    assert same_bits(out, whole)


@pytest.mark.parametrize(
    "shape, halo, workers, rows",
    [
        ((8192, 8192), 12, 8, 256),  # 32 bands for 8 workers
        ((8192, 8192), 12, 1, 512),  # never above 2048^2 pixels
        ((8192, 8192), 40, 8, 320),  # never below 8 halos
        ((6000, 60), 3, 4, 1092),  # never below 256^2 pixels
        ((45, 71), 3, 8, 45),  # never more than the image
    ],
)
def test_picked_band_rows(shape, halo, workers, rows):
    assert idask.picked_band_rows(shape, halo, workers) == rows


@pytest.mark.parametrize("name, params", WHOLE_IMAGE_CASES, ids=[c[0] for c in WHOLE_IMAGE_CASES])
def test_whole_image_operations_store_into_out(name, params):
    image = inputs("image", np.random.default_rng(2))
    whole = getattr(imgop, name)(image, **params)
    out = np.zeros(whole.shape, whole.dtype)
    with pytest.warns(idask.WholeImageWarning):
        getattr(idask, name)(da.from_array(image, chunks=(7, 9)), **params, out=out)
    assert np.array_equal(out.view(np.uint8), whole.view(np.uint8))


@pytest.mark.parametrize(
    "out, reason",
    [
        (np.zeros((45, 70), np.float32), "shape"),
        (np.zeros((45, 71, 1), np.float32), "shape"),
        (np.zeros((45, 71), np.float64), "dtype"),
        (np.zeros((45, 71), np.int32), "dtype"),
        (np.broadcast_to(np.float32(7.0), (45, 71)), "read-only"),
    ],
)
def test_unfit_out_is_refused_and_left_untouched(out, reason):
    before = np.array(out, copy=True)
    image = inputs("image", np.random.default_rng(0))
    with pytest.raises(ValueError, match=reason):
        idask.gaussian_smoothing(image, 1.0, out=out)
    assert np.array_equal(np.asarray(out), before)


@pytest.mark.parametrize(
    "shape, halo, workers, side",
    [
        ((8192, 8192), 16, 8, 1024),  # 64 chunks for 8 workers
        ((8192, 8192), 16, 15, 1024),  # 64 >= 60
        ((8192, 8192), 16, 1, 2048),  # never above 2048
        ((8192, 8192), 16, 4, 2048),
        ((8192, 8192), 200, 8, 1600),  # never below 8 halos
        ((300, 500), 0, 8, 256),  # never below 256
        ((60000, 100), 2, 2, 2048),  # 30 chunks of 2048 rows
    ],
)
def test_picked_chunk_sides(shape, halo, workers, side):
    assert idask.picked_chunk_side(shape, halo, workers) == side


def test_numpy_and_stored_inputs_get_picked_chunks(tmp_path):
    image = np.zeros((3000, 2000), np.float32)
    with dask.config.set(num_workers=4):
        # 16 chunks of 512 for 4 workers; halo 13 (scale 4)
        assert idask.gaussian_smoothing(image, 4.0).chunks[1][:3] == (512, 512, 512)
        stored = zarr.open(tmp_path / "in.zarr", "w", shape=image.shape, chunks=(300, 96))
        chunks = idask.gaussian_smoothing(stored, 4.0).chunks
        assert chunks[0][0] == 300 and chunks[1][0] == 480  # multiples of the stored chunks


def tiled_tiff(path, image, tile=(16, 32)):
    tifffile.imwrite(path, image, tile=tile, compression="zlib")
    return path


def zarr_input(path, image):
    stored = zarr.open(path, "w", shape=image.shape, chunks=(20, 24), dtype=image.dtype)
    stored[...] = image
    return stored


SOURCES = {
    "tiff": lambda folder, image: idask.TiffTiles(tiled_tiff(folder / "in.tif", image)),
    "zarr": lambda folder, image: zarr_input(folder / "in.zarr", image),
}

STORED_CASES = [
    ("gaussian_smoothing", dict(scale=2.0), (32, 32)),
    ("structure_tensor", dict(inner_scale=1.0, outer_scale=2.5), (40, 25, 1)),
    ("disc_dilation", dict(radius=3), (200, 300)),
]


@pytest.mark.parametrize("source", SOURCES)
@pytest.mark.parametrize("name, params, out_chunks", STORED_CASES, ids=[c[0] for c in STORED_CASES])
def test_stored_input_to_zarr_output_on_threads(source, name, params, out_chunks, tmp_path):
    image = np.random.default_rng(8).integers(0, 65535, (150, 230), dtype=np.uint16)
    whole = whole_image(name, image, params)
    out = zarr.open(tmp_path / "out.zarr", "w", shape=whole.shape, chunks=out_chunks, dtype="f4")
    with dask.config.set({"scheduler": "threads", "imgop.chunk-side": 16}):
        tiled_input = SOURCES[source](tmp_path, image)
        assert getattr(idask, name)(tiled_input, **params).numblocks[:2] != (1, 1)
        with quantisation_asserted(name):
            getattr(idask, name)(tiled_input, **params, out=out)
    assert same_bits(zarr.open(tmp_path / "out.zarr", "r")[...], whole)


@pytest.mark.parametrize("kind_of_out", ["numpy", "memmap", "zarr"])
def test_out_on_the_process_scheduler(kind_of_out, tmp_path):
    image = np.random.default_rng(6).uniform(0, 255, (90, 120)).astype(np.float32)
    whole = imgop.structure_tensor(image, 1.0, 2.0)
    out = OUTS[kind_of_out](whole.shape, whole.dtype, tmp_path)
    with dask.config.set(scheduler="processes", num_workers=2):
        idask.structure_tensor(da.from_array(image, chunks=(30, 40)), 1.0, 2.0, out=out)
    assert same_bits(unwrapped(out), whole)


def test_every_chunk_is_counted_once():
    image = np.random.default_rng(1).uniform(0, 255, (100, 90)).astype(np.float32)
    tiled = idask.gaussian_smoothing(da.from_array(image, chunks=(30, 40)), 1.0)
    calls = []
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        idask.store(tiled, np.empty(tiled.shape, np.float32), on_chunk=lambda: calls.append(1))
    assert len(calls) == 4 * 3


def _inputs_as_own_out(kind_of_source, image, folder):
    """(input, out): the same numpy array, two views of one buffer a row apart, or the
    same zarr array."""
    if kind_of_source == "numpy":
        same = image.copy()
        return same, same
    if kind_of_source == "shifted":
        buffer = np.empty((image.shape[0] + 1,) + image.shape[1:], image.dtype)
        buffer[1:] = image
        return buffer[1:], buffer[:-1]
    chunks = (16, 16) + image.shape[2:]
    stored = zarr.open(folder / "io.zarr", "w", shape=image.shape, chunks=chunks, dtype=image.dtype)
    stored[...] = image
    return stored, zarr.open(folder / "io.zarr", "r+")


OWN_OUT_CASES = CASES + [(name, "image", params) for name, params in WHOLE_IMAGE_CASES]


@pytest.mark.parametrize("kind_of_source", ["numpy", "shifted", "zarr"])
@pytest.mark.parametrize(
    "name, kind, params",
    OWN_OUT_CASES,
    ids=CASE_IDS + [name for name, _ in WHOLE_IMAGE_CASES],
)
def test_an_out_that_is_or_overlaps_the_input_gives_the_whole_image_result(
    name, kind, params, kind_of_source, tmp_path
):
    rng = np.random.default_rng(11)
    image = inputs(kind, rng)
    case_params = kernels(params, rng)
    whole = whole_image(name, image, case_params)
    if whole.shape != image.shape or whole.dtype != image.dtype:
        pytest.skip("the result cannot be stored into its input")
    source, out = _inputs_as_own_out(kind_of_source, image, tmp_path)
    with dask.config.set({"scheduler": "threads", "imgop.chunk-side": 16}):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", idask.WholeImageWarning)
            with quantisation_asserted(name):
                getattr(idask, name)(source, **case_params, out=out)
    assert same_bits(unwrapped(out), whole)
