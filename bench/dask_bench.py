"""Tiled dask execution and the batch command against the single whole-image call.

    IMGOP_LIBRARY=build/release/libimgop.so PYTHONPATH=python \
        /usr/bin/python3 bench/dask_bench.py [--side 8192] [--files 200] [--out-of-core 32768]

Each measurement runs in fresh processes (the fastest of --repeats kept, each
the fastest of CALLS_PER_PROCESS calls), so its peak resident memory is its
own; memory is reported above the process's baseline after the input exists,
as a multiple of the input image's size.

The out-of-core run writes a zarr image of --out-of-core pixels a side, runs the
tiled batch command on it in a child process and reports the child's peak RSS
(from wait4) against --budget, then checks crops of the result against the
whole-image call on the same crops.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path
from typing import Optional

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

    store: the tiled result goes into a preallocated array (out=, chunks picked
    by imgop.dask when chunk is 0) instead of being gathered by compute(),
    which holds every result chunk and their concatenation at once.
    """
    import dask

    import imgop
    import imgop.dask as idask

    image = np.random.default_rng(1).random((side, side), dtype=np.float32)  # no float64 copy
    image *= 255
    params = OPERATIONS[operation]
    small = getattr(imgop, operation)(image[:512, :512], **params)  # load the library
    if threads:  # and dask's modules and first thread pool, once per process
        with dask.config.set(scheduler="threads", num_workers=threads):
            getattr(idask, operation)(image[:512, :512], **params, out=np.empty_like(small))
    imgop.set_num_threads(1)  # the whole-image call on one thread; dask's tasks use one each
    baseline = current_rss_bytes()
    elapsed, result = math.inf, None
    for _ in range(CALLS_PER_PROCESS):
        result = None  # the last call's result is freed before the next
        started = time.perf_counter()
        result = run_once(operation, params, image, threads, chunk, store)
        elapsed = min(elapsed, time.perf_counter() - started)
    return {
        "seconds": elapsed,
        "extra_memory_over_image": (peak_rss_bytes() - baseline) / image.nbytes,
        "result_over_image": result.nbytes / image.nbytes,
    }


# Calls timed in each fresh process, the fastest kept: the first call in a process
# also starts its threads and maps fresh memory.
CALLS_PER_PROCESS = 3


def run_once(operation: str, params: dict, image, threads: int, chunk: int, store: bool):
    """One call: threads 0 the whole-image call, chunk < 0 the library alone."""
    import dask
    import dask.array as da

    import imgop
    import imgop.dask as idask

    if threads == 0:
        return getattr(imgop, operation)(image, **params)
    if chunk < 0:
        return library_alone(operation, params, image, threads)
    # name=False: dask names the array at random instead of hashing all of it
    # (0.17 s at 8192^2).
    source = da.from_array(image, chunks=chunk, name=False) if chunk else image
    function = getattr(idask, operation)
    with dask.config.set(scheduler="threads", num_workers=threads):
        if store:
            shape = getattr(imgop, operation)(image[:64, :64], **params).shape[2:]
            result = np.empty(image.shape + shape, np.float32)
            return function(source, **params, out=result)
        return function(source, **params).compute()


def library_alone(operation: str, params: dict, image: np.ndarray, threads: int) -> np.ndarray:
    """The library on the chunks imgop.dask picks (bands of whole rows), each padded window
    run and cropped into the result, on plain threads without dask: the ceiling the load
    allows."""
    import concurrent.futures as cf

    import imgop
    import imgop.dask as idask

    function = getattr(imgop, operation)
    halo = max(idask.halo(operation, **params))
    rows = idask.picked_band_rows(image.shape, halo, threads)
    bands = function(image[:64, :64], **params).shape[2:]
    result = np.empty(image.shape + bands, np.float32)

    def one(y):
        top = max(0, y - halo)
        done = function(image[top : y + rows + halo], **params, threads=1)
        result[y : y + rows] = done[y - top : y - top + rows]

    with cf.ThreadPoolExecutor(threads) as pool:
        list(pool.map(one, range(0, image.shape[0], rows)))
    return result


