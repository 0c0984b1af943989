"""Small encoders and header readers for what the library's own export and import cannot do.

The library writes float buffers of one or three bands and maps their range onto
8 bits; these encoders store integer samples as they are (8 or 16 bits, any band
count a format holds) and float32 as uncompressed TIFF, each into memory for the
package's one writer (_replace). Pillow and tifffile (Debian's python3-pil and
python3-tifffile) are loaded only when a file needs them.
"""

from __future__ import annotations

import io
import os
import struct
import zlib

import numpy as np

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
SUN_MAGIC = 0x59A66A95


def sample_type(path) -> np.dtype:
    """The numpy type that holds a file's samples unchanged: uint8, uint16 or float32.

    Told from the header: PNG bit depth, PNM maximum value, TIFF bits per sample;
    BMP, GIF, JPEG and SUN raster are 8-bit; anything else (VIFF, HDR, EXR, signed
    or 32-bit integers) is float32.
    """
    with open(path, "rb") as file:
        head = file.read(64)
    if head.startswith(PNG_SIGNATURE):
        return np.dtype(np.uint16 if head[24] == 16 else np.uint8)
    if head[:2] in (b"II", b"MM"):
        return _tiff_sample_type(path)
    if head[:1] == b"P" and head[1:2] in b"123456":
        return np.dtype(np.uint16 if _pnm_maxval(head) > 255 else np.uint8)
    if head[:2] == b"BM" or head[:4] == b"GIF8" or head[:2] == b"\xff\xd8":
        return np.dtype(np.uint8)
    if len(head) >= 4 and struct.unpack(">I", head[:4])[0] == SUN_MAGIC:
        return np.dtype(np.uint8)
    return np.dtype(np.float32)


def _tiff_sample_type(path) -> np.dtype:
    """From the first image's BitsPerSample (258) and SampleFormat (339) tags, wherever
    its directory is in the file (libtiff writes it after the data)."""
    with open(path, "rb") as file:
        head = file.read(8)
        order = "<" if head[:2] == b"II" else ">"
        try:
            (offset,) = struct.unpack(order + "I", head[4:8])
            file.seek(offset)
            (count,) = struct.unpack(order + "H", file.read(2))
            directory = file.read(12 * count)
            tags = {}
            for i in range(count):
                entry = directory[12 * i : 12 * i + 12]
                tag, kind, values, field = struct.unpack(order + "HHI4s", entry)
                if tag in (258, 339) and kind == 3:  # SHORTs, inline when two fit the field
                    if values > 2:
                        file.seek(struct.unpack(order + "I", field)[0])
                        field = file.read(2)
                    tags[tag] = struct.unpack(order + "H", field[:2])[0]
        except (struct.error, ValueError, OSError):
            return np.dtype(np.float32)
    bits, form = tags.get(258, 1), tags.get(339, 1)
    if bits in (8, 16) and form == 1:
        return np.dtype(np.uint8 if bits == 8 else np.uint16)
    return np.dtype(np.float32)


def need(module: str):
    """Imports an optional module, or raises ImportError naming the Debian package."""
    import importlib

    package = {"PIL.Image": "python3-pil", "tifffile": "python3-tifffile"}[module]
    try:
        return importlib.import_module(module)
    except ImportError:
        raise ImportError(f"this file needs {module.split('.')[0]} (Debian's {package})") from None


def _pnm_maxval(head: bytes) -> int:
    if head[1:2] in b"14":
        return 1
    fields = []
    for line in head[2:].split(b"\n"):
        fields += line.split(b"#")[0].split()
        if len(fields) >= 3:
            return int(fields[2])
    return 255


# ---------------------------------------------------------------------------
# Encoders: each takes a C-ordered (h, w) or (h, w, c) array of uint8 or uint16 and returns
# the whole file's bytes (the package's one writer, _replace, writes them and checks each write)


def channels(array: np.ndarray) -> int:
    return 1 if array.ndim == 2 else array.shape[2]


def _big_endian_rows(array: np.ndarray) -> np.ndarray:
    """The samples as bytes, most significant first, one row per image row."""
    h = array.shape[0]
    wide = array.astype(">u2") if array.dtype == np.uint16 else array.astype(np.uint8)
    return np.ascontiguousarray(wide).view(np.uint8).reshape(h, -1)


