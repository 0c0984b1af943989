"""The batch command: python3 -m imgop OPERATION FILES --out DIR."""

import hashlib
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import imgop
from imgop import cli
from photos import photo

from conftest import pip_install_copy

PACKAGE_ROOT = Path(imgop.__file__).resolve().parent.parent


def run_command(*args, timeout=120):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(PACKAGE_ROOT), env.get("PYTHONPATH", "")])
    return subprocess.run(
        [sys.executable, "-m", "imgop", *map(str, args)],
        capture_output=True,
        text=True,
        env=env,
        timeout=timeout,
        stdin=subprocess.DEVNULL,
    )


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


@pytest.fixture
def photos(tmp_path):
    """Three good gray PNGs, a colour one, a corrupt PNG and an unreadable one."""
    folder = tmp_path / "photos"
    folder.mkdir()
    rng = np.random.default_rng(7)
    good = []
    for number, (h, w) in enumerate([(40, 50), (33, 21), (64, 64)]):
        path = folder / f"good{number}.png"
        imgop.write_image(path, rng.integers(0, 256, (h, w)).astype(np.float32))
        good.append(path)
    colour = folder / "colour.png"
    imgop.write_image(colour, rng.integers(0, 256, (30, 40, 3)).astype(np.float32))
    corrupt = folder / "corrupt.png"
    corrupt.write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4)
    unreadable = folder / "unreadable.png"
    if os.geteuid() == 0:  # root reads any mode: a link to nothing is unreadable for everyone
        unreadable.symlink_to(folder / "gone.png")
    else:
        unreadable.write_bytes(good[0].read_bytes())
        unreadable.chmod(0)
    return dict(folder=folder, good=good, colour=colour, corrupt=corrupt, unreadable=unreadable)


def snapshot(folder):
    return {p.name: (digest(p), p.stat().st_mtime_ns) for p in folder.iterdir() if p.exists()}


@pytest.mark.parametrize("scheduler", ["threads", "processes"])
def test_good_files_are_written_and_bad_ones_reported(photos, tmp_path, scheduler):
    before = snapshot(photos["folder"])
    out = tmp_path / "smoothed"
    done = run_command(
        "gaussian-smoothing",
        "--scale",
        "1.5",
        *sorted(photos["folder"].iterdir()),
        "--out",
        out,
        "--format",
        "tif",
        "--scheduler",
        scheduler,
        "--workers",
        "3",
    )
    assert done.returncode == 1
    for path in photos["good"]:
        written = imgop.read_image(out / (path.stem + ".tif"))
        expected = imgop.gaussian_smoothing(imgop.read_image(path), 1.5)
        assert np.array_equal(written, expected)
    for bad in ("corrupt", "unreadable"):
        assert not (out / f"{bad}.tif").exists()
        lines = [line for line in done.stderr.splitlines() if photos[bad].name in line]
        assert lines and all(len(line) > len(str(photos[bad])) + 10 for line in lines), done.stderr
    assert "4 of 6 files written" in done.stderr and "2 failed" in done.stderr
    assert snapshot(photos["folder"]) == before


def test_colour_files_are_filtered_channel_by_channel(photos, tmp_path):
    out = tmp_path / "out"
    done = run_command(
        "gaussian-smoothing",
        "--scale",
        "1",
        photos["colour"],
        "--out",
        out,
        "--format",
        "tif",
    )
    assert done.returncode == 0, done.stderr
    image = imgop.read_image(photos["colour"])
    expected = np.stack([imgop.gaussian_smoothing(image[..., b], 1.0) for b in range(3)], axis=-1)
    assert np.array_equal(imgop.read_image(out / "colour.tif"), expected)


def test_multi_band_results_are_one_file_per_band(photos, tmp_path):
    out = tmp_path / "out"
    source = photos["good"][0]
    done = run_command(
        "structure-tensor",
        "--inner-scale",
        "1",
        "--outer-scale",
        "2",
        source,
        "--out",
        out,
        "--format",
        ".tif",
        "--workers",
        "1",
    )
    assert done.returncode == 0, done.stderr
    tensor = imgop.structure_tensor(imgop.read_image(source), 1.0, 2.0)
    for band in range(3):
        assert np.array_equal(imgop.read_image(out / f"good0-{band}.tif"), tensor[..., band])


def test_output_format_defaults_to_the_inputs(photos, tmp_path):
    out = tmp_path / "out"
    done = run_command("disc-dilation", "--radius", "2", *photos["good"], "--out", out)
    assert done.returncode == 0, done.stderr
    assert sorted(p.name for p in out.iterdir()) == sorted(p.name for p in photos["good"])


def test_an_input_file_is_never_overwritten(photos):
    before = snapshot(photos["folder"])
    done = run_command(
        "gaussian-smoothing", "--scale", "2", *photos["good"], "--out", photos["folder"]
    )
    assert done.returncode == 1
    assert all(str(p) in done.stderr for p in photos["good"])
    assert "overwrite an input" in done.stderr
    assert snapshot(photos["folder"]) == before


def test_a_refused_parameter_fails_every_file_with_the_librarys_reason(photos, tmp_path):
    done = run_command(
        "gaussian-smoothing", "--scale", "30", *photos["good"], "--out", tmp_path / "o"
    )
    assert done.returncode == 1
    assert done.stderr.count("gaussian_smoothing(") == 3


