"""Segmentation through the package equals the raw entry points bit for bit."""

import warnings

import numpy as np
import pytest

import imgop
from imgop._bands import available_cpus
from conftest import ptr, random_image

H, W = 33, 47


@pytest.mark.parametrize(
    "function, cname",
    [
        (imgop.label_image, "imgop_labelimage_c"),
        (imgop.watersheds, "imgop_watersheds_c"),
    ],
)
def test_region_labellers_return_labels_and_count(raw, rng, function, cname):
    src = np.round(random_image(rng, H, W, 0, 3))
    expected = np.empty_like(src)
    count = getattr(raw, cname)(ptr(src), ptr(expected), W, H)
    assert count > 1
    labels, n = function(src)
    assert n == count and labels.max() == count
    np.testing.assert_array_equal(labels, expected)


def test_label_image_counts_a_worked_example():
    image = [[1, 1, 0, 2], [0, 1, 0, 2], [3, 0, 0, 2]]
    labels, count = imgop.label_image(image)
    assert count == 4  # the 1s, the 0s joined diagonally, the 2s, the 3
    np.testing.assert_array_equal(labels, [[1, 1, 2, 3], [2, 1, 2, 3], [4, 2, 2, 3]])


def test_crack_edge_image_equals_raw_call(raw, rng):
    labels = np.round(random_image(rng, H, W, 1, 3))
    expected = np.empty((2 * H - 1, 2 * W - 1), np.float32)
    assert (
        raw.imgop_regionimagetocrackedgeimage_c(ptr(labels), ptr(expected), W, H, np.float32(-1.0))
        == 0
    )
    result = imgop.region_image_to_crack_edge_image(labels, edge_marker=-1.0)
    np.testing.assert_array_equal(result, expected)
    np.testing.assert_array_equal(result[::2, ::2], labels)


@pytest.mark.parametrize("norm, code", [("linf", 0), ("l1", 1), ("l2", 2)])
def test_distance_transform_equals_raw_call(raw, rng, norm, code):
    src = (random_image(rng, H, W) > 240).astype(np.float32)
    expected = np.empty_like(src)
    assert raw.imgop_distancetransform_c(ptr(src), ptr(expected), W, H, 0.0, code) == 0
    np.testing.assert_array_equal(imgop.distance_transform(src, norm=norm), expected)


def test_distance_norms_on_a_single_point():
    point = np.zeros((5, 5))
    point[0, 0] = 1
    corner = {
        norm: imgop.distance_transform(point, norm=norm)[3, 4] for norm in ("linf", "l1", "l2")
    }
    assert corner["linf"] == 4 and corner["l1"] == 7 and corner["l2"] == pytest.approx(5.0, abs=0.2)


@pytest.mark.parametrize(
    "function, cname",
    [
        (imgop.disc_erosion, "imgop_discerosion_c"),
        (imgop.disc_dilation, "imgop_discdilation_c"),
    ],
)
def test_disc_morphology_equals_raw_call(raw, rng, function, cname):
    src = random_image(rng, H, W, -20, 280)
    expected = np.empty_like(src)
    assert getattr(raw, cname)(ptr(src), ptr(expected), W, H, 3) == 0
    with pytest.warns(imgop.QuantisationWarning):
        np.testing.assert_array_equal(function(src, 3), expected)


@pytest.mark.parametrize(
    "function, cname, args",
    [
        (imgop.canny_edge_image, "imgop_cannyedgeimage_c", (1.2, 20.0, 5.0)),
        (
            imgop.difference_of_exponential_edge_image,
            "imgop_differenceofexponentialedgeimage_c",
            (1.2, 8.0, 5.0),
        ),
    ],
)
def test_edge_images_mark_a_zero_background(raw, rng, function, cname, args):
    src = random_image(rng, H, W)
    expected = np.zeros_like(src)
    assert getattr(raw, cname)(ptr(src), ptr(expected), W, H, *args) == 0
    result = function(src, *args[:2], edge_marker=args[2])
    np.testing.assert_array_equal(result, expected)
    assert set(np.unique(result)) == {0.0, 5.0}
    # with out= the marks accumulate on out's own values
    out = np.full_like(src, 2.0)
    function(src, *args[:2], edge_marker=args[2], out=out)
    np.testing.assert_array_equal(out, np.where(expected == 5.0, 5.0, 2.0))