def encode_png(array: np.ndarray) -> bytes:
    """PNG of 1-4 channels (gray, gray+alpha, RGB, RGBA), 8 or 16 bits as the array's type.

    Each row takes the filter (none, sub or up) with the smallest sum of magnitudes.
    """
    h, w = array.shape[:2]
    count = channels(array)
    depth = 16 if array.dtype == np.uint16 else 8
    rows = _big_endian_rows(array)
    step = count * depth // 8
    lines = np.zeros((h, rows.shape[1] + 1), np.uint8)  # each row: its filter type, its bytes
    lines[:, 1:] = rows
    cost = _filter_cost(rows)
    for kind in (1, 2):
        filtered = rows.copy()
        if kind == 1:
            filtered[:, step:] -= rows[:, :-step]
        else:
            filtered[1:] -= rows[:-1]
        candidate = _filter_cost(filtered)
        better = candidate < cost
        lines[better, 0] = kind
        lines[better, 1:] = filtered[better]
        cost = np.minimum(cost, candidate)
    colour_type = {1: 0, 2: 4, 3: 2, 4: 6}[count]
    header = struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 0)
    parts = [PNG_SIGNATURE]
    for kind, data in (
        (b"IHDR", header),
        (b"IDAT", zlib.compress(lines.tobytes(), 6)),
        (b"IEND", b""),
    ):
        parts += [
            struct.pack(">I", len(data)),
            kind,
            data,
            struct.pack(">I", zlib.crc32(kind + data)),
        ]
    return b"".join(parts)


# The magnitude of each byte read as a signed difference, the usual measure of how well a
# filtered row compresses.
_MAGNITUDE = np.minimum(np.arange(256), 256 - np.arange(256)).astype(np.uint8)


def _filter_cost(rows: np.ndarray) -> np.ndarray:
    return _MAGNITUDE[rows].sum(axis=1, dtype=np.int64)


def encode_pnm(array: np.ndarray) -> bytes:
    """Binary PGM (one channel) or PPM (three), maximum value 255 or 65535 (as the library
    writes every PNM extension)."""
    h, w = array.shape[:2]
    magic = b"P5" if channels(array) == 1 else b"P6"
    maxval = 65535 if array.dtype == np.uint16 else 255
    return magic + b"\n%d %d\n%d\n" % (w, h, maxval) + _big_endian_rows(array).tobytes()


def encode_sun(array: np.ndarray) -> bytes:
    """SUN raster of 8-bit gray or 24-bit colour (stored b, g, r), unpadded rows as VIGRA
    writes and reads them."""
    h, w = array.shape[:2]
    count = channels(array)
    data = array if count == 1 else array[..., ::-1]
    data = np.ascontiguousarray(data, np.uint8).tobytes()
    header = struct.pack(">8I", SUN_MAGIC, w, h, 8 * count, len(data), 1, 0, 0)
    return header + data


def encode_pillow(array: np.ndarray, kind: str) -> bytes:
    """BMP, GIF or JPEG (quality 95) through Pillow, from 8-bit gray or RGB. Encoded to
    memory: Pillow ignores the result of a short write to a file."""
    Image = need("PIL.Image")
    options = {"quality": 95} if kind == "JPEG" else {}
    memory = io.BytesIO()
    Image.fromarray(np.ascontiguousarray(array, np.uint8)).save(memory, format=kind, **options)
    return memory.getvalue()


def encode_tiff(array: np.ndarray) -> bytes:
    """Uncompressed TIFF of any band count in the array's own type (uint8, uint16, float32;
    gray, gray+alpha, RGB, RGBA), which every TIFF reader reads."""
    tifffile = need("tifffile")
    count = channels(array)
    photometric = "rgb" if count >= 3 else "minisblack"
    extra = ["unassalpha"] if count in (2, 4) else None
    memory = io.BytesIO()
    tifffile.imwrite(
        memory,
        np.ascontiguousarray(array),
        photometric=photometric,
        planarconfig="contig" if count > 1 else None,
        extrasamples=extra,
    )
    return memory.getvalue()


# ---------------------------------------------------------------------------
# Readers of the files with alpha, which the library's import refuses


