"""Dask arrays that only read a stored or numpy array are read window by window."""

import dask
import dask.array as da
import numpy as np
import pytest
import zarr

import imgop
import imgop.dask as idask


@pytest.fixture
def stored(tmp_path):
    image = np.random.default_rng(4).uniform(0, 255, (150, 130)).astype(np.float32)
    source = zarr.open(str(tmp_path / "in.zarr"), "w", shape=image.shape, chunks=(32, 48))
    source[:] = image
    return image, source


def _windows_read(monkeypatch):
    read = []
    run = idask._run_window

    def counting(*, block_info=None, **kwargs):
        read.append(block_info[None]["chunk-location"])
        return run(block_info=block_info, **kwargs)

    monkeypatch.setattr(idask, "_run_window", counting)
    return read


@pytest.mark.parametrize("kind", ["from_zarr", "from_array of zarr", "from_array of numpy"])
def test_plain_dask_inputs_are_read_window_by_window(stored, monkeypatch, kind):
    image, source = stored
    x = {
        "from_zarr": lambda: da.from_zarr(source),
        "from_array of zarr": lambda: da.from_array(source, chunks=(64, 48)),
        "from_array of numpy": lambda: da.from_array(image, chunks=(50, 65)),
    }[kind]()
    read = _windows_read(monkeypatch)
    out = zarr.zeros(image.shape, chunks=(50, 130), dtype=np.float32)
    with dask.config.set(scheduler="threads"):
        idask.gaussian_smoothing(x, 3.0, out=out)
    assert sorted(read) == sorted(np.ndindex(*x.numblocks))  # its own chunks, each once
    assert out[:].tobytes() == imgop.gaussian_smoothing(image, 3.0).tobytes()


@pytest.mark.parametrize(
    "make",
    [
        lambda image, source: da.from_zarr(source) + 1,
        lambda image, source: da.from_zarr(source)[1:],
        lambda image, source: da.from_array(image[:, 1:], chunks=40),
        lambda image, source: da.from_array(image.astype(np.float64), chunks=40) * 2,
    ],
    ids=["computed", "sliced", "numpy view", "numpy computed"],
)
def test_other_dask_inputs_run_as_their_graph(stored, monkeypatch, make):
    image, source = stored
    x = make(image, source)
    read = _windows_read(monkeypatch)
    out = np.empty(x.shape, np.float32)
    idask.gaussian_smoothing(x, 2.0, out=out)
    assert read == []
    assert out.tobytes() == imgop.gaussian_smoothing(x.compute(), 2.0).tobytes()


def test_stored_inputs_stream_in_bounded_chunks(tmp_path):
    source = zarr.open(str(tmp_path / "big.zarr"), "w", shape=(20000, 20000), chunks=(512, 512))
    chunks = idask._picked_chunks(source, 12, None)
    assert chunks == (idask.STREAMED_CHUNK, idask.STREAMED_CHUNK)
    assert idask._picked_chunks(source, 300, None) == (2048, 2048)  # eight halos at least


@pytest.mark.parametrize(
    "operation, params, halo",
    [
        ("structure_tensor", {"inner_scale": 1.0, "outer_scale": 4.0}, (16, 16)),  # 4 + 12
        ("convolve", {"kernel": np.ones((3, 7))}, (1, 3)),
        ("separable_convolve", {"kernel_x": np.ones(5), "kernel_y": np.ones(9)}, (4, 2)),
        (
            "gradient_energy_tensor",
            {"derivative_kernel": [1, 0, -1], "smoothing_kernel": [1] * 5},
            (6, 6),
        ),
        ("tensor_trace", {}, (0, 0)),
    ],
)
def test_the_public_halo_is_the_padding_of_the_chunks(operation, params, halo):
    assert idask.halo(operation, **params) == halo


def test_operations_without_a_halo_are_named():
    with pytest.raises(ValueError, match="not tiled with a halo"):
        idask.halo("resize", shape=(3, 3))
