"""Whole-image calls on several threads by bands of rows give the one-thread bits."""

import os
import re
import subprocess
import sys

import numpy as np
import pytest

import imgop
from imgop import _bands, _halos
from conftest import random_image


@pytest.fixture
def thin_bands(monkeypatch):
    """Bands of any height: a band may be one row, thinner than the halo."""
    monkeypatch.setattr(_bands, "BAND_PIXELS", 1)
    monkeypatch.setattr(_bands, "HALO_SHARE", 0)


def _tensor(rng, h, w):
    return imgop.structure_tensor(random_image(rng, h, w), 0.5, 0.5, threads=1)


DERIVATIVE = [0.5, 0.0, -0.5]
SMOOTHING = [0.25, 0.5, 0.25]

# (function, arguments after the image, whether the input is a tensor field)
CASES = [
    ("gaussian_smoothing", (3.0,), False),
    ("gaussian_smoothing", (0.0,), False),
    ("gaussian_gradient", (1.5,), False),
    ("gaussian_gradient_magnitude", (2.0,), False),
    ("laplacian_of_gaussian", (1.0,), False),
    ("hessian_matrix_of_gaussian", (1.2,), False),
    ("simple_sharpening", (0.7,), False),
    ("gaussian_sharpening", (0.5, 2.5), False),
    ("convolve", (np.arange(35.0).reshape(7, 5) - 17,), False),
    ("convolve", (np.ones((1, 9)) / 9,), False),
    ("separable_convolve", ([1.0, 2.0, 1.0], [1.0, 4.0, 6.0, 4.0, 1.0, 0.5, 0.25]), False),
    ("structure_tensor", (1.0, 3.0), False),
    ("structure_tensor", (0.7, 0.0), False),
    ("boundary_tensor", (1.5,), False),
    ("boundary_tensor1", (1.0,), False),
    ("gradient_energy_tensor", (DERIVATIVE, SMOOTHING), False),
    ("disc_erosion", (3,), False),
    ("disc_dilation", (4,), False),
    ("tensor_eigen_representation", (), True),
    ("tensor_trace", (), True),
    ("tensor_to_edge_corner", (), True),
    ("hourglass_filter", (1.0, 0.4), True),
    ("hourglass_filter", (0.8, 0.0), True),
]


def _ids(case):
    return f"{case[0]}{list(case[1]) if not case[2] else ''}"[:60]


@pytest.mark.parametrize("name, params, tensor", CASES, ids=[_ids(c) for c in CASES])
@pytest.mark.parametrize("h, w", [(61, 23), (18, 31), (3 * 13 + 2, 7)])
def test_threaded_bands_equal_one_thread(rng, thin_bands, name, params, tensor, h, w):
    image = _tensor(rng, h, w) if tensor else random_image(rng, h, w)
    if name.startswith("disc_"):
        image = np.round(image)
    function = getattr(imgop, name)
    try:
        expected = function(image, *params, threads=1)
    except imgop.ImgopError:
        with pytest.raises(imgop.ImgopError):
            function(image, *params, threads=5)
        return
    for count in (2, 3, 7, h):
        got = function(image, *params, threads=count)
        assert got.tobytes() == expected.tobytes(), count


def test_the_cases_have_bands_thinner_than_the_halo(thin_bands):
    support = _halos.gaussian(3.0, 0)
    edges = _bands.band_edges(61, 23, support, 12)
    heights = np.diff(edges)
    assert len(heights) >= 3 and heights[1:-1].max() < support.halo[0]
    assert heights[0] + support.halo[0] >= support.taps[0]


@pytest.mark.parametrize(
    "height, count, halo, taps",
    [(61, 7, 9, 19), (61, 61, 9, 19), (20, 6, 9, 19), (19, 4, 9, 19), (100, 3, 0, 1)],
)
def test_band_edges_cover_the_image_and_fit_the_kernel(thin_bands, height, count, halo, taps):
    edges = _bands.band_edges(height, 5, _halos.Support((halo, 0), (taps, 1)), count)
    assert edges[0] == 0 and edges[-1] == height and len(edges) <= count + 1
    assert all(b > a for a, b in zip(edges, edges[1:]))
    if len(edges) > 2:
        assert edges[1] + halo >= taps and height - edges[-2] + halo >= taps


def test_a_large_image_is_split_by_default_and_matches(rng):
    image = random_image(rng, 1100, 513)
    assert len(_bands.band_edges(1100, 513, _halos.gaussian(2.0, 0), 4)) == 5
    expected = imgop.gaussian_gradient(image, 2.0, threads=1)
    with imgop.threads(4):
        assert imgop.gaussian_gradient(image, 2.0).tobytes() == expected.tobytes()


def test_a_small_image_stays_one_call():
    assert _bands.band_edges(200, 200, _halos.gaussian(2.0, 0), 8) == [0, 200]


def test_out_overlapping_the_input_gives_the_same_bits(rng, thin_bands):
    image = random_image(rng, 40, 17)
    expected = imgop.gaussian_smoothing(image, 2.0, threads=1)
    imgop.gaussian_smoothing(image, 2.0, out=image, threads=4)
    assert image.tobytes() == expected.tobytes()


def test_a_refused_band_split_leaves_out_untouched(thin_bands):
    huge = np.full((30, 20, 3), 3e38, np.float32)
    out = np.moveaxis(np.full((3, 30, 20), 7.0, np.float32), 0, -1)
    with pytest.raises(imgop.ImgopError):
        imgop.hourglass_filter(huge, 0.05, 0.4, out=out, threads=4)
    assert (out == 7.0).all()


