"""File round trips, the read modes, and the reasons given for files that fail."""

import os
import struct
import zlib
from pathlib import Path

import numpy as np
import pytest

import imgop
from conftest import ptr, random_image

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
    ],
)
def test_write_failures_say_why(tmp_path, name, image, reason):
    with pytest.raises(imgop.ImgopError, match=reason):
        imgop.write_image(tmp_path / name, image)
    assert not (tmp_path / name).exists()
