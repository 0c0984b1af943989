"""File round trips, the read modes, and the reasons given for files that fail."""

import os
import struct
import warnings
import zlib
from pathlib import Path

import numpy as np
import pytest

import imgop
from conftest import ptr, random_image
from photos import photo

MALFORMED = Path(__file__).resolve().parents[2] / "tests" / "data" / "malformed"


def _png_rgba(path, h=3, w=4):
    """A minimal 8-bit RGBA PNG, written by hand (the library writes 1 or 3 bands only)."""

    def chunk(kind, data):
        return (
            struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        )

    rows = b"".join(b"\0" + bytes(range(4 * w)) for _ in range(h))
    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    path.write_bytes(
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(rows))
        + chunk(b"IEND", b"")
    )


@pytest.mark.parametrize("name", ["float.tif", "float.xv"])
def test_float_formats_round_trip_bit_for_bit(tmp_path, rng, name):
    image = random_image(rng, 19, 23, -1e6, 1e6)
    imgop.write_image(tmp_path / name, image)
    assert imgop.image_info(tmp_path / name) == (23, 19, 1)
    np.testing.assert_array_equal(imgop.read_image(tmp_path / name), image)


def test_colour_png_round_trips_and_matches_raw_import(raw, tmp_path, rng):
    colour = np.round(random_image(rng, 11, 51)).reshape(11, 17, 3)
    colour[0, 0] = [0, 0, 0]
    colour[0, 1] = [255, 255, 255]  # the range 0..255 maps onto itself
    path = tmp_path / "colour.png"
    imgop.write_image(str(path), colour)
    assert imgop.image_info(os.fsencode(path)) == imgop.ImageInfo(width=17, height=11, bands=3)
    result = imgop.read_image(path)
    assert result.shape == (11, 17, 3)
    np.testing.assert_array_equal(result, colour)
    bands = [np.empty((11, 17), np.float32) for _ in range(3)]
    assert raw.imgop_importrgbimage_c(*map(ptr, bands), 17, 11, os.fsencode(path)) == 0
    np.testing.assert_array_equal(result, np.stack(bands, axis=-1))


def test_gray_export_equals_raw_export(raw, tmp_path, rng):
    image = random_image(rng, 9, 13)
    imgop.write_image(tmp_path / "package.pgm", image, rescale=True)
    assert raw.imgop_exportgrayimage_c(ptr(image), 13, 9, os.fsencode(tmp_path / "raw.pgm")) == 0
    assert (tmp_path / "package.pgm").read_bytes() == (tmp_path / "raw.pgm").read_bytes()
    expected = np.empty_like(image)
    assert raw.imgop_importgrayimage_c(ptr(expected), 13, 9, os.fsencode(tmp_path / "raw.pgm")) == 0
    np.testing.assert_array_equal(imgop.read_image(tmp_path / "package.pgm", mode="gray"), expected)


def test_read_modes_convert_between_gray_and_colour(tmp_path, rng):
    gray = np.round(random_image(rng, 5, 6))
    colour = np.round(random_image(rng, 5, 18)).reshape(5, 6, 3)
    gray[0, 0], colour[0, 0] = 0, 0
    gray[0, 1], colour[0, 1] = 255, 255  # 0..255 maps onto itself
    imgop.write_image(tmp_path / "gray.png", gray)
    imgop.write_image(tmp_path / "colour.png", colour)
    np.testing.assert_array_equal(imgop.read_image(tmp_path / "gray.png"), gray)
    np.testing.assert_array_equal(imgop.read_image(tmp_path / "colour.png"), colour)
    np.testing.assert_array_equal(
        imgop.read_image(tmp_path / "gray.png", mode="rgb"), np.dstack([gray] * 3)
    )
    mean = (colour[..., 0] + colour[..., 1] + colour[..., 2]) / np.float32(3)
    np.testing.assert_array_equal(imgop.read_image(tmp_path / "colour.png", mode="gray"), mean)
    with pytest.raises(ValueError, match="mode must be"):
        imgop.read_image(tmp_path / "gray.png", mode="grey")