LABEL_FIXTURE = [
    [0, 1, 1, 0, 2],
    [0, 0, 1, 0, 2],
    [3, 0, 0, 0, 0],
    [0, 0, 1, 0, 1],
]


@pytest.mark.parametrize(
    "background, expected, count",
    [
        # every region: the 0s (one region), the upper 1s, the 2s, the 3, two single 1s
        (None, [[1, 2, 2, 1, 3], [1, 1, 2, 1, 3], [4, 1, 1, 1, 1], [1, 1, 5, 1, 6]], 6),
        (0, [[0, 1, 1, 0, 2], [0, 0, 1, 0, 2], [3, 0, 0, 0, 0], [0, 0, 4, 0, 5]], 5),
        (1, [[1, 0, 0, 1, 2], [1, 1, 0, 1, 2], [3, 1, 1, 1, 1], [1, 1, 0, 1, 0]], 3),
        (7, [[1, 2, 2, 1, 3], [1, 1, 2, 1, 3], [4, 1, 1, 1, 1], [1, 1, 5, 1, 6]], 6),
    ],
)
def test_label_image_with_a_background_numbers_the_objects(background, expected, count):
    labels, n = imgop.label_image(LABEL_FIXTURE, background=background)
    assert n == count
    np.testing.assert_array_equal(labels, expected)


def _flood_labels(image, background):
    """Naive reference: 8-connected equal pixels, numbered in raster order of first pixels."""
    h, w = image.shape
    labels = np.zeros((h, w), np.float32)
    count = 0
    for y in range(h):
        for x in range(w):
            if labels[y, x] or image[y, x] == background:
                continue
            count += 1
            labels[y, x] = count
            stack = [(y, x)]
            while stack:
                cy, cx = stack.pop()
                for ny in range(max(cy - 1, 0), min(cy + 2, h)):
                    for nx in range(max(cx - 1, 0), min(cx + 2, w)):
                        if not labels[ny, nx] and image[ny, nx] == image[cy, cx]:
                            labels[ny, nx] = count
                            stack.append((ny, nx))
    return labels, count


def test_label_image_with_a_background_equals_a_flood_fill(rng):
    image = np.round(random_image(rng, 23, 29, 0, 2.4))  # 0, 1 and 2; 0 the background
    labels, count = imgop.label_image(image, background=0)
    expected, expected_count = _flood_labels(image, 0)
    assert count == expected_count > 10
    np.testing.assert_array_equal(labels, expected)
    out = np.full_like(image, -1)
    assert imgop.label_image(image, background=0, out=out).labels is out
    np.testing.assert_array_equal(out, expected)


@pytest.mark.parametrize(
    "image, changed",
    [
        ([[0, 255], [17, 3]], 0),  # whole bytes: nothing changes, no warning
        ([[0.0, 0.25], [1.0, 0.5]], 2),  # a 0..1 image
        ([[-1, 256], [300, 7]], 3),
        ([[np.nan, 2.5], [4, 5]], 2),
    ],
)
def test_disc_morphology_warns_when_quantisation_changes_values(image, changed):
    for function in (imgop.disc_erosion, imgop.disc_dilation):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            function(image, 1)
        messages = [str(w.message) for w in caught if w.category is imgop.QuantisationWarning]
        if changed:
            assert len(messages) == 1 and f"{changed} of 4 samples" in messages[0]
        else:
            assert messages == []


def test_quantisation_count_matches_the_whole_byte_rule(rng):
    """The blockwise count equals the plain rule (0 <= v <= 255 and whole) for every kind
    of sample, on an image spanning several blocks with a partial last one."""
    from imgop.segmentation import _QUANTISATION_BLOCK, _changed_by_quantisation

    special = np.array(
        [
            0.0,
            -0.0,
            255.0,
            255.5,
            254.99998,
            256.0,
            -1.0,
            -0.5,
            0.5,
            1e30,
            -1e30,
            2.0**31,
            2.0**32 + 7,
            1e-45,
            -1e-45,
            np.inf,
            -np.inf,
            np.nan,
            128.0,
            3.0,
        ],
        np.float32,
    )
    size = 2 * _QUANTISATION_BLOCK + 123
    image = np.floor(rng.uniform(-40, 300, size)).astype(np.float32)
    image[rng.integers(0, size, 500)] += np.float32(0.25)
    image[rng.integers(0, size, special.size)] = special
    image[-special.size :] = special
    image = image.reshape(-1, 1)
    whole = (image >= 0) & (image <= 255) & (image == np.floor(image))
    assert _changed_by_quantisation(image) == image.size - int(np.count_nonzero(whole))
    assert _changed_by_quantisation(special.reshape(4, 5)) == 15  # 5 whole bytes


