"""The batch command's tiled mode: one image larger than memory, chunk by chunk.

    python3 -m imgop gaussian-smoothing --scale 4 --tiled big.tif --out big-smoothed.zarr

The input is a TIFF file (tiled or striped; read tile by tile through
tifffile's zarr store) or a zarr array; the result is a zarr array in a folder.
Memory holds only the chunks in flight. --out must not exist (nothing is ever
replaced or removed there) and may not be, hold or lie inside the input. The
result is built in a hidden folder beside the output and renamed into place
once every chunk is written: a run that fails names the failure, exits 1 and
leaves no partial output; SIGINT or SIGTERM stops it the same way, with status
130 or 143.
"""

from __future__ import annotations

import math
import os
import signal
import sys
import threading
import time
from pathlib import Path

import dask
import numpy as np

import imgop
import imgop.dask as idask
from imgop import _replace
from imgop._progress import progress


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
    bar = progress(int(np.prod(result.numblocks)), unit="chunk")
    bar_holder.append(bar)
    idask.store(result, target, on_chunk=bar.update if bar is not None else None)


def _out_problem(source: str, out: Path):
    """Why the result cannot go to out, or None: out never replaces anything, and is
    neither the input, inside it, nor a folder holding it."""
    if os.path.lexists(out):
        return f"--out {out} exists; name a new path (nothing is replaced)"
    real_in, real_out = os.path.realpath(source), os.path.realpath(out)
    if real_out == real_in or real_out.startswith(real_in.rstrip("/") + "/"):
        return f"--out {out} is inside the input {source}"
    if real_in.startswith(real_out.rstrip("/") + "/"):
        return f"--out {out} would hold the input {source}"
    return None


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
    problem = _out_problem(source, out)
    if problem:
        print(f"imgop: {problem}", file=sys.stderr)
        return 1
    built, close = None, lambda: None
    bars: list = []
    previous = _catching_signals()
    try:
        out.parent.mkdir(parents=True, exist_ok=True)
        built = _replace.private_folder(str(out.parent), f".{out.name}.", ".partial")
        settings, close = _scheduler(args.scheduler, max(1, args.workers))
        with dask.config.set(settings):
            _compute(operation, params, source, built, bars)
        _replace.place_folder(built, str(out))
        built = None  # now the result: never removed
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
            _replace.remove_folder(built)
        close()
        for number, handler in previous.items():
            signal.signal(number, handler)
    elapsed = time.perf_counter() - started
    print(f"imgop {args.operation}: {source} written to {out} ({elapsed:.1f} s)", file=sys.stderr)
    return 0