def test_a_file_that_changed_kind_is_a_value_error(monkeypatch, tmp_path, rng):
    imgop.write_image(tmp_path / "colour.png", random_image(rng, 5, 18).reshape(5, 6, 3))
    monkeypatch.setattr(imgop.files, "_info", lambda path, operation: imgop.ImageInfo(6, 5, 1))
    with pytest.raises(
        ValueError, match=r"read_image\(.*colour.png'\): the file is no longer gray"
    ):
        imgop.read_image(tmp_path / "colour.png")


def test_read_into_out(tmp_path, rng):
    image = random_image(rng, 5, 6)
    imgop.write_image(tmp_path / "gray.tif", image)
    out = np.zeros((5, 6), np.float32)
    assert imgop.read_image(tmp_path / "gray.tif", out=out) is out
    np.testing.assert_array_equal(out, image)


def test_unreadable_files_say_why(tmp_path):
    (tmp_path / "text.png").write_text("not an image at all\n")
    _png_rgba(tmp_path / "rgba.png")
    with pytest.raises(FileNotFoundError, match="no such file") as missing:
        imgop.read_image(tmp_path / "missing.png")
    assert missing.value.filename == str(tmp_path / "missing.png")
    with pytest.raises(FileNotFoundError):
        imgop.image_info(tmp_path / "missing.png")
    with pytest.raises(imgop.ImgopError, match="not a regular file"):
        imgop.image_info(tmp_path)
    with pytest.raises(
        imgop.ImgopError, match="not an image in a format read, or refused as malformed"
    ):
        imgop.read_image(tmp_path / "text.png")
    with pytest.raises(imgop.ImgopError, match="refused as malformed"):
        imgop.read_image(MALFORMED / "gif_frame-ends-early_SEGV_rgb.gif")
    assert imgop.image_info(tmp_path / "rgba.png").bands == 4
    rgba = imgop.read_image(tmp_path / "rgba.png")
    assert rgba.dtype == np.uint8
    np.testing.assert_array_equal(rgba, np.broadcast_to(np.arange(16).reshape(4, 4), (3, 4, 4)))


def test_size_mismatch_names_both_sizes(monkeypatch, tmp_path, rng):
    imgop.write_image(tmp_path / "gray.png", random_image(rng, 5, 6))
    # the file's header is read first; make it report a stale size, as for a file replaced meanwhile
    monkeypatch.setattr(imgop.files, "_info", lambda path, operation: imgop.ImageInfo(7, 5, 1))
    with pytest.raises(ValueError, match="the file is now 6 x 5, not the 7 x 5 its header gave"):
        imgop.read_image(tmp_path / "gray.png")


@pytest.mark.parametrize(
    "name, image, reason",
    [
        ("x.foo", np.ones((4, 4)), "unknown extension 'foo'"),
        ("missing/x.png", np.ones((4, 4)), "the folder .* does not exist"),
        (
            "x.png",
            np.array([[1.0, np.nan]]),
            "NaN or infinite samples cannot be stored in an 8-bit .png file",
        ),
        (
            "x.exr",
            np.ones((4, 4, 3)),
            "the .exr format cannot hold a three-band colour image",
        ),
        ("x.bmp", np.ones((4, 4, 4), np.uint8), "the .bmp format cannot hold a four-band RGBA"),
        ("x.png", np.ones((4, 4, 2)), "rescale=True writes gray or colour only, not 2 bands"),
        ("x.png", np.ones((4, 4, 5)), None),
    ],
)
def test_write_failures_say_why(tmp_path, name, image, reason):
    if reason is None:
        with pytest.raises(ValueError, match=r"c of 1 to 4 bands, got shape \(4, 4, 5\)"):
            imgop.write_image(tmp_path / name, image)
    else:
        with pytest.raises(imgop.ImgopError, match=reason):
            imgop.write_image(tmp_path / name, image, rescale="rescale" in reason)
    assert not (tmp_path / name).exists()


# ---------------------------------------------------------------------------
# Values kept on write: the sample photographs in every format and sample type