def _plain_changed(values) -> int:
    """The samples that are not whole numbers 0..255, by the plain rule."""
    v = np.asarray(values, np.float32)
    with np.errstate(invalid="ignore"):
        return v.size - int(np.count_nonzero((v >= 0) & (v <= 255) & (v == np.floor(v))))


# One sample of each kind: (value, whether it is a whole byte).
_SAMPLES = [
    (0.0, True),
    (-0.0, True),
    (1.0, True),
    (255.0, True),
    (0.5, False),
    (254.5, False),
    (255.5, False),
    (256.0, False),
    (-1.0, False),
    (np.inf, False),
    (-np.inf, False),
    (np.nan, False),
    (-np.float32(np.nan), False),
    (1e-45, False),
    (2.0**24, False),
]


@pytest.mark.parametrize("value, whole", _SAMPLES)
@pytest.mark.parametrize("offset", [1, 0, -1])  # size around a multiple of the block
@pytest.mark.parametrize("blocks", [1, 3])
@pytest.mark.parametrize("block", ["alone", "shared"])
def test_quantisation_count_of_one_sample_at_block_edges(value, whole, offset, blocks, block):
    """One sample of every kind, in a block of whole bytes otherwise, at the first and last
    place of a block and of the array: whole ones count nothing, the others count once
    (in the blocks of a call alone and of calls side by side)."""
    from imgop import segmentation

    block = segmentation._QUANTISATION_BLOCK if block == "alone" else segmentation._SHARED_BLOCK
    size = blocks * block + offset
    image = np.arange(size, dtype=np.float32) % 256
    for place in sorted({min(edge, size - 1) for edge in (0, block - 1, block, size - 1)}):
        kept = image[place]
        image[place] = value
        changed = segmentation._changed_by_quantisation(image.reshape(1, -1), block)
        assert changed == (0 if whole else 1), place
        image[place] = kept


def test_quantisation_counts_of_calls_side_by_side(rng):
    """A count started while another is under way takes the shared blocks on its own
    thread, and is exact; once both finish, none is under way."""
    from imgop.segmentation import _Count, _SHARED_BLOCK

    first, second = (_image_of_every_kind(rng, 700, 1031) for _ in range(2))
    counts = [_Count(first), _Count(second)]
    for count in counts:
        count.start(beside=True)
    assert counts[1].block == _SHARED_BLOCK and counts[1].helper is None
    assert [c.finish() for c in counts] == [_plain_changed(first), _plain_changed(second)]
    assert _Count._under_way == 0