def test_a_kernel_longer_than_the_image_is_refused_as_on_one_thread(rng, thin_bands):
    with pytest.raises(imgop.ImgopError):
        imgop.gaussian_smoothing(random_image(rng, 10, 40), 3.0, threads=4)


class TestThreadCount:
    def test_keyword_context_setting_and_variable_in_that_order(self, monkeypatch):
        monkeypatch.setenv("IMGOP_NUM_THREADS", "3")
        assert imgop.get_num_threads() == 3
        imgop.set_num_threads(5)
        try:
            assert imgop.get_num_threads() == 5
            with imgop.threads(2):
                assert imgop.get_num_threads() == 2
            assert imgop.get_num_threads() == 5
        finally:
            imgop.set_num_threads(None)
        monkeypatch.delenv("IMGOP_NUM_THREADS")
        assert imgop.get_num_threads() == len(os.sched_getaffinity(0))

    @pytest.mark.parametrize("count", [0, -1, 1.5, True, "2"])
    def test_invalid_counts_are_refused(self, count):
        with pytest.raises(ValueError):
            imgop.set_num_threads(count)
        with pytest.raises(ValueError):
            imgop.gaussian_smoothing(np.zeros((5, 5)), 1.0, threads=count)

    @pytest.mark.parametrize("text", ["0", "many", "-2"])
    def test_an_invalid_variable_is_refused_naming_it(self, monkeypatch, text):
        monkeypatch.setenv("IMGOP_NUM_THREADS", text)
        with pytest.raises(ValueError, match="IMGOP_NUM_THREADS"):
            imgop.get_num_threads()

    def test_the_default_follows_the_affinity(self):
        code = (
            "import os; os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:1])); "
            "import imgop; print(imgop.get_num_threads())"
        )
        env = {k: v for k, v in os.environ.items() if k != "IMGOP_NUM_THREADS"}
        done = subprocess.run(
            [sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True
        )
        assert done.stdout.strip() == "1"


def _counts_seen(monkeypatch):
    """The thread counts with which band-splittable calls were made."""
    seen = []
    call = _bands.call

    def spy(function, name, args):
        seen.append(_bands.get_num_threads())
        return call(function, name, args)

    monkeypatch.setattr(_bands, "call", spy)
    return seen


@pytest.mark.parametrize("stored", [False, True])
def test_dask_tasks_run_on_one_thread(rng, monkeypatch, stored):
    import dask
    import zarr
    import imgop.dask as idask

    image = random_image(rng, 300, 200)
    seen = _counts_seen(monkeypatch)
    with imgop.threads(4), dask.config.set(scheduler="threads", **{"imgop.chunk-side": 64}):
        if stored:
            idask.gaussian_smoothing(image, 2.0, out=zarr.zeros(image.shape, chunks=64, dtype="f4"))
        else:
            idask.gaussian_smoothing(image, 2.0).compute()
        imgop.gaussian_smoothing(image, 2.0)
    assert len(seen) > 2 and set(seen[:-1]) == {1} and seen[-1] == 4


@pytest.mark.parametrize("scheduler, threads", [("threads", 3), ("sync", 1)])
def test_numpy_into_numpy_out_runs_by_bands_on_the_workers(rng, monkeypatch, scheduler, threads):
    import dask
    import imgop.dask as idask

    image = random_image(rng, 300, 200)
    out = np.empty_like(image)
    seen = _counts_seen(monkeypatch)
    with dask.config.set(scheduler=scheduler, num_workers=3):
        assert idask.gaussian_smoothing(image, 2.0, out=out) is out
    assert seen == [threads]
    assert out.tobytes() == imgop.gaussian_smoothing(image, 2.0, threads=1).tobytes()


def test_batch_files_run_on_one_thread(rng, monkeypatch):
    from imgop import cli

    seen = _counts_seen(monkeypatch)
    with imgop.threads(4):
        cli.apply(imgop.gaussian_smoothing, random_image(rng), {"scale": 1.0})
    assert seen == [1]


def test_the_worker_defaults_follow_the_affinity():
    code = (
        "import os; os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:2])); "
        "from imgop import cli; import imgop.dask as idask; "
        "print(cli._common_options().get_default('workers'), idask.worker_count())"
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout.split() == ["2", "2"]


def test_the_documented_list_is_the_split_entry_points():
    from pathlib import Path

    page = (Path(__file__).resolve().parents[2] / "docs" / "python.rst").read_text()
    listed = page.split("Run by bands")[1].split("One call, one thread")[0]
    names = {imgop.ENTRY_POINTS[name] for name in _bands.LAYOUTS}
    assert set(re.findall(r"``(\w+)``", listed)) == names


def test_a_forked_child_runs_bands_on_threads_of_its_own(rng, thin_bands):
    import multiprocessing

    image = random_image(rng, 60, 40)
    expected = imgop.gaussian_smoothing(image, 2.0, threads=1)
    imgop.gaussian_smoothing(image, 2.0, threads=4)  # the parent's pool exists
    with multiprocessing.get_context("fork").Pool(1) as pool:
        got = pool.apply_async(imgop.gaussian_smoothing, (image, 2.0), {"threads": 4})
        assert got.get(timeout=60).tobytes() == expected.tobytes()


def test_callers_asking_for_different_counts_at_once_get_the_same_bits(rng, thin_bands):
    from concurrent.futures import ThreadPoolExecutor

    image = random_image(rng, 90, 31)
    expected = imgop.structure_tensor(image, 1.0, 2.0, threads=1)
    with ThreadPoolExecutor(6) as callers:
        results = list(
            callers.map(lambda n: imgop.structure_tensor(image, 1.0, 2.0, threads=n), range(2, 26))
        )
    assert all(result.tobytes() == expected.tobytes() for result in results)
