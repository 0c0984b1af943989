"""Times the same calls serially and on threads: ctypes releases the GIL during each call.

    PYTHONPATH=python IMGOP_LIBRARY=build/release/libimgop.so \
        python3 bench/threads.py [threads]
"""

import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import imgop

OPERATIONS = {
    "gaussian_smoothing(scale 3)": lambda image: imgop.gaussian_smoothing(image, 3.0),
    "structure_tensor(1, 2)": lambda image: imgop.structure_tensor(image, 1.0, 2.0),
    "resize(cubic, 0.75)": lambda image: imgop.resize(image, (769, 769), "cubic"),
    "fourier_transform (serialised)": imgop.fourier_transform,
}


def best_time(function, repeats=3):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    threads = int(sys.argv[1]) if len(sys.argv) > 1 else 8
    rng = np.random.default_rng(0)
    images = [rng.uniform(0, 255, (1025, 1025)).astype(np.float32) for _ in range(threads)]
    print(f"{threads} images of 1025 x 1025, {threads} threads")
    with ThreadPoolExecutor(max_workers=threads) as pool:
        for name, operation in OPERATIONS.items():
            serial = best_time(lambda: [operation(image) for image in images])
            parallel = best_time(lambda: list(pool.map(operation, images)))
            print(
                f"  {name:32s} serial {serial:6.3f} s   threads {parallel:6.3f} s   "
                f"speed-up {serial / parallel:4.1f}x"
            )


if __name__ == "__main__":
    main()