def _samples(dtype, channels):
    """A 40 x 56 crop of the sample photographs in the given type and band count."""
    gray = photo("brick.png")[200:240, 100:156]
    rgb = photo("astronaut.png")[100:140, 200:256]
    alpha = photo("camera.png")[300:340, 300:356]
    image = {1: gray, 2: np.dstack([gray, alpha]), 3: rgb, 4: np.dstack([rgb, alpha])}[channels]
    if dtype == np.uint16:
        return image.astype(np.uint16) * 257 + (alpha[..., None] if channels > 1 else alpha)
    if dtype == np.float32:
        return imgop.laplacian_of_gaussian(image, 1.0) * np.float32(1e3) + np.float32(0.1)
    return image


KEPT = {  # extension -> {sample type: band counts written unchanged}
    "png": {np.uint8: (1, 2, 3, 4), np.uint16: (1, 2, 3, 4)},
    "tif": {np.uint8: (1, 2, 3, 4), np.uint16: (1, 2, 3, 4), np.float32: (1, 2, 3, 4)},
    "pgm": {np.uint8: (1,), np.uint16: (1,)},
    "ppm": {np.uint8: (3,), np.uint16: (3,)},
    "bmp": {np.uint8: (1, 3)},
    "ras": {np.uint8: (1, 3)},
    "gif": {np.uint8: (1,)},
    "xv": {np.uint8: (1, 3), np.uint16: (1, 3), np.float32: (1, 3)},
    "hdr": {np.uint8: (3,)},
}
ROUND_TRIPS = [
    (ext, np.dtype(t).name, c)
    for ext, types in KEPT.items()
    for t, counts in types.items()
    for c in counts
]


@pytest.mark.parametrize("ext, dtype, channels", ROUND_TRIPS)
def test_written_values_equal_the_array(tmp_path, ext, dtype, channels):
    image = _samples(np.dtype(dtype), channels)
    path = tmp_path / f"photo.{ext}"
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # nothing is clipped
        imgop.write_image(path, image)
    assert imgop.image_info(path).bands == channels
    back = imgop.read_image(path)
    float_file = ext in ("xv", "hdr")
    assert back.dtype == (np.float32 if float_file else image.dtype)
    np.testing.assert_array_equal(back, image)
    assert list(tmp_path.iterdir()) == [path]  # no temporary left behind


@pytest.mark.parametrize(
    "name, dtype, bands",
    [
        ("brick.png", np.uint8, 1),  # gray, 63..207: was stretched to 0..255
        ("coffee.png", np.uint8, 3),
        ("horse.png", np.uint8, 4),
        ("chessboard_RGB.png", np.uint16, 3),
        ("chessboard_GRAY_U16B.tif", np.uint16, 1),
    ],
)
def test_a_photograph_read_and_written_back_is_unchanged(tmp_path, name, dtype, bands):
    image = photo(name)
    assert image.dtype == dtype and (image.ndim == 2) == (bands == 1)
    copy = tmp_path / ("copy" + Path(name).suffix)
    imgop.write_image(copy, image)
    if copy.suffix == ".png":  # the PNG header's bit depth
        assert copy.read_bytes()[24] == 8 * np.dtype(dtype).itemsize
    back = imgop.read_image(copy)
    assert back.dtype == dtype and back.flags.c_contiguous  # as other numpy readers give them
    np.testing.assert_array_equal(back, image)


@pytest.mark.parametrize(
    "ext, dtype", [("png", np.float32), ("pgm", np.float64), ("bmp", np.uint16), ("png", np.int32)]
)
def test_other_samples_are_rounded_and_clipped_with_a_warning(tmp_path, ext, dtype):
    brick = photo("brick.png")[:40, :50]
    result = (imgop.gaussian_sharpening(brick, 3.0, 1.0) * 1.7 - 60).astype(dtype)
    rounded = np.rint(result.astype(np.float64))
    clipped = np.count_nonzero((rounded < 0) | (rounded > 255))
    assert clipped > 0 and (ext != "bmp" or rounded.min() >= 0)
    with pytest.warns(imgop.ClippingWarning, match=f"{clipped} of 2000 samples outside 0..255"):
        imgop.write_image(tmp_path / f"result.{ext}", result)
    back = imgop.read_image(tmp_path / f"result.{ext}")
    assert back.dtype == np.uint8
    np.testing.assert_array_equal(back, np.clip(rounded, 0, 255))