# Whole-image calls on threads: (operation, parameters, the goal at 8 threads as x N).
WHOLE_IMAGE_CALLS = [
    ("gaussian_smoothing", {"scale": 2.0}, 0.7),
    ("gaussian_gradient", {"scale": 2.0}, 0.7),
    ("gaussian_gradient_magnitude", {"scale": 2.0}, 0.7),
    ("laplacian_of_gaussian", {"scale": 2.0}, 0.7),
    ("hessian_matrix_of_gaussian", {"scale": 2.0}, 0.7),
    ("gaussian_sharpening", {"factor": 0.5, "scale": 2.0}, 0.7),
    ("convolve", {"kernel": np.full((5, 5), 1 / 25)}, 0.7),
    ("separable_convolve", {"kernel_x": np.full(9, 1 / 9), "kernel_y": np.full(9, 1 / 9)}, 0.7),
    ("structure_tensor", {"inner_scale": 1.0, "outer_scale": 4.0}, None),
    ("disc_erosion", {"radius": 3}, None),
    ("resize", {"shape": (6001, 6001), "order": 1}, 0.5),
    ("affine_warp", {"matrix": [[0.9, 0.1, 5.0], [-0.1, 0.9, 7.0], [0, 0, 1]], "order": 1}, 0.5),
]


# Calls per figure of the whole-image table, the fastest kept: the first calls
# at a thread count also map the library's fresh temporaries.
WHOLE_IMAGE_CALLS_TIMED = 7


def best_seconds(function, repeats: int) -> float:
    times = []
    for _ in range(repeats):
        started = time.perf_counter()
        function()
        times.append(time.perf_counter() - started)
    return min(times)


def whole_image_table(side: int, thread_counts) -> None:
    """The whole-image Python call on N threads (bands of rows) against one thread."""
    import imgop

    image = np.random.default_rng(3).uniform(0, 255, (side, side)).astype(np.float32)
    image = np.round(image)  # whole numbers, as the disc filters take them
    print(
        f"# whole-image calls by bands on threads, {side}x{side} float32, "
        f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; speed-up over one thread (x N)"
    )
    print(
        "  | operation | 1 thread | "
        + " | ".join(f"{n} threads" for n in thread_counts)
        + " | goal |"
    )
    print("  |" + " --- |" * (len(thread_counts) + 3))
    for operation, params, goal in WHOLE_IMAGE_CALLS:
        function = getattr(imgop, operation)
        one = best_seconds(lambda: function(image, **params, threads=1), WHOLE_IMAGE_CALLS_TIMED)
        cells = []
        for count in thread_counts:
            seconds = best_seconds(
                lambda: function(image, **params, threads=count), WHOLE_IMAGE_CALLS_TIMED
            )
            cells.append(f"{one / seconds:.2f} ({one / seconds / count:.2f} N)")
        wanted = f">= {goal} N" if goal else "-"
        print(f"  | {operation} | {one * 1000:.0f} ms | " + " | ".join(cells) + f" | {wanted} |")
    print(f"  (load {os.getloadavg()[0]:.1f})")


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
        rows = []
        for threads in thread_counts:
            stored = run_child(operation, side, threads, 0, store=True)
            alone = run_child(operation, side, threads, -1, store=True)
            tiled = run_child(operation, side, threads, chunk)
            rows.append((threads, stored, alone, tiled))
        # Timed again after the rows, the faster kept: the machine's load changes meanwhile.
        again = run_child(operation, side, 0, chunk)
        whole = min(whole, again, key=lambda run: run["seconds"])
        print(
            f"{operation} {OPERATIONS[operation]}: whole-image call {whole['seconds']:.2f} s, "
            f"extra peak memory {whole['extra_memory_over_image']:.1f}x image "
            f"(result {whole['result_over_image']:.0f}x)"
        )
        print(
            "  | N | out= (picked chunks) | speed-up | x N | extra peak memory "
            "| library alone, same chunks, N threads | speed-up "
            f"| compute(), {chunk}^2 chunks | speed-up | extra peak memory |"
        )
        print("  |" + " --- |" * 10)
        for threads, stored, alone, tiled in rows:
            speedup = whole["seconds"] / stored["seconds"]
            print(
                f"  | {threads} | {stored['seconds']:.2f} s | {speedup:.2f} | "
                f"{speedup / threads:.2f} | {stored['extra_memory_over_image']:.1f}x image | "
                f"{alone['seconds']:.2f} s | {whole['seconds'] / alone['seconds']:.2f} | "
                f"{tiled['seconds']:.2f} s | {whole['seconds'] / tiled['seconds']:.2f} | "
                f"{tiled['extra_memory_over_image']:.1f}x image |"
            )
        print(
            "  goal: out= at least 0.8 N at N = 2 and 4, 0.7 N at 8 "
            "(or within 10 % of the library alone)"
        )
        print(f"  (load {os.getloadavg()[0]:.1f})")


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
        for workers in (1, len(os.sched_getaffinity(0))):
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


