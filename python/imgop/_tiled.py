"""The batch command's tiled mode: one image larger than memory, chunk by chunk.

    python3 -m imgop gaussian-smoothing --scale 4 --tiled big.tif --out big-smoothed.zarr

The input is a TIFF file (tiled or striped; read tile by tile through
tifffile's zarr store) or a zarr array; the result is a zarr array in a folder.
Memory holds only the chunks in flight. The result is built in a hidden folder
beside the output and renamed into place once every chunk is written: a run
that fails names the failure, exits 1 and leaves no partial output (an older
output of the same name stays as it was); SIGINT or SIGTERM stops it the same
way, with status 130 or 143.
"""

from __future__ import annotations

import math
import os
import shutil
import signal
import sys
import threading
import tempfile
import time
from pathlib import Path

import dask
import numpy as np

import imgop
import imgop.dask as idask
from imgop import cli


def tiled_operation(operation: str):
    """The imgop.dask function computing `operation` tile by tile; ValueError if none does."""
    function = getattr(idask, operation, None)
    if operation not in idask.__all__ or not callable(function) or isinstance(function, type):
        raise ValueError(f"{operation} has no tiled form")
    if operation in idask.WHOLE_IMAGE_OPERATIONS:
        raise ValueError(f"{operation} depends on the whole image, so it cannot run tile by tile")
    return function


def open_input(path: str):
    """A zarr array (a folder) or a TIFF file read tile by tile."""
    if os.path.isdir(path):
        import zarr

        array = zarr.open(path, mode="r")
        if not isinstance(array, zarr.Array):
            raise ValueError(f"{path} is a zarr group, not an array")
        return array
    return idask.TiffTiles(path)


def stored_chunks(chunks) -> tuple:
    """A regular chunk shape on whose grid every edge of `chunks` lies."""
    shape = []
    for sizes in chunks:
        inner = sizes[:-1] or sizes
        shape.append(math.gcd(*inner))
    return tuple(shape)


def _scheduler(name: str, workers: int):
    """(dask config, closer) for 'threads', 'processes' or a dask.distributed address."""
    if name in ("threads", "processes"):
        return {"scheduler": name, "num_workers": workers}, lambda: None
    from distributed import Client

    client = Client(name)
    return {"scheduler": client}, client.close


def _compute(operation: str, params: dict, source: str, folder: str, bar_holder: list) -> None:
    """Writes the result of `operation` on `source` as a zarr array into `folder`."""
    import zarr

    result = tiled_operation(operation)(open_input(source), **params)
    if isinstance(result, imgop.Regions):  # labels, their count already known
        result = result.labels
    chunks = stored_chunks(result.chunks)
    target = zarr.open(folder, mode="w", shape=result.shape, chunks=chunks, dtype=result.dtype)
    bar = cli._progress(int(np.prod(result.numblocks)), unit="chunk")
    bar_holder.append(bar)
    idask.store(result, target, on_chunk=bar.update if bar is not None else None)


def _replace(built: Path, out: Path) -> None:
    """Renames the finished folder to `out`, removing an older `out` only afterwards."""
    if not os.path.lexists(out):
        os.rename(built, out)
        return
    old = Path(tempfile.mkdtemp(prefix=f".{out.name}.", suffix=".old", dir=out.parent))
    os.rename(out, old / out.name)
    os.rename(built, out)
    shutil.rmtree(old)


class _Stopped(Exception):
    """SIGINT or SIGTERM arrived: the run stops, its partial output is removed."""

    def __init__(self, number: int):
        super().__init__(signal.Signals(number).name)
        self.number = number


def _stop(number, frame):
    raise _Stopped(number)


def _catching_signals():
    """SIGINT and SIGTERM raise _Stopped in this (the main) thread; the previous handlers."""
    if threading.current_thread() is not threading.main_thread():
        return {}
    return {number: signal.signal(number, _stop) for number in (signal.SIGINT, signal.SIGTERM)}


def run(args, operation: str, params: dict) -> int:
    """The tiled mode of the batch command; the exit status."""
    started = time.perf_counter()
    if len(args.files) != 1:
        print(f"imgop: --tiled takes one input, got {len(args.files)}", file=sys.stderr)
        return 1
    source, out = args.files[0], Path(args.out)
    if os.path.lexists(out) and os.path.realpath(out) == os.path.realpath(source):
        print(f"imgop: {source}: its result {out} would overwrite it", file=sys.stderr)
        return 1
    built, close = None, lambda: None
    bars: list = []
    previous = _catching_signals()
    try:
        out.parent.mkdir(parents=True, exist_ok=True)
        built = tempfile.mkdtemp(prefix=f".{out.name}.", suffix=".partial", dir=out.parent)
        settings, close = _scheduler(args.scheduler, max(1, args.workers))
        with dask.config.set(settings):
            _compute(operation, params, source, built, bars)
        _replace(Path(built), out)
    except _Stopped as stop:
        print(f"imgop {args.operation}: stopped by {stop}, {out} not written", file=sys.stderr)
        return 128 + stop.number
    except Exception as error:  # every failure is reported, with nothing written
        reason = str(error) or type(error).__name__
        reason = reason.removeprefix(f"{source}: ")
        print(f"imgop: {source}: {reason}", file=sys.stderr)
        print(f"imgop {args.operation}: failed, {out} not written", file=sys.stderr)
        return 1
    finally:
        for bar in bars:
            if bar is not None:
                bar.close()
        if built is not None:
            shutil.rmtree(built, ignore_errors=True)
        close()
        for number, handler in previous.items():
            signal.signal(number, handler)
    elapsed = time.perf_counter() - started
    print(f"imgop {args.operation}: {source} written to {out} ({elapsed:.1f} s)", file=sys.stderr)
    return 0
