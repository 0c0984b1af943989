"""The batch command's tiled mode: python3 -m imgop OPERATION --tiled IMAGE --out RESULT.zarr."""

import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest
import tifffile
import zarr

import imgop
from test_cli import PACKAGE_ROOT, run_command
from test_dask import same_bits

TILE = (16, 32)


def write_tiff(path, image):
    tifffile.imwrite(path, image, tile=TILE, compression="zlib")
    return path


def corrupt_tile(path, number):
    """Overwrites the compressed bytes of tile `number` (row-major) with garbage."""
    with tifffile.TiffFile(path) as tiff:
        page = tiff.pages[0]
        offset, count = page.dataoffsets[number], page.databytecounts[number]
    data = bytearray(path.read_bytes())
    data[offset : offset + count] = b"\x55" * count
    path.write_bytes(bytes(data))


def write_zarr(path, image):
    stored = zarr.open(path, "w", shape=image.shape, chunks=(24, 40), dtype=image.dtype)
    stored[...] = image
    return path


@pytest.fixture(autouse=True)
def small_chunks(monkeypatch):
    """Chunks of 32 pixels a side (dask reads the setting imgop.chunk-side from the
    environment), so that a run has many chunks and a failure comes amid them."""
    monkeypatch.setenv("DASK_IMGOP__CHUNK_SIDE", "32")


IMAGE = np.random.default_rng(3).integers(0, 256, (100, 150), dtype=np.uint8)

SUCCESS_CASES = [
    ("tiff", ["gaussian-smoothing", "--scale", "2"], "gaussian_smoothing", dict(scale=2.0)),
    (
        "zarr",
        ["structure-tensor", "--inner-scale", "1", "--outer-scale", "3"],
        "structure_tensor",
        dict(inner_scale=1.0, outer_scale=3.0),
    ),
    ("tiff", ["disc-erosion", "--radius", "2"], "disc_erosion", dict(radius=2)),
]


@pytest.mark.parametrize("source, command, name, params", SUCCESS_CASES)
@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_tiled_run_writes_the_whole_image_result(
    source, command, name, params, scheduler, tmp_path
):
    writer = write_tiff if source == "tiff" else write_zarr
    image_path = writer(tmp_path / f"in.{'tif' if source == 'tiff' else 'zarr'}", IMAGE)
    out = tmp_path / "out.zarr"
    done = run_command(
        *command, "--tiled", image_path, "--out", out, "--scheduler", scheduler, "--workers", "2"
    )
    assert done.returncode == 0, done.stderr
    assert same_bits(zarr.open(out, "r")[...], getattr(imgop, name)(IMAGE, **params))
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([image_path.name, "out.zarr"])


@pytest.mark.parametrize("background", [[], ["--background", "0"]])
@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_tiled_labelling_writes_the_whole_image_labels(background, scheduler, tmp_path):
    image = (IMAGE > 100).astype(np.uint8) * (1 + (IMAGE > 200))
    image_path = write_zarr(tmp_path / "in.zarr", image)
    out = tmp_path / "out.zarr"
    done = run_command(
        "label-image", *background, "--tiled", image_path, "--out", out, "--scheduler", scheduler
    )
    assert done.returncode == 0, done.stderr
    expected = imgop.label_image(image, background=0 if background else None).labels
    assert same_bits(zarr.open(out, "r")[...], expected)


def check_failed_run(done, folder, older_output):
    """A run on big.tif with tile 7 corrupt: named, exit 1, no partial folder left; an
    older output is refused before anything runs and stays as it was."""
    assert done.returncode == 1
    if older_output:
        assert "exists" in done.stderr and "nothing is replaced" in done.stderr
        assert np.array_equal(zarr.open(folder / "out.zarr", "r")[...], OLDER)
        left = ["big.tif", "out.zarr"]
    else:
        assert "big.tif" in done.stderr
        assert "tile at rows 16-31, columns 64-95" in done.stderr
        assert "zlib.error" in done.stderr
        left = ["big.tif"]
    assert sorted(p.name for p in folder.iterdir()) == left  # no hidden partial folder


OLDER = np.full((2, 2), 5.0, "f4")


