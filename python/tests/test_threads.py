"""Calls from several threads give the serial results (ctypes releases the GIL for each call)."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import imgop
from conftest import random_image


def _work(image):
    tensor = imgop.structure_tensor(image, 1.0, 2.0)
    return [
        imgop.gaussian_smoothing(image, 2.0),
        imgop.tensor_eigen_representation(tensor),
        imgop.resize(image, (50, 70)),
        imgop.fourier_transform(image),
        imgop.watersheds(imgop.gaussian_gradient_magnitude(image, 1.5)).labels,
    ]


def test_eight_threads_equal_the_serial_results(rng):
    images = [random_image(rng, 96 + i, 120 - i) for i in range(8)]
    serial = [_work(image) for image in images]
    for _ in range(3):
        with ThreadPoolExecutor(max_workers=8) as pool:
            parallel = list(pool.map(_work, images * 2))
        for expected, got in zip(serial * 2, parallel):
            for a, b in zip(expected, got):
                np.testing.assert_array_equal(a, b)