def test_rescale_is_the_library_export(raw, tmp_path):
    colour = photo("coffee.png")[:30, :40].astype(np.float32) * np.float32(0.3) + np.float32(7)
    imgop.write_image(tmp_path / "package.png", colour, rescale=True)
    planes = [np.ascontiguousarray(colour[..., k]) for k in range(3)]
    path = os.fsencode(tmp_path / "raw.png")
    assert raw.imgop_exportrgbimage_c(*map(ptr, planes), 40, 30, path) == 0
    assert (tmp_path / "package.png").read_bytes() == (tmp_path / "raw.png").read_bytes()
    back = imgop.read_image(tmp_path / "package.png")
    assert back.min() == 0 and back.max() == 255  # the range is stretched


@pytest.mark.parametrize(
    "name, encoder, image",
    [
        ("old.png", "encode_png", np.zeros((4, 4), np.uint8)),
        ("old.bmp", "encode_pillow", np.zeros((4, 4, 3), np.uint8)),
        ("old.tif", "encode_tiff", np.zeros((4, 4, 2), np.uint16)),
    ],
)
def test_a_failed_encoder_leaves_no_partial_file(monkeypatch, tmp_path, name, encoder, image):
    target = tmp_path / name
    target.write_bytes(b"the old file")

    def failing(*args):
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(imgop._codecs, encoder, failing)
    monkeypatch.setitem(imgop.files._ENCODERS, "png", imgop._codecs.encode_png)
    monkeypatch.setitem(imgop.files._ENCODERS, "tiff", imgop._codecs.encode_tiff)
    with pytest.raises(imgop.ImgopError, match="No space left on device"):
        imgop.write_image(target, image)
    assert target.read_bytes() == b"the old file"
    assert list(tmp_path.iterdir()) == [target]


@pytest.mark.parametrize(
    "name, image",
    [
        ("kept.png", np.zeros((4, 4), np.uint16)),  # the package's own writer
        ("kept.jpg", np.zeros((4, 4, 3), np.uint8)),  # through Pillow
        ("kept.xv", np.zeros((4, 4), np.float32)),  # the library's export
    ],
)
def test_targets_follow_the_librarys_export_rules(tmp_path, name, image):
    """Permission bits kept; a symbolic link followed and kept; both names of a
    hard-linked file rewritten in place."""
    target = tmp_path / name
    target.write_bytes(b"old")
    target.chmod(0o640)
    imgop.write_image(target, image)
    assert target.stat().st_mode & 0o777 == 0o640 and target.read_bytes() != b"old"
    expected = target.read_bytes()
    link = tmp_path / ("link" + target.suffix)
    link.symlink_to(target.name)
    hard = tmp_path / ("hard" + target.suffix)
    for written in (link, target):
        target.write_bytes(b"before")
        if not hard.exists():
            os.link(target, hard)
        imgop.write_image(written, image)
        assert link.is_symlink() and target.read_bytes() == expected == hard.read_bytes()
    assert target.stat().st_nlink == 2
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([target.name, link.name, hard.name])


def test_alpha_files_in_every_read_mode(tmp_path):
    gray_alpha, rgba = _samples(np.uint8, 2), _samples(np.uint16, 4)
    imgop.write_image(tmp_path / "la.png", gray_alpha)
    imgop.write_image(tmp_path / "rgba.tif", rgba)
    la = tmp_path / "la.png"
    np.testing.assert_array_equal(imgop.read_image(la, mode="gray"), gray_alpha[..., 0])
    np.testing.assert_array_equal(
        imgop.read_image(la, mode="rgb"), np.dstack([gray_alpha[..., 0]] * 3)
    )
    np.testing.assert_array_equal(
        imgop.read_image(tmp_path / "rgba.tif", mode="rgb"), rgba[..., :3]
    )
    mean = imgop.read_image(tmp_path / "rgba.tif", mode="gray")
    assert mean.dtype == np.float32
    expected = (rgba[..., 0] + rgba[..., 1].astype(np.float32) + rgba[..., 2]) / np.float32(3)
    np.testing.assert_array_equal(mean, expected)


