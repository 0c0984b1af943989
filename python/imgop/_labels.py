"""Labelling an image chunk by chunk with the whole-image call's numbers.

Each chunk is labelled on its own (1..k in the chunk's raster order). A
chunk's own raster order is the image's raster order restricted to the chunk,
so every chunk label is named by the image index (y * width + x) of its first
pixel, its key. Labels of equal pixels that touch across a chunk border (eight
neighbours, as the library joins them) are joined, each region taking the
smallest key of its parts: its first pixel in the image. Numbering the regions
by that key gives the library's raster-order numbers.
"""

from __future__ import annotations

from typing import List, NamedTuple, Optional, Sequence, Tuple

import numpy as np


class ChunkLabels(NamedTuple):
    """What the joining needs of one labelled chunk."""

    keys: np.ndarray  # int64: the image index of each label's first pixel, label 1 first
    values: np.ndarray  # float32: the pixel value of each label
    top: Tuple[np.ndarray, np.ndarray]  # (labels, values) of the first row
    bottom: Tuple[np.ndarray, np.ndarray]
    left: Tuple[np.ndarray, np.ndarray]  # of the first column
    right: Tuple[np.ndarray, np.ndarray]


def summary(block: np.ndarray, labels: np.ndarray, y0: int, x0: int, width: int) -> ChunkLabels:
    """The keys, values and border strips of a chunk at (y0, x0) of an image `width` wide.

    labels: the library's float32 labels of the chunk (whole numbers, exact
    below 2^24 pixels). Labels first appear in increasing order, so label j's
    first pixel is where the running maximum of the flattened labels reaches j.
    """
    flat = labels.ravel()
    running = np.maximum.accumulate(flat)
    starts = np.flatnonzero(np.diff(running, prepend=0))
    ys, xs = np.divmod(starts, block.shape[1])
    keys = (ys + y0) * np.int64(width) + (xs + x0)
    values = block.ravel()[starts]

    def strip(index):
        return labels[index].astype(np.int64), block[index].copy()

    return ChunkLabels(
        keys,
        values,
        strip((0, slice(None))),
        strip((-1, slice(None))),
        strip((slice(None), 0)),
        strip((slice(None), -1)),
    )


def _touching(first, second) -> Tuple[np.ndarray, np.ndarray]:
    """(label, label) pairs of equal pixels across a border between two lines of
    pixels, each pixel joined to the three facing it (eight neighbours)."""
    (a_labels, a_values), (b_labels, b_values) = first, second
    pairs = []
    for shift in (-1, 0, 1):
        a = slice(max(0, -shift), len(a_values) - max(0, shift))
        b = slice(max(0, shift), len(b_values) - max(0, -shift))
        equal = a_values[a] == b_values[b]
        pairs.append((a_labels[a][equal], b_labels[b][equal]))
    return np.concatenate([p[0] for p in pairs]), np.concatenate([p[1] for p in pairs])


def _joined(strips) -> Tuple[np.ndarray, np.ndarray]:
    return np.concatenate([s[0] for s in strips]), np.concatenate([s[1] for s in strips])


def border_pairs(grid: List[List[ChunkLabels]], offsets: np.ndarray) -> np.ndarray:
    """(n, 2) int64 pairs of provisional labels (chunk offset + label - 1) that touch
    across a chunk border; grid[i][j] is the chunk in chunk row i, column j."""
    rows, columns = len(grid), len(grid[0])

    def named(i, j, strip):
        labels, values = strip
        return offsets[i * columns + j] + labels - 1, values

    found = []
    for j in range(columns - 1):  # the border between chunk columns j and j + 1
        left = [named(i, j, grid[i][j].right) for i in range(rows)]
        right = [named(i, j + 1, grid[i][j + 1].left) for i in range(rows)]
        found.append(_touching(_joined(left), _joined(right)))
    for i in range(rows - 1):
        upper = [named(i, j, grid[i][j].bottom) for j in range(columns)]
        lower = [named(i + 1, j, grid[i + 1][j].top) for j in range(columns)]
        found.append(_touching(_joined(upper), _joined(lower)))
    if not found:
        return np.empty((0, 2), np.int64)
    return np.stack(
        [np.concatenate([f[0] for f in found]), np.concatenate([f[1] for f in found])], 1
    )


def _roots(pairs: np.ndarray, keys: np.ndarray) -> np.ndarray:
    """The first label (smallest key) of every label's region, as an index.

    Union over the labels in `pairs`: every pair's roots are hooked to the one
    of smaller key, paths are halved until stable, and again until no pair has
    two roots. Labels are ranked by key, so the smaller rank is the smaller key.
    """
    root = np.arange(len(keys))
    if not len(pairs):
        return root
    nodes = np.unique(pairs)
    by_key = np.argsort(keys[nodes], kind="stable")
    rank = np.empty_like(by_key)
    rank[by_key] = np.arange(len(nodes))
    a, b = rank[np.searchsorted(nodes, pairs[:, 0])], rank[np.searchsorted(nodes, pairs[:, 1])]
    parent = np.arange(len(nodes))
    while True:
        ra, rb = parent[a], parent[b]
        apart = ra != rb
        if not apart.any():
            break
        np.minimum.at(parent, np.maximum(ra[apart], rb[apart]), np.minimum(ra[apart], rb[apart]))
        while True:
            jumped = parent[parent]
            if np.array_equal(jumped, parent):
                break
            parent = jumped
        a, b = a[apart], b[apart]
    root[nodes[by_key]] = nodes[by_key[parent]]
    return root


def numbering(
    keys: np.ndarray, values: np.ndarray, pairs: np.ndarray, background: Optional[float]
) -> Tuple[np.ndarray, int]:
    """(final label of every provisional label, region count).

    keys: the first-pixel key of each provisional label. A region is numbered
    by the rank of its smallest key; with a background, regions of that value
    are 0 and the others are ranked among themselves.
    """
    root = _roots(pairs, keys)
    kept = root == np.arange(len(keys))  # the label holding its region's first pixel
    if background is not None:
        value = np.float32(background)
        kept &= ~(np.isnan(values) if np.isnan(value) else values == value)
    order = np.argsort(keys, kind="stable")
    numbers = np.zeros(len(keys), np.int64)
    numbers[order] = np.where(kept[order], np.cumsum(kept[order]), 0)
    return numbers[root], int(np.count_nonzero(kept))


def chunk_table(final: np.ndarray, offset: int, count: int) -> np.ndarray:
    """float32 lookup from a chunk's labels (0..count) to the final labels."""
    table = np.zeros(count + 1, np.float32)
    table[1:] = final[offset : offset + count]
    return table


def relabelled(labels: np.ndarray, table: np.ndarray) -> np.ndarray:
    """A chunk's float32 labels replaced through its table."""
    return table[labels.astype(np.int32)]


def offsets_of(counts: Sequence[int]) -> np.ndarray:
    return np.concatenate([[0], np.cumsum(counts)]).astype(np.int64)