def read_channels(path, dtype: np.dtype) -> np.ndarray:
    """Every channel of a gray+alpha or RGBA file, (h, w, c) in dtype."""
    with open(path, "rb") as file:
        head = file.read(8)
    if head[:2] in (b"II", b"MM"):
        tifffile = need("tifffile")
        try:
            return np.asarray(tifffile.imread(path)).astype(dtype, copy=False)
        except Exception:  # LZW and other codecs tifffile needs imagecodecs for
            if dtype != np.uint8:
                raise
        # libtiff, through Pillow, reads them (8-bit gray+alpha and RGBA)
    if head == PNG_SIGNATURE:
        with open(path, "rb") as file:
            check_png(file.read())
        if dtype == np.uint16:
            return read_png16(path)
    Image = need("PIL.Image")
    with Image.open(path) as picture:
        picture.load()
        mode = "LA" if picture.mode in ("LA", "La", "PA") else "RGBA"
        if picture.mode == "P":
            mode = "RGBA"
        return np.asarray(picture.convert(mode)).astype(dtype)


def check_png(data: bytes) -> None:
    """Every chunk's CRC, up to IEND, as the library checks them; ValueError otherwise."""
    position = 8
    while True:
        if position + 12 > len(data):
            raise ValueError("the PNG ends before IEND")
        (length,) = struct.unpack(">I", data[position : position + 4])
        end = position + 12 + length
        if end > len(data):
            raise ValueError("the PNG ends inside a chunk")
        kind_and_body = data[position + 4 : end - 4]
        (crc,) = struct.unpack(">I", data[end - 4 : end])
        if zlib.crc32(kind_and_body) != crc:
            raise ValueError(f"bad CRC in the PNG's {kind_and_body[:4].decode('latin-1')} chunk")
        if kind_and_body[:4] == b"IEND":
            return
        position = end


def read_png16(path) -> np.ndarray:
    """A non-interlaced 16-bit PNG (Pillow keeps 8 bits of its alpha files), (h, w, c) uint16."""
    with open(path, "rb") as file:
        data = file.read()
    position, idat, header = 8, [], None
    while position < len(data):
        (length,) = struct.unpack(">I", data[position : position + 4])
        kind = data[position + 4 : position + 8]
        body = data[position + 8 : position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        position += 12 + length
    w, h, depth, colour_type, _, _, interlace = header
    count = {0: 1, 4: 2, 2: 3, 6: 4}.get(colour_type)
    if depth != 16 or count is None or interlace:
        raise ValueError(f"{os.fsdecode(path)}: only non-interlaced 16-bit PNGs are read here")
    step, stride = 2 * count, 2 * count * w
    raw = np.frombuffer(zlib.decompress(b"".join(idat)), np.uint8).reshape(h, stride + 1)
    rows = np.zeros((h + 1, stride), np.uint8)  # rows[0] is the zero row above the image
    for y in range(h):
        kind, line, above = raw[y, 0], raw[y, 1:].copy(), rows[y]
        if kind > 4:
            raise ValueError(f"invalid PNG filter type {kind} in row {y}")
        if kind == 1:
            line = _unfilter_left(line, step, lambda left, k: left)
        elif kind == 2:
            line += above
        elif kind == 3:
            line = _unfilter_left(
                line, step, lambda left, k: ((left.astype(int) + above[k]) // 2).astype(np.uint8)
            )
        elif kind == 4:
            line = _unfilter_left(line, step, lambda left, k: _paeth(left, above, k, step))
        rows[y + 1] = line
    return rows[1:].view(">u2").reshape(h, w, count).astype(np.uint16)


def _unfilter_left(line, step, predictor):
    out = line.copy()
    zero = np.zeros(step, np.uint8)
    for start in range(0, out.size, step):
        k = slice(start, start + step)
        left = out[start - step : start] if start else zero
        out[k] += predictor(left, k)
    return out


def _paeth(left, above, k, step):
    b = above[k].astype(int)
    start = k.start
    c = above[start - step : start].astype(int) if start else np.zeros(step, int)
    a = left.astype(int)
    p = a + b - c
    pa, pb, pc = np.abs(p - a), np.abs(p - b), np.abs(p - c)
    return np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c)).astype(np.uint8)