def make_zarr(path: str, side: int, chunk: int) -> None:
    """A random float32 image as a zarr array, written a row of chunks at a time."""
    import zarr

    stored = zarr.open(path, "w", shape=(side, side), chunks=(chunk, chunk), dtype=np.float32)
    rng = np.random.default_rng(4)
    for top in range(0, side, chunk):
        rows = min(chunk, side - top)
        stored[top : top + rows] = rng.uniform(0, 255, (rows, side)).astype(np.float32)


def crop_check(source: str, result: str, operation: str, params: dict, halo: int, crop: int) -> int:
    """Compares crops of the out-of-core result, chunk by chunk, with the whole-image
    call on the same crop grown by the halo; the number of differing chunks."""
    import zarr

    import imgop

    image, stored = zarr.open(source, "r"), zarr.open(result, "r")
    side, chunk = image.shape[0], stored.chunks[0]
    differing = 0
    for top, left in [(0, 0), (side // 2 - crop // 2, side // 3), (side - crop, side - crop)]:
        y0, x0 = max(0, top - halo), max(0, left - halo)
        y1, x1 = min(side, top + crop + halo), min(side, left + crop + halo)
        whole = getattr(imgop, operation)(image[y0:y1, x0:x1], **params)
        inner = whole[top - y0 : top - y0 + crop, left - x0 : left - x0 + crop]
        tiled = stored[top : top + crop, left : left + crop]
        for y in range(0, crop, chunk):
            for x in range(0, crop, chunk):
                a, b = inner[y : y + chunk, x : x + chunk], tiled[y : y + chunk, x : x + chunk]
                differing += not np.array_equal(a.view(np.uint32), b.view(np.uint32))
    return differing


def tiled_command(source: str, result: str, *options: str):
    """(seconds, peak RSS bytes) of the tiled batch command in a child process (wait4)."""
    command = [sys.executable, "-m", "imgop", "gaussian-smoothing", "--scale", "4"]
    command += ["--tiled", source, "--out", result, *options]
    started = time.perf_counter()
    child = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"tiled run failed: {child.stderr.read()}")
    return elapsed, usage.ru_maxrss * 1024


def worker_peak(dask_worker) -> int:
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def on_cluster(source: str, result: str, processes: int, threads: int):
    """(seconds, command's peak, largest worker's peak) of the tiled command against a
    LocalCluster of worker processes on the loopback address, closed afterwards."""
    from distributed import Client, LocalCluster

    with LocalCluster(
        n_workers=processes,
        threads_per_worker=threads,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
    ) as cluster, Client(cluster) as client:
        elapsed, peak = tiled_command(source, result, "--scheduler", cluster.scheduler_address)
        workers = client.run(worker_peak)
    return elapsed, peak, max(workers.values())


def verdict(peak: int, budget_mib: int) -> str:
    return "under" if peak <= budget_mib * 2**20 else "OVER"


def out_of_core_table(
    side: int, chunk: int, workers: int, budget_mib: int, folder: str, cluster: int
) -> None:
    operation, params = "gaussian_smoothing", OPERATIONS["gaussian_smoothing"]
    with tempfile.TemporaryDirectory(dir=folder) as work:
        source, result = os.path.join(work, "in.zarr"), os.path.join(work, "out.zarr")
        started = time.perf_counter()
        subprocess.run(
            [sys.executable, __file__, "--make-zarr", source, str(side), str(chunk)], check=True
        )
        made = time.perf_counter() - started
        elapsed, peak = tiled_command(source, result, "--workers", str(workers))
        image_bytes = side * side * 4
        import imgop.dask as idask

        halo = max(idask.halo(operation, **params))
        differing = crop_check(source, result, operation, params, halo, 2048)
        print(
            f"# out of core: gaussian-smoothing --scale 4 --tiled, {side}x{side} float32 zarr "
            f"({image_bytes / 2**30:.1f} GiB in, as much out, {chunk}^2 stored chunks), "
            f"{workers} threads, load {os.getloadavg()[0]:.1f}"
        )
        print(f"  input written in {made:.0f} s")
        print(
            f"  tiled run: {elapsed:.1f} s, peak RSS {peak / 2**20:.0f} MiB "
            f"(budget {budget_mib} MiB: {verdict(peak, budget_mib)}), "
            f"image {image_bytes / peak:.1f}x the peak"
        )
        print(
            f"  three 2048^2 crops against the whole-image call: {differing} of "
            f"{3 * (2048 // chunk) ** 2} chunks differ"
        )
        if cluster:
            shutil.rmtree(result)
            threads = max(1, workers // cluster)
            elapsed, peak, worker = on_cluster(source, result, cluster, threads)
            differing = crop_check(source, result, operation, params, halo, 2048)
            print(
                f"  on a LocalCluster of {cluster} worker processes x {threads} threads: "
                f"{elapsed:.1f} s, the command's peak RSS {peak / 2**20:.0f} MiB, the largest "
                f"worker's {worker / 2**20:.0f} MiB (budget per process {budget_mib} MiB: "
                f"{verdict(max(peak, worker), budget_mib)}); crops: {differing} chunks differ "
                f"(load {os.getloadavg()[0]:.1f})"
            )


def stream_child(kind: str, source: str, result: str, workers: int) -> None:
    """Smooths the zarr `source` into a new zarr `result` with imgop.dask, passing the
    zarr array itself or da.from_zarr of it (kind); prints the seconds."""
    import dask
    import dask.array as da
    import zarr

    import imgop.dask as idask

    stored = zarr.open(source, "r")
    out = zarr.open(result, "w", shape=stored.shape, chunks=stored.chunks, dtype="f4")
    image = stored if kind == "zarr" else da.from_zarr(stored)
    started = time.perf_counter()
    with dask.config.set(scheduler="threads", num_workers=workers):
        idask.gaussian_smoothing(image, **OPERATIONS["gaussian_smoothing"], out=out)
    print(json.dumps({"seconds": time.perf_counter() - started, "peak": high_water_bytes()}))


def high_water_bytes() -> int:
    """This process's peak RSS since its exec (VmHWM): unlike wait4's ru_maxrss, which
    keeps the RSS the child had before exec, when it still shared its parent's pages."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise OSError("no VmHWM in /proc/self/status")


def streamed(kind: str, source: str, result: str, workers: int):
    """(seconds, peak RSS bytes) of stream_child in a child process."""
    command = [sys.executable, __file__, "--stream-child", kind, source, result, str(workers)]
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    report = json.loads(done.stdout)
    return report["seconds"], report["peak"]


def streaming_table(sides, workers: int, budget_mib: int, folder: Optional[str]) -> None:
    """Peak RSS of imgop.dask with out= a zarr array, zarr and da.from_zarr inputs,
    at every image side (1024^2 stored chunks); the images are removed afterwards."""
    print(
        f"# streaming: gaussian_smoothing scale 4, zarr in, out= a zarr array, 1024^2 chunks, "
        f"{workers} threads, load {os.getloadavg()[0]:.1f}"
    )
    print("  | image | input | seconds | peak RSS | budget |")
    print("  | --- | --- | --- | --- | --- |")
    peaks = []
    for side in sides:
        with tempfile.TemporaryDirectory(dir=folder) as work:
            source, result = os.path.join(work, "in.zarr"), os.path.join(work, "out.zarr")
            make = [sys.executable, __file__, "--make-zarr", source, str(side), "1024"]
            subprocess.run(make, check=True)
            for kind in ("zarr", "da.from_zarr"):
                seconds, peak = streamed(kind, source, result, workers)
                peaks.append(peak)
                shutil.rmtree(result, ignore_errors=True)
                print(
                    f"  | {side}^2 ({side * side * 4 / 2**30:.2g} GiB) | {kind} | {seconds:.1f} | "
                    f"{peak / 2**20:.0f} MiB | {verdict(peak, budget_mib)} {budget_mib} MiB |"
                )
    if peaks:
        print(f"  largest peak / smallest: {max(peaks) / min(peaks):.2f} (goal: within 1.20)")


def labels_table(side: int, workers: int) -> None:
    """Tiled labelling against the whole-image call on a mask of blobs."""
    import dask

    import imgop
    import imgop.dask as idask

    rng = np.random.default_rng(6)
    coarse = imgop.gaussian_smoothing(rng.random((side // 8, side // 8), dtype=np.float32), 1.0)
    mask = np.kron(coarse > 0.5, np.ones((8, 8), np.float32)).astype(np.float32)
    whole_seconds = best_seconds(lambda: imgop.label_image(mask), 2)
    expected = imgop.label_image(mask)
    out = np.empty_like(mask)
    with dask.config.set(scheduler="threads", num_workers=workers):
        tiled_seconds = best_seconds(lambda: idask.label_image(mask, out=out), 2)
        count = idask.label_image(mask, out=out).count
    same = count == expected.count and out.tobytes() == expected.labels.tobytes()
    print(
        f"# labelling {side}x{side} ({expected.count} regions): whole-image call "
        f"{whole_seconds:.2f} s, imgop.dask.label_image on {workers} threads {tiled_seconds:.2f} s "
        f"(speed-up {whole_seconds / tiled_seconds:.2f}; labels and count equal: {same}; "
        f"load {os.getloadavg()[0]:.1f})"
    )


def machine() -> str:
    """The processor's name, the CPUs this process may use, the memory and the load."""
    model = "unknown processor"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    return (
        f"# machine: {model}, {len(os.sched_getaffinity(0))} of {os.cpu_count()} CPUs usable, "
        f"{memory:.0f} GiB, load {os.getloadavg()[0]:.1f} (shared machines make scaling noisy)"
    )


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
    parser.add_argument("--out-of-core", type=int, default=0, metavar="SIDE")
    parser.add_argument("--out-of-core-workers", type=int, default=8)
    parser.add_argument("--budget", type=int, default=1024, metavar="MIB")
    parser.add_argument(
        "--cluster-workers",
        type=int,
        default=4,
        metavar="N",
        help="worker processes of the out-of-core run on a LocalCluster (0: none)",
    )
    parser.add_argument("--folder", default=None, help="where the out-of-core images go")
    parser.add_argument("--make-zarr", nargs=3)
    parser.add_argument("--stream-child", nargs=4)
    parser.add_argument(
        "--streaming-sides",
        default="16384,32768",
        help="image sides of the streaming table (65536: 16 GiB), '' for none",
    )
    parser.add_argument("--labels-side", type=int, default=16384, help="0: no labelling table")
    parser.add_argument("--skip-tiled", action="store_true")
    parser.add_argument("--whole-side", type=int, default=4096, help="0: no whole-image table")
    args = parser.parse_args()
    if args.make_zarr:
        make_zarr(args.make_zarr[0], int(args.make_zarr[1]), int(args.make_zarr[2]))
        return
    if args.stream_child:
        kind, source, result, workers = args.stream_child
        stream_child(kind, source, result, int(workers))
        return
    if args.child:
        operation, side, threads, chunk, store = args.child
        print(json.dumps(measure_one(operation, int(side), int(threads), int(chunk), store == "1")))
        return
    set_repeats(args.repeats)
    print(machine())
    counts = [int(n) for n in args.threads.split(",")]
    if args.whole_side:
        whole_image_table(args.whole_side, [n for n in counts if n > 1])
    if not args.skip_tiled:
        tiled_table(args.side, args.chunk, counts)
    sides = [int(n) for n in args.streaming_sides.split(",") if n]
    if sides:
        streaming_table(sides, args.out_of_core_workers, 400, args.folder)
    if args.labels_side:
        labels_table(args.labels_side, 8)
    if args.out_of_core:
        out_of_core_table(
            args.out_of_core,
            1024,
            args.out_of_core_workers,
            args.budget,
            args.folder,
            args.cluster_workers,
        )
    if args.files:
        batch_table(args.files, args.file_side)


if __name__ == "__main__":
    main()