def test_quantisation_count_of_every_kind_of_block(rng):
    """Blocks of whole bytes only, of one slow-path sample (-0.0, which is whole), of
    fractions only and of every kind mixed: the count is the plain rule's, block by block
    and in all."""
    from imgop.segmentation import _QUANTISATION_BLOCK as B, _changed_by_quantisation

    whole = np.floor(rng.uniform(0, 256, B)).astype(np.float32)
    negative_zero = whole.copy()
    negative_zero[B // 2] = -0.0
    fractions = whole + np.float32(0.25)
    mixed = rng.choice(np.array([v for v, _ in _SAMPLES], np.float32), B)
    blocks = [whole, negative_zero, fractions, mixed, whole[:123]]
    for block in blocks:
        assert _changed_by_quantisation(block) == _plain_changed(block)
    image = np.concatenate(blocks)
    assert _changed_by_quantisation(image) == _plain_changed(image) == B + _plain_changed(mixed)


def _image_of_every_kind(rng, h, w):
    image = np.floor(rng.uniform(0, 256, (h, w))).astype(np.float32)
    samples = np.array([v for v, _ in _SAMPLES], np.float32)
    places = rng.integers(0, image.size, 200)
    image.reshape(-1)[places] = rng.choice(samples, places.size)
    return image


def _warned(call):
    """call()'s result and the messages of the quantisation warnings it raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = call()
    return result, [str(w.message) for w in caught if w.category is imgop.QuantisationWarning]


@pytest.mark.parametrize("threads", [1, "all"])  # the count beside the call, before it
def test_disc_morphology_of_a_large_image_counts_exactly(raw, rng, threads):
    """An image of several count blocks, as given, as a strided view, and written into
    itself (out= the input): the result is the raw call's, the warning names the plain
    rule's count."""
    threads = available_cpus() if threads == "all" else threads
    base = _image_of_every_kind(rng, 301, 1031)
    for image in (base, base[::-1, ::2], base.T):
        src = np.ascontiguousarray(image)
        changed = _plain_changed(src)
        assert changed > 0 and src.size > 2 * (1 << 16)
        h, w = src.shape
        expected = np.empty_like(src)
        assert raw.imgop_discerosion_c(ptr(src), ptr(expected), w, h, 2) == 0
        text = f"{changed} of {src.size} samples"
        result, messages = _warned(lambda: imgop.disc_erosion(image, 2, threads=threads))
        np.testing.assert_array_equal(result, expected)
        assert len(messages) == 1 and text in messages[0]
        inout = src.copy()
        result, messages = _warned(lambda: imgop.disc_erosion(inout, 2, out=inout, threads=threads))
        assert result is inout
        np.testing.assert_array_equal(inout, expected)
        assert len(messages) == 1 and text in messages[0]


def test_a_refused_disc_call_of_a_large_image_raises_without_a_warning(rng):
    image = _image_of_every_kind(rng, 301, 1031)
    for threads in (1, available_cpus()):
        with warnings.catch_warnings():
            warnings.simplefilter("error", imgop.QuantisationWarning)
            with pytest.raises(imgop.ImgopError):
                imgop.disc_dilation(image, -1, threads=threads)
    _, messages = _warned(lambda: imgop.disc_dilation(image, 1))  # the next call warns once
    assert len(messages) == 1 and f"{_plain_changed(image)} of" in messages[0]
    assert imgop.segmentation._Count._under_way == 0


@pytest.mark.parametrize("dtype", [np.uint8, np.bool_])
def test_disc_morphology_of_bytes_warns_nothing(raw, rng, dtype):
    src = (rng.uniform(0, 256, (H, W)) if dtype == np.uint8 else rng.random((H, W)) > 0.5).astype(
        dtype
    )
    expected = np.empty((H, W), np.float32)
    as_float = src.astype(np.float32)
    assert raw.imgop_discdilation_c(ptr(as_float), ptr(expected), W, H, 2) == 0
    with warnings.catch_warnings():
        warnings.simplefilter("error", imgop.QuantisationWarning)
        np.testing.assert_array_equal(imgop.disc_dilation(src, 2), expected)


@pytest.mark.parametrize(
    "arguments, raised",
    [
        (dict(radius=-1), imgop.ImgopError),
        (dict(radius=1.5), TypeError),
        (dict(radius=1, out=np.zeros((3, 2), np.float32)), ValueError),
    ],
)
def test_a_refused_disc_call_raises_without_a_quantisation_warning(arguments, raised):
    image = [[0.0, 0.25], [1.0, 0.5]]  # would be quantised
    for function in (imgop.disc_erosion, imgop.disc_dilation):
        with warnings.catch_warnings():
            warnings.simplefilter("error", imgop.QuantisationWarning)
            with pytest.raises(raised):
                function(image, **arguments)


def _disc_message(image):
    _, messages = _warned(lambda: imgop.disc_erosion(image, 1, threads=1))
    return messages


def test_a_child_forked_while_a_count_holds_its_lock_counts_afresh(rng):
    """A fork while another thread is within a disc call leaves the child with no call
    under way and a lock of its own: its disc calls neither hang nor miscount."""
    import multiprocessing

    from imgop.segmentation import _Count

    image = _image_of_every_kind(rng, 301, 1031)
    with _Count._lock:
        _Count._under_way += 1
        try:
            with multiprocessing.get_context("fork").Pool(1) as pool:
                messages = pool.apply_async(_disc_message, (image,)).get(timeout=60)
        finally:
            _Count._under_way -= 1
    assert len(messages) == 1 and f"{_plain_changed(image)} of" in messages[0]