def _filtered_png16(image):
    """A 16-bit PNG whose rows use the five filter types in turn, filtered byte by byte."""
    h, w, c = image.shape
    rows = [bytes(image[y].astype(">u2").tobytes()) for y in range(h)]
    step = 2 * c
    out = b""
    for y, row in enumerate(rows):
        above = rows[y - 1] if y else bytes(len(row))
        kind = y % 5
        line = bytearray()
        for i, x in enumerate(row):
            a = row[i - step] if i >= step else 0
            b = above[i]
            c_ = above[i - step] if i >= step else 0
            p = a + b - c_
            paeth = min((abs(p - a), 0, a), (abs(p - b), 1, b), (abs(p - c_), 2, c_))[2]
            predicted = [0, a, b, (a + b) // 2, paeth][kind]
            line.append((x - predicted) % 256)
        out += bytes([kind]) + bytes(line)

    def chunk(kind, data):
        return (
            struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        )

    header = struct.pack(">IIBBBBB", w, h, 16, {2: 4, 4: 6}[c], 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(out))
        + chunk(b"IEND", b"")
    )


@pytest.mark.parametrize("channels", [2, 4])
def test_16_bit_alpha_pngs_with_every_row_filter(tmp_path, rng, channels):
    image = rng.integers(0, 65536, (10, 7, channels)).astype(np.uint16)
    (tmp_path / "alpha16.png").write_bytes(_filtered_png16(image))
    back = imgop.read_image(tmp_path / "alpha16.png")
    assert back.dtype == np.uint16
    np.testing.assert_array_equal(back, image)


def test_hdr_keeps_colour_floats_to_its_eight_bit_mantissa(tmp_path):
    image = _samples(np.float32, 3)
    image = np.abs(image) + np.float32(1)  # RGBE holds non-negative values
    imgop.write_image(tmp_path / "photo.hdr", image)
    back = imgop.read_image(tmp_path / "photo.hdr")
    assert back.dtype == np.float32
    largest = image.max(axis=2, keepdims=True)  # the shared exponent follows the largest band
    assert (np.abs(back - image) <= largest / 128).all()
    assert not np.array_equal(back, image)  # not bit for bit: a float32 TIFF is


# --------------------------------------------------------------------------- types and codecs


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16])
def test_a_tiff_whose_directory_follows_its_data_keeps_its_type(tmp_path, dtype):
    cv2 = pytest.importorskip("cv2")
    image = np.random.default_rng(3).integers(0, 200, (1100, 1000), dtype=dtype)
    path = str(tmp_path / "libtiff.tif")
    assert cv2.imwrite(path, image, [cv2.IMWRITE_TIFF_COMPRESSION, 1])  # uncompressed
    with open(path, "rb") as file:
        assert struct.unpack("<I", file.read(8)[4:])[0] > 1 << 20  # the directory at the end
    back = imgop.read_image(path)
    assert back.dtype == dtype
    np.testing.assert_array_equal(back, image)
    imgop.write_image(tmp_path / "again.tif", back)
    assert imgop.read_image(tmp_path / "again.tif").dtype == dtype


@pytest.mark.parametrize("dtype", [np.int32, np.int64, np.uint32, np.float64])
def test_wide_samples_in_a_float_format_warn_of_the_values_float32_changes(tmp_path, dtype):
    image = np.array(
        [[16777217, 1], [-3, 2**24]], dtype=dtype if dtype != np.uint32 else np.int64
    )
    image = np.abs(image).astype(dtype) if dtype == np.uint32 else image
    with pytest.warns(imgop.ClippingWarning, match="1 of 4 samples rounded to the nearest float32"):
        imgop.write_image(tmp_path / "wide.tif", image)
    back = imgop.read_image(tmp_path / "wide.tif")
    assert back.dtype == np.float32 and back[0, 0] == 16777216.0
    np.testing.assert_array_equal(back[1:], image[1:].astype(np.float32))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        imgop.write_image(tmp_path / "exact.tif", image[1:])  # exact in float32: no warning


