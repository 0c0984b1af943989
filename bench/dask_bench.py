"""Tiled dask execution and the batch command against the single whole-image call.

    IMGOP_LIBRARY=build/release/libimgop.so PYTHONPATH=python \
        /usr/bin/python3 bench/dask_bench.py [--side 8192] [--files 200]

Each measurement runs in fresh processes (the fastest of --repeats kept), so
its peak resident memory is its own; memory is reported above the process's baseline after the
input exists,
as a multiple of the input image's size.
"""

from __future__ import annotations

import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

OPERATIONS = {
    "gaussian_smoothing": {"scale": 4.0},
    "structure_tensor": {"inner_scale": 1.0, "outer_scale": 4.0},
}


def peak_rss_bytes() -> int:
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def current_rss_bytes() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def measure_one(operation: str, side: int, threads: int, chunk: int, store: bool) -> dict:
    """One timing in this process: threads 0 is the whole-image call.

    store: the tiled result goes into one preallocated array (dask.array.store)
    instead of being gathered by compute(), which holds every result chunk and
    their concatenation at once.
    """
    import dask
    import dask.array as da

    import imgop
    import imgop.dask as idask

    image = np.random.default_rng(1).uniform(0, 255, (side, side)).astype(np.float32)
    params = OPERATIONS[operation]
    getattr(imgop, operation)(image[:64, :64], **params)  # load the library
    baseline = current_rss_bytes()
    started = time.perf_counter()
    if threads == 0:
        result = getattr(imgop, operation)(image, **params)
    else:
        # name=False: dask names the array at random instead of hashing all of it
        # (0.17 s at 8192^2).
        tiled = getattr(idask, operation)(da.from_array(image, chunks=chunk, name=False), **params)
        with dask.config.set(scheduler="threads", num_workers=threads):
            if store:
                result = np.empty(tiled.shape, tiled.dtype)
                da.store(tiled, result, lock=False)
            else:
                result = tiled.compute()
    elapsed = time.perf_counter() - started
    return {
        "seconds": elapsed,
        "extra_memory_over_image": (peak_rss_bytes() - baseline) / image.nbytes,
        "result_over_image": result.nbytes / image.nbytes,
    }


REPEATS = 3


def set_repeats(count: int) -> None:
    global REPEATS
    REPEATS = max(1, count)


def run_child(*args, store=False) -> dict:
    """The fastest of REPEATS fresh processes (the machine may be shared), with its memory."""
    runs = []
    for _ in range(REPEATS):
        done = subprocess.run(
            [sys.executable, __file__, "--child", *map(str, args), str(int(store))],
            capture_output=True,
            text=True,
            check=True,
        )
        runs.append(json.loads(done.stdout))
    return min(runs, key=lambda run: run["seconds"])


def tiled_table(side: int, chunk: int, thread_counts) -> None:
    print(
        f"# tiled vs whole image, {side}x{side} float32 ({side * side * 4 / 2**20:.0f} MiB), "
        f"chunks {chunk}x{chunk}, {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}"
    )
    for operation in OPERATIONS:
        whole = run_child(operation, side, 0, chunk)
        print(
            f"{operation} {OPERATIONS[operation]}: whole-image call {whole['seconds']:.2f} s, "
            f"extra peak memory {whole['extra_memory_over_image']:.1f}x image "
            f"(result {whole['result_over_image']:.0f}x)"
        )
        for threads in thread_counts:
            tiled = run_child(operation, side, threads, chunk)
            speedup = whole["seconds"] / tiled["seconds"]
            print(
                f"  {threads} threads: {tiled['seconds']:.2f} s, speed-up {speedup:.2f} "
                f"({speedup / threads:.2f} x N), extra peak memory "
                f"{tiled['extra_memory_over_image']:.1f}x image"
            )
        threads = max(thread_counts)
        stored = run_child(operation, side, threads, chunk, store=True)
        print(
            f"  {threads} threads into a preallocated result (dask.array.store): "
            f"{stored['seconds']:.2f} s, extra peak memory "
            f"{stored['extra_memory_over_image']:.1f}x image"
        )


def batch_table(files: int, side: int) -> None:
    import imgop

    with tempfile.TemporaryDirectory() as folder:
        photos = Path(folder) / "photos"
        photos.mkdir()
        rng = np.random.default_rng(2)
        base = rng.uniform(0, 255, (side, side)).astype(np.float32)
        for number in range(files):
            imgop.write_image(photos / f"photo{number:03d}.png", np.roll(base, number, axis=1))
        inputs = sorted(str(p) for p in photos.iterdir())
        print(f"# batch command: gaussian-smoothing --scale 2 over {files} {side}x{side} PNGs")
        timings = {}
        for workers in (1, os.cpu_count() or 1):
            out = Path(folder) / f"out{workers}"
            runs = []
            for _ in range(REPEATS):
                started = time.perf_counter()
                subprocess.run(
                    [
                        sys.executable,
                        "-m",
                        "imgop",
                        "gaussian-smoothing",
                        "--scale",
                        "2",
                        *inputs,
                        "--out",
                        str(out),
                        "--workers",
                        str(workers),
                    ],
                    check=True,
                    stderr=subprocess.DEVNULL,
                )
                runs.append(time.perf_counter() - started)
            timings[workers] = min(runs)
            print(f"  {workers} worker(s): {timings[workers]:.2f} s wall")
        many = max(timings)
        print(f"  speed-up {timings[1] / timings[many]:.2f} on {many} cores")


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--side", type=int, default=8192)
    parser.add_argument("--chunk", type=int, default=1024)
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--file-side", type=int, default=1024)
    parser.add_argument(
        "--repeats",
        type=int,
        default=REPEATS,
        help="fresh runs per figure, the fastest kept",
    )
    parser.add_argument("--child", nargs=5)
    args = parser.parse_args()
    if args.child:
        operation, side, threads, chunk, store = args.child
        print(json.dumps(measure_one(operation, int(side), int(threads), int(chunk), store == "1")))
        return
    set_repeats(args.repeats)
    tiled_table(args.side, args.chunk, [int(n) for n in args.threads.split(",")])
    if args.files:
        batch_table(args.files, args.file_side)


if __name__ == "__main__":
    main()
