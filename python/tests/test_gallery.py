"""The gallery's display reduction keeps one-pixel lines."""

import importlib
import sys
from pathlib import Path

import numpy as np
import pytest

GALLERY = Path(__file__).resolve().parents[1] / "examples" / "gallery.py"


@pytest.fixture(scope="module")
def gallery():
    sys.path.insert(0, str(GALLERY.parent))
    try:
        return importlib.import_module(GALLERY.stem)
    finally:
        sys.path.remove(str(GALLERY.parent))


@pytest.mark.parametrize(
    "shape, panel, pooled",
    [
        ((479, 319), (184, 184), (160, 107)),
        ((256, 256), (184, 184), (128, 128)),
        ((90, 60), (184, 184), (90, 60)),
    ],
)
def test_max_pooling_keeps_every_line_and_fits_the_panel(gallery, shape, panel, pooled):
    picture = np.zeros(shape, np.float32)
    picture[shape[0] // 2, :] = 1  # a one-pixel row, a column and a diagonal
    picture[:, shape[1] // 3] = 1
    picture[np.arange(min(shape)), np.arange(min(shape))] = 1
    reduced = gallery.max_pooled(picture, *panel)
    assert reduced.shape == pooled and reduced.shape[0] <= panel[0] and reduced.shape[1] <= panel[1]
    block = -(-shape[0] // pooled[0])
    assert reduced[shape[0] // 2 // block].all() and reduced[:, shape[1] // 3 // block].all()
    diagonal = np.arange(min(shape)) // block
    assert reduced[diagonal, diagonal].all()
    assert reduced.sum() < reduced.size  # not everything set