def _rewritten_idat(path, change):
    """The PNG at path with its IDAT's inflated bytes passed through change (CRC redone)."""
    data = path.read_bytes()
    at = data.index(b"IDAT") - 4
    (length,) = struct.unpack(">I", data[at : at + 4])
    raw = bytearray(zlib.decompress(data[at + 8 : at + 8 + length]))
    change(raw)
    body = zlib.compress(bytes(raw))
    chunk = (
        struct.pack(">I", len(body))
        + b"IDAT"
        + body
        + struct.pack(">I", zlib.crc32(b"IDAT" + body))
    )
    path.write_bytes(data[:at] + chunk + data[at + 12 + length :])


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16])
@pytest.mark.parametrize("bands", [2, 4])
def test_python_reads_refuse_bad_png_crcs_and_filter_bytes(tmp_path, dtype, bands):
    image = np.random.default_rng(5).integers(0, 200, (6, 7, bands)).astype(dtype)
    good = tmp_path / "good.png"
    imgop.write_image(good, image)
    np.testing.assert_array_equal(imgop.read_image(good), image)
    crc = tmp_path / "crc.png"
    data = bytearray(good.read_bytes())
    data[data.index(b"IEND") - 5] ^= 0xFF  # the last byte of the CRC before IEND
    crc.write_bytes(bytes(data))
    with pytest.raises(imgop.ImgopError, match="CRC"):
        imgop.read_image(crc)
    if dtype == np.uint16:  # Pillow decodes the 8-bit ones and refuses bad filters itself
        filtered = tmp_path / "filter.png"
        filtered.write_bytes(good.read_bytes())
        _rewritten_idat(filtered, lambda raw: raw.__setitem__(0, 7))
        with pytest.raises(imgop.ImgopError, match="filter type 7"):
            imgop.read_image(filtered)


def test_float_tiffs_written_are_read_by_debians_readers(tmp_path):
    tifffile = pytest.importorskip("tifffile")
    skimage_io = pytest.importorskip("skimage.io")
    cv2 = pytest.importorskip("cv2")
    from PIL import Image

    rng = np.random.default_rng(9)
    gray = random_image(rng, 13, 17, -1e6, 1e6)
    colour = np.stack([random_image(rng, 13, 17, -5.0, 5.0) for _ in range(3)], axis=-1)
    for name, image in (("gray.tif", gray), ("colour.tif", colour)):
        path = tmp_path / name
        imgop.write_image(path, image)
        np.testing.assert_array_equal(tifffile.imread(path), image)
        np.testing.assert_array_equal(skimage_io.imread(path), image)
        read = cv2.imread(str(path), cv2.IMREAD_UNCHANGED)
        np.testing.assert_array_equal(read if read.ndim == 2 else read[..., ::-1], image)
    with Image.open(tmp_path / "gray.tif") as picture:  # Pillow has no float colour mode
        np.testing.assert_array_equal(np.asarray(picture), gray)


@pytest.mark.parametrize("bands", [2, 4])
def test_lzw_tiffs_with_alpha_are_read_without_imagecodecs(tmp_path, bands):
    from PIL import Image

    image = np.random.default_rng(2).integers(0, 256, (9, 11, bands), dtype=np.uint8)
    path = tmp_path / "lzw.tif"
    Image.fromarray(image, "LA" if bands == 2 else "RGBA").save(path, compression="tiff_lzw")
    back = imgop.read_image(path)
    assert back.dtype == np.uint8
    np.testing.assert_array_equal(back, image)
    cv2 = pytest.importorskip("cv2")
    if bands == 4:  # OpenCV's default TIFF compression is LZW too
        cv2.imwrite(str(tmp_path / "opencv.tif"), image[..., [2, 1, 0, 3]])
        np.testing.assert_array_equal(imgop.read_image(tmp_path / "opencv.tif"), image)


def test_a_file_named_only_by_its_extension_is_written_as_the_library_writes_it(raw, tmp_path):
    image = np.arange(12, dtype=np.float32).reshape(3, 4)
    imgop.write_image(tmp_path / ".png", image, rescale=True)
    path = os.fsencode(tmp_path / "raw")
    os.mkdir(path)
    assert raw.imgop_exportgrayimage_c(ptr(image), 4, 3, path + b"/.png") == 0
    assert (tmp_path / ".png").read_bytes() == (tmp_path / "raw" / ".png").read_bytes()
