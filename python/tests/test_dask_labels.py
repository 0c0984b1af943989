"""Tiled labelling gives the whole-image call's labels and count on any chunking."""

import dask
import dask.array as da
import numpy as np
import pytest
import zarr

import imgop
import imgop.dask as idask


def blobs(rng, h, w, values=2, density=0.5, grain=3):
    """Objects of `values` kinds a few pixels wide, crossing chunk borders in every
    direction, on 0: a coarse random mask grown to (h, w)."""
    coarse = rng.integers(1, values + 1, (h // grain + 1, w // grain + 1))
    coarse[rng.random(coarse.shape) > density] = 0
    image = np.kron(coarse, np.ones((grain, grain)))[:h, :w].astype(np.float32)
    image[rng.random((h, w)) < 0.03] = 0  # thin necks and diagonal-only contacts
    return image


CHUNKINGS = [
    (7, 5),
    (1, 1),
    ((13, 1, 30, 9), (2, 40, 3)),
    (64, 64),
    (31, 1000),
]


@pytest.mark.parametrize("chunks", CHUNKINGS, ids=str)
@pytest.mark.parametrize("background", [None, 0.0, 2.0])
def test_tiled_labels_equal_the_whole_image_call(chunks, background):
    rng = np.random.default_rng(sum(map(hash, str(chunks))) % 1000)
    image = blobs(rng, 53, 45)
    expected = imgop.label_image(image, background=background)
    got = idask.label_image(da.from_array(image, chunks=chunks), background=background)
    assert got.count == expected.count
    assert got.labels.compute().tobytes() == expected.labels.tobytes()


@pytest.mark.parametrize(
    "name, image",
    [
        ("one region", np.full((20, 30), 4.0, np.float32)),
        ("checkerboard", (np.indices((20, 30)).sum(0) % 2).astype(np.float32)),
        ("stripes", (np.arange(30) % 3 == 0)[None, :].repeat(20, 0).astype(np.float32)),
        ("nan and signed zeros", np.where(np.indices((20, 30))[0] % 3, 0.0, -0.0)),
        ("one row", np.arange(30, dtype=np.float32)[None, :] % 4),
        ("one pixel", np.ones((1, 1), np.float32)),
    ],
)
def test_edge_cases_equal_the_whole_image_call(name, image):
    image = np.asarray(image, np.float32).copy()
    if name.startswith("nan"):
        image[::4, ::5] = np.nan
    for background in (None, 0.0, float("nan")):
        expected = imgop.label_image(image, background=background)
        got = idask.label_image(da.from_array(image, chunks=(3, 4)), background=background)
        assert got.count == expected.count, background
        assert got.labels.compute().tobytes() == expected.labels.tobytes(), background


def test_a_spiral_joined_through_many_chunks():
    side = 41
    image = np.zeros((side, side), np.float32)
    top, left, bottom, right = 0, 0, side - 1, side - 1
    while top <= bottom and left <= right:  # a one-pixel path walking inwards
        image[top, left : right + 1] = 1
        image[top : bottom + 1, right] = 1
        image[bottom, left : right + 1] = 1
        image[top + 2 : bottom + 1, left] = 1
        top, left, bottom, right = top + 2, left + 2, bottom - 2, right - 2
        if top <= bottom:
            image[top - 1, left - 2] = 1
    expected = imgop.label_image(image)
    got = idask.label_image(da.from_array(image, chunks=4))
    assert got.count == expected.count
    assert got.labels.compute().tobytes() == expected.labels.tobytes()


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_zarr_in_and_out(tmp_path, scheduler):
    rng = np.random.default_rng(5)
    image = blobs(rng, 150, 130, values=3)
    source = zarr.open(str(tmp_path / "in.zarr"), "w", shape=image.shape, chunks=(32, 48))
    source[:] = image
    out = zarr.open(
        str(tmp_path / "out.zarr"), "w", shape=image.shape, chunks=(64, 64), dtype=np.float32
    )
    expected = imgop.label_image(image, background=0)
    with dask.config.set(scheduler=scheduler, num_workers=2):
        got = idask.label_image(source, background=0, out=out)
    assert got.labels is out and got.count == expected.count
    assert out[:].tobytes() == expected.labels.tobytes()


def test_numpy_out_and_picked_chunks(rng):
    image = blobs(rng, 300, 257)
    out = np.empty_like(image)
    expected = imgop.label_image(image)
    with dask.config.set(**{"imgop.chunk-side": 64}):
        got = idask.label_image(image, out=out)
    assert got.labels is out and got.count == expected.count
    assert out.tobytes() == expected.labels.tobytes()


def test_chunks_of_2_24_pixels_or_more_are_split(monkeypatch):
    monkeypatch.setattr(idask, "EXACT_CHUNK_LABELS", 100)
    monkeypatch.setattr(idask, "LARGEST_CHUNK", 8)
    image = blobs(np.random.default_rng(2), 30, 20)
    got = idask.label_image(da.from_array(image, chunks=-1))
    assert got.labels.chunks == ((8, 8, 8, 6), (8, 8, 4))
    assert got.labels.compute().tobytes() == imgop.label_image(image).labels.tobytes()


def test_complex_input_is_refused():
    with pytest.raises(TypeError):
        idask.label_image(np.zeros((4, 4), np.complex64))