def test_help_lists_every_operation_with_its_parameters():
    done = run_command("--help")
    assert done.returncode == 0
    for command, function in cli.operations().items():
        assert cli.usage_line(command, function) in done.stdout
    for line in [
        "gaussian-smoothing --scale FLOAT",
        "structure-tensor --inner-scale FLOAT --outer-scale FLOAT",
        "disc-erosion --radius INT",
        "distance-transform [--background FLOAT] [--norm TEXT]",
        "resize [--shape N,N] [--order INT] [--factor N,N,...]",
        "label-image [--background FLOAT]",
    ]:
        assert line in done.stdout
    assert "tensor-trace" not in done.stdout and "read-image" not in done.stdout


def test_a_missing_parameter_is_a_usage_error(photos, tmp_path):
    done = run_command("gaussian-smoothing", *photos["good"], "--out", tmp_path / "o")
    assert done.returncode == 2 and "--scale" in done.stderr


def test_files_run_on_a_distributed_cluster(photos, tmp_path):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address="127.0.0.1:0",
    ) as cluster:
        out = tmp_path / "out"
        # A kernel parameter travels to the workers with every file.
        done = run_command(
            "convolve",
            "--kernel",
            "0,1,0;1,-4,1;0.5,1,0",
            *photos["good"],
            photos["corrupt"],
            "--out",
            out,
            "--format",
            "tif",
            "--scheduler",
            cluster.scheduler_address,
        )
    assert done.returncode == 1
    assert "corrupt.png" in done.stderr
    for path in photos["good"]:
        expected = imgop.convolve(imgop.read_image(path), [[0, 1, 0], [1, -4, 1], [0.5, 1, 0]])
        assert np.array_equal(imgop.read_image(out / (path.stem + ".tif")), expected)


def test_pip_install_gives_the_imgop_command(tmp_path, photos):
    venv = pip_install_copy(tmp_path, PACKAGE_ROOT, "tests", "benchmarks")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    done = subprocess.run(
        [
            str(venv / "bin" / "imgop"),
            "gaussian-smoothing",
            "--scale",
            "1",
            photos["good"][0],
            "--out",
            tmp_path / "out",
        ],
        capture_output=True,
        text=True,
        env=env,
        cwd=tmp_path,
    )
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "out" / photos["good"][0].name).exists()


@pytest.fixture
def samples(tmp_path):
    """Crops of the sample photographs: 8-bit colour and gray, 16-bit colour, a mask."""
    folder = tmp_path / "samples"
    folder.mkdir()
    images = {
        "coffee.png": photo("coffee.png")[50:110, 100:180],
        "brick.png": photo("brick.png")[:50, :60],
        "chessboard.png": photo("chessboard_RGB.png")[:40, :50],
        "mask.png": (photo("coins.png")[:80, :90] > 110).astype(np.uint8) * 255,
    }
    for name, image in images.items():
        imgop.write_image(folder / name, image)
    return folder, images


def _rounded(result, dtype):
    return np.clip(np.rint(result), 0, np.iinfo(dtype).max).astype(dtype)


@pytest.mark.parametrize(
    "name, operation, options, written",
    [
        # pictures: the input's format and sample type, rounded and clipped
        ("coffee.png", "gaussian-smoothing", ["--scale", "2"], "coffee.png"),
        ("brick.png", "gaussian-sharpening", ["--factor", "10", "--scale", "1"], "brick.png"),
        ("chessboard.png", "resize", ["--factor", "0.5"], "chessboard.png"),
        # other results: float TIFF, exactly the Python call's
        ("brick.png", "gaussian-gradient-magnitude", ["--scale", "1"], "brick.tif"),
        ("mask.png", "label-image", ["--background", "0"], "mask.tif"),
        (
            "coffee.png",
            "canny-edge-image",
            ["--scale", "1.5", "--threshold", "4"],
            "coffee.tif",
        ),
    ],
)
def test_results_keep_the_inputs_sample_type_or_become_float_tiff(
    samples, tmp_path, name, operation, options, written
):
    folder, images = samples
    out = tmp_path / "out"
    done = run_command(operation, *options, folder / name, "--out", out)
    assert done.returncode == 0, done.stderr
    function = getattr(imgop, operation.replace("-", "_"))
    values = [float(v) for v in options[1::2]]
    keywords = dict(zip((o[2:].replace("-", "_") for o in options[::2]), values))
    source = imgop.read_image(folder / name)
    if getattr(function, "per_pixel_only", False):
        source = imgop.read_image(folder / name, mode="gray")
    result = function(source, **keywords)
    result = result[0] if isinstance(result, tuple) else result
    back = imgop.read_image(out / written)
    assert sorted(p.name for p in out.iterdir()) == [written]
    if written.endswith(".tif"):
        assert back.dtype == np.float32
        np.testing.assert_array_equal(back, result)
    else:
        assert back.dtype == images[name].dtype and back.shape == result.shape
        np.testing.assert_array_equal(back, _rounded(result, images[name].dtype))


@pytest.mark.parametrize(
    "operation, call",
    [
        ("gaussian-gradient-magnitude", imgop.gaussian_gradient_magnitude),
        ("gaussian-smoothing", imgop.gaussian_smoothing),  # a picture: mapped, not rounded first
    ],
)
def test_rescale_maps_each_result_like_the_library_export(samples, tmp_path, operation, call):
    folder, images = samples
    done = run_command(
        operation,
        "--scale",
        "1",
        folder / "brick.png",
        "--out",
        tmp_path / "out",
        "--format",
        "png",
        "--rescale",
    )
    assert done.returncode == 0, done.stderr
    imgop.write_image(tmp_path / "expected.png", call(images["brick.png"], 1.0), rescale=True)
    assert digest(tmp_path / "out" / "brick.png") == digest(tmp_path / "expected.png")