def corrupt_run(folder, older_output):
    """big.tif with tile 7 (second row of tiles, third column, 5 tiles a row) corrupt,
    and the command line smoothing it into out.zarr (which holds OLDER if older_output)."""
    image_path = write_tiff(folder / "big.tif", IMAGE)
    corrupt_tile(image_path, 7)
    out = folder / "out.zarr"
    if older_output:
        zarr.open(out, "w", shape=OLDER.shape, dtype="f4")[...] = OLDER
    return ["gaussian-smoothing", "--scale", "2", "--tiled", image_path, "--out", out]


@pytest.mark.parametrize("older_output", [False, True])
@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_a_corrupt_tile_fails_named_and_leaves_no_partial_output(older_output, scheduler, tmp_path):
    command = corrupt_run(tmp_path, older_output)
    done = run_command(*command, "--scheduler", scheduler, "--workers", "4")
    check_failed_run(done, tmp_path, older_output)


@pytest.mark.parametrize(
    "command, inputs, reason",
    [
        (["distance-transform"], 1, "depends on the whole image"),
        (["watersheds"], 1, "no tiled form"),
        (["gaussian-smoothing", "--scale", "1"], 2, "one input"),
        (["gaussian-smoothing", "--scale", "1"], 0, "No such file"),
    ],
)
def test_refused_tiled_runs_write_nothing(command, inputs, reason, tmp_path):
    paths = [write_tiff(tmp_path / f"in{n}.tif", IMAGE) for n in range(max(inputs, 1))]
    if inputs == 0:
        paths = [tmp_path / "missing.tif"]
    before = sorted(p.name for p in tmp_path.iterdir())
    done = run_command(*command, "--tiled", *paths, "--out", tmp_path / "out.zarr")
    assert done.returncode == 1
    assert reason in done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == before


def _tree(folder):
    """Every path under folder with its bytes (None for folders)."""
    return {
        str(path.relative_to(folder)): None if path.is_dir() else path.read_bytes()
        for path in sorted(folder.rglob("*"))
    }


# --out of the tiled mode never replaces or removes anything: (input, out) relative to
# the test's folder, where data/in.tif, data/in.zarr, results/old.txt and notes.txt exist.
OUT_CASES = [
    ("data/in.tif", "results", "exists"),  # an existing folder and its files
    ("data/in.tif", "data", "exists"),  # the folder holding the input
    ("data/in.tif", "notes.txt", "exists"),  # an existing file
    ("data/in.tif", "data/in.tif", "exists"),  # the input itself
    ("data/in.zarr", "data/in.zarr/result.zarr", "inside the input"),
    ("data/in.tif", ".", "exists"),
    ("data/in.zarr", "data/in.zarr", "exists"),
]


@pytest.mark.parametrize("source, out, reason", OUT_CASES)
def test_an_existing_or_overlapping_out_is_refused_and_nothing_is_removed(
    source, out, reason, tmp_path
):
    (tmp_path / "data").mkdir()
    write_tiff(tmp_path / "data" / "in.tif", IMAGE)
    write_zarr(tmp_path / "data" / "in.zarr", IMAGE)
    (tmp_path / "results").mkdir()
    (tmp_path / "results" / "old.txt").write_text("an older result")
    (tmp_path / "notes.txt").write_text("notes")
    before = _tree(tmp_path)
    done = run_command(
        "gaussian-smoothing", "--scale", "4", "--tiled", tmp_path / source, "--out", tmp_path / out
    )
    assert done.returncode == 1
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and reason in lines[0], done.stderr
    assert _tree(tmp_path) == before


def test_sigterm_mid_run_stops_it_and_removes_the_partial_output(tmp_path):
    # 4096 chunks of 32 x 32 on two threads: the signal comes once the first chunks are stored.
    big = np.random.default_rng(5).integers(0, 256, (2048, 2048), dtype=np.uint8)
    image_path = write_tiff(tmp_path / "big.tif", big)
    env = dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT), DASK_IMGOP__CHUNK_SIDE="32")
    command = ["gaussian-smoothing", "--scale", "2", "--tiled", str(image_path)]
    command += ["--out", str(tmp_path / "out.zarr"), "--workers", "2"]
    child = subprocess.Popen(
        [sys.executable, "-m", "imgop", *command],
        env=env,
        stdin=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        while child.poll() is None and not any(tmp_path.glob(".out.zarr.*.partial/0.*")):
            time.sleep(0.01)
        child.send_signal(signal.SIGTERM)
        _, stderr = child.communicate(timeout=120)
    finally:
        child.kill()
    assert child.returncode == 128 + signal.SIGTERM, stderr
    assert "stopped by SIGTERM" in stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.tif"]
