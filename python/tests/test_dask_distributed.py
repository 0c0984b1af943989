"""Tiled results on a dask.distributed LocalCluster of two worker processes (loopback only)."""

import os

import dask
import dask.array as da
import numpy as np
import pytest
import tifffile
import zarr

import imgop
import imgop.dask as idask
from test_cli import run_command
from test_dask import CASES, CHUNKINGS, inputs, kernels, same_bits, whole_image
from test_dask_tiled import check_failed_run, corrupt_run

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=2,
        processes=True,
        host="127.0.0.1",
        dashboard_address="127.0.0.1:0",
        protocol="tcp",
    )
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


def finished(client, graphs):
    """The computed graphs; a worker that dies fails the test instead of hanging it."""
    futures = client.compute(graphs)
    distributed.wait(futures, timeout=120)
    return client.gather(futures)


def test_every_tiled_operation_on_two_worker_processes(client):
    chunks = CHUNKINGS[1]  # a last chunk of one pixel on both axes
    expected, graphs = [], []
    for number, (name, kind, params) in enumerate(CASES):
        rng = np.random.default_rng(number)
        source = inputs(kind, rng)
        params = kernels(params, rng)
        expected.append(whole_image(name, source, params))
        tiled_chunks = chunks + ((3,),) if kind == "tensor" else chunks
        graphs.append(getattr(idask, name)(da.from_array(source, chunks=tiled_chunks), **params))
    results = finished(client, graphs)
    for (name, _, params), result, whole in zip(CASES, results, expected):
        assert same_bits(result, whole), (name, params)


def worker_state():
    from imgop import _lib

    return os.getpid(), _lib._library is not None


def test_each_worker_process_loads_the_library_itself(client):
    image = np.random.default_rng(3).uniform(0, 255, (300, 200)).astype(np.float32)
    tiled = idask.gaussian_smoothing(da.from_array(image, chunks=(30, 40)), 2.0)
    assert same_bits(finished(client, [tiled])[0], imgop.gaussian_smoothing(image, 2.0))
    states = client.run(worker_state)
    pids = {pid for pid, _ in states.values()}
    assert len(states) == 2 and os.getpid() not in pids
    assert all(loaded for _, loaded in states.values())


def stored_sources(folder, image):
    """The same image as a tiled TIFF (read by TiffTiles) and as a zarr array in files."""
    tifffile.imwrite(folder / "in.tif", image, tile=(16, 32), compression="zlib")
    stored = zarr.open(folder / "in.zarr", "w", shape=image.shape, chunks=(20, 24), dtype="u2")
    stored[...] = image
    return {"tiff": idask.TiffTiles(folder / "in.tif"), "zarr": stored}


def outs(folder, shape):
    """Targets the workers write themselves (memmap, zarr in files) and one they send back to."""
    mapped = np.memmap(folder / "out.raw", np.float32, "w+", shape=shape)
    mapped[...] = np.nan
    return {
        "numpy": np.full(shape, np.nan, np.float32),
        "memmap": mapped,
        "zarr": zarr.open(
            folder / "out.zarr", "w", shape=shape, chunks=(48, 40, 3), dtype=np.float32
        ),
    }


@pytest.mark.parametrize("source", ["tiff", "zarr"])
def test_stored_inputs_into_every_out_on_two_worker_processes(client, source, tmp_path):
    image = np.random.default_rng(12).integers(0, 65535, (150, 230), dtype=np.uint16)
    whole = imgop.structure_tensor(image, 1.0, 2.5)
    tiled_input = stored_sources(tmp_path, image)[source]
    for kind, out in outs(tmp_path, whole.shape).items():
        with dask.config.set({"scheduler": client, "imgop.chunk-side": 30}):
            idask.structure_tensor(tiled_input, 1.0, 2.5, out=out)
        written = out[...] if kind == "zarr" else np.asarray(out)
        assert same_bits(written, whole), kind


@pytest.mark.parametrize("older_output", [False, True])
def test_the_tiled_command_on_the_cluster_fails_on_a_corrupt_tile(
    client, older_output, tmp_path, monkeypatch
):
    monkeypatch.setenv("DASK_IMGOP__CHUNK_SIDE", "32")
    command = corrupt_run(tmp_path, older_output)
    done = run_command(*command, "--scheduler", client.scheduler.address)
    check_failed_run(done, tmp_path, older_output)


def test_tiled_labels_on_two_worker_processes(client):
    from test_dask_labels import blobs

    image = blobs(np.random.default_rng(8), 90, 70, values=3)
    expected = imgop.label_image(image, background=0)
    got = idask.label_image(da.from_array(image, chunks=(16, 23)), background=0)
    assert got.count == expected.count
    assert finished(client, [got.labels])[0].tobytes() == expected.labels.tobytes()
