#!/usr/bin/python3
"""The Python package's own work per entry point: each function of the package
against the bare ctypes call of its entry point on the same buffers.

    IMGOP_LIBRARY=build/release/libimgop.so PYTHONPATH=python \\
        /usr/bin/python3 bench/wrapper_overhead.py [--side 2048] [--rounds 7] [--only disc]

Both are timed in interleaved rounds in this one process; a row prints the
medians and the wrapper's overhead, (function - call) / call. The package's
functions allocate their results where the bare call writes into buffers made
once: that allocation counts as the wrapper's work. The calls run on one thread
(IMGOP_NUM_THREADS=1 unless set): the package's own threads, such as the disc
filters' quantisation count beside the call, are its work. Figures only."""
import argparse
import inspect
import os
import statistics
import tempfile
import time
import warnings

import numpy as np

# One thread for the library's calls, bare and wrapped, unless the environment says otherwise.
os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("IMGOP_NUM_THREADS", "1")

import imgop  # noqa: E402
from imgop import _lib  # noqa: E402


def address(array):
    return array.ctypes.data


def cases(n, folder):
    """The buffers the bare calls write, and (name, package call, bare entry point call)
    for every entry point."""
    rng = np.random.default_rng(1)
    image = np.floor(rng.random((n, n)) * 255).astype(np.float32)
    levels = (image > 128).astype(np.float32)
    field = imgop.structure_tensor(image, 1.0, 3.0)
    planes = np.moveaxis(field, -1, 0)
    xx, xy, yy = (address(p) for p in planes)
    src = address(image)
    outs = [np.empty((n, n), np.float32) for _ in range(3)]
    o0, o1, o2 = (address(o) for o in outs)
    big = np.empty((2 * n, 2 * n), np.float32)
    k5 = np.full((5, 5), 1 / 25.0)
    k9 = np.array([1, 2, 3, 4, 5, 4, 3, 2, 1], np.float64) / 25.0
    k3d, k3s = np.array([0.5, 0.0, -0.5]), np.array([0.25, 0.5, 0.25])
    matrix = np.array([[0.9, 0.2, 0.0], [-0.15, 1.05, 0.0], [3.5, -2.25, 1.0]])
    gray, rgb = os.path.join(folder, "gray.tif"), os.path.join(folder, "rgb.tif")
    written = os.path.join(folder, "written.tif")
    colour = np.dstack([image, levels, image])
    imgop.write_image(gray, image)
    imgop.write_image(rgb, colour)
    call = _lib.call
    r, d, unit = image, address, image / 255
    # The bare calls hold addresses only: the buffers behind them live as long as the rows.
    keep = (outs, big, planes, field)
    return keep, [
        ("image_info", lambda: imgop.image_info(gray), lambda: call("get_width_c", gray.encode())),
        (
            "read_image gray",
            lambda: imgop.read_image(gray),
            lambda: call("imgop_importgrayimage_c", o0, n, n, gray.encode()),
        ),
        (
            "read_image rgb",
            lambda: imgop.read_image(rgb),
            lambda: call("imgop_importrgbimage_c", o0, o1, o2, n, n, rgb.encode()),
        ),
        (
            "write_image gray",
            lambda: imgop.write_image(written, image),
            lambda: call("imgop_exportgrayimage_c", src, n, n, written.encode()),
        ),
        (
            "convolve 5x5",
            lambda **o: imgop.convolve(r, k5, **o),
            lambda: call("imgop_convolveimage_c", src, o0, d(k5), n, n, 5, 5),
        ),
        (
            "separable_convolve 9+9",
            lambda **o: imgop.separable_convolve(r, k9, k9, **o),
            lambda: call("imgop_separableconvolveimage_c", src, o0, d(k9), d(k9), n, n, 9, 9),
        ),
        (
            "gaussian_smoothing 2",
            lambda **o: imgop.gaussian_smoothing(r, 2.0, **o),
            lambda: call("imgop_gaussiansmoothing_c", src, o0, n, n, 2.0),
        ),
        (
            "gaussian_gradient 2",
            lambda **o: imgop.gaussian_gradient(r, 2.0, **o),
            lambda: call("imgop_gaussiangradient_c", src, o0, o1, n, n, 2.0),
        ),
        (
            "gaussian_gradient_magnitude 2",
            lambda **o: imgop.gaussian_gradient_magnitude(r, 2.0, **o),
            lambda: call("imgop_gaussiangradientmagnitude_c", src, o0, n, n, 2.0),
        ),
        (
            "laplacian_of_gaussian 2",
            lambda **o: imgop.laplacian_of_gaussian(r, 2.0, **o),
            lambda: call("imgop_laplacianofgaussian_c", src, o0, n, n, 2.0),
        ),
        (
            "hessian_matrix_of_gaussian 2",
            lambda **o: imgop.hessian_matrix_of_gaussian(r, 2.0, **o),
            lambda: call("imgop_hessianmatrixofgaussian_c", src, o0, o1, o2, n, n, 2.0),
        ),
        (
            "simple_sharpening",
            lambda **o: imgop.simple_sharpening(r, 0.5, **o),
            lambda: call("imgop_simplesharpening_c", src, o0, n, n, 0.5),
        ),
        (
            "gaussian_sharpening",
            lambda **o: imgop.gaussian_sharpening(r, 0.5, 1.0, **o),
            lambda: call("imgop_gaussiansharpening_c", src, o0, n, n, 0.5, 1.0),
        ),
        (
            "nonlinear_diffusion",
            lambda **o: imgop.nonlinear_diffusion(r, 8.0, 2.0, **o),
            lambda: call("imgop_nonlineardiffusion_c", src, o0, n, n, 8.0, 2.0),
        ),
        (
            "structure_tensor 1,3",
            lambda **o: imgop.structure_tensor(r, 1.0, 3.0, **o),
            lambda: call("imgop_structuretensor_c", src, o0, o1, o2, n, n, 1.0, 3.0),
        ),
        (
            "boundary_tensor 1.5",
            lambda **o: imgop.boundary_tensor(r, 1.5, **o),
            lambda: call("imgop_boundarytensor_c", src, o0, o1, o2, n, n, 1.5),
        ),
        (
            "boundary_tensor1 1.5",
            lambda **o: imgop.boundary_tensor1(r, 1.5, **o),
            lambda: call("imgop_boundarytensor1_c", src, o0, o1, o2, n, n, 1.5),
        ),
        (
            "gradient_energy_tensor",
            lambda **o: imgop.gradient_energy_tensor(r, k3d, k3s, **o),
            lambda: call(
                "imgop_gradientenergytensor_c", src, d(k3d), d(k3s), o0, o1, o2, n, n, 3, 3
            ),
        ),
        (
            "tensor_eigen_representation",
            lambda **o: imgop.tensor_eigen_representation(field, **o),
            lambda: call("imgop_tensoreigenrepresentation_c", xx, xy, yy, o0, o1, o2, n, n),
        ),
        (
            "tensor_trace",
            lambda **o: imgop.tensor_trace(field, **o),
            lambda: call("imgop_tensortrace_c", xx, xy, yy, o0, n, n),
        ),
        (
            "tensor_to_edge_corner",
            lambda **o: imgop.tensor_to_edge_corner(field, **o),
            lambda: call("imgop_tensortoedgecorner_c", xx, xy, yy, o0, o1, o2, n, n),
        ),
        (
            "hourglass_filter",
            lambda **o: imgop.hourglass_filter(field, 1.0, 0.4, **o),
            lambda: call("imgop_hourglassfilter_c", xx, xy, yy, o0, o1, o2, n, n, 1.0, 0.4),
        ),
        (
            "resize x2 cubic",
            lambda **o: imgop.resize(r, (2 * n, 2 * n), 3, **o),
            lambda: call("imgop_resizeimage_c", src, d(big), n, n, 2 * n, 2 * n, 3),
        ),
        (
            "rotate 30 cubic",
            lambda **o: imgop.rotate(r, 30.0, 3, **o),
            lambda: call("imgop_rotateimage_c", src, o0, n, n, 30.0, 3),
        ),
        (
            "affine_warp linear",
            lambda **o: imgop.affine_warp(r, matrix.T, 1, **o),
            lambda: call("imgop_affinewarpimage_c", src, o0, d(matrix), n, n, 1),
        ),
        (
            "reflect both",
            lambda **o: imgop.reflect(r, "both", **o),
            lambda: call("imgop_reflectimage_c", src, o0, n, n, 3),
        ),
        (
            "fourier_transform",
            lambda **o: imgop.fourier_transform(r, **o),
            lambda: call("imgop_fouriertransform_c", src, o0, o1, n, n),
        ),
        (
            "label_image",
            lambda **o: imgop.label_image(levels, **o),
            lambda: call("imgop_labelimage_c", d(levels), o0, n, n),
        ),
        (
            "watersheds",
            lambda **o: imgop.watersheds(r, **o),
            lambda: call("imgop_watersheds_c", src, o0, n, n),
        ),
        (
            "region_image_to_crack_edge_image",
            lambda **o: imgop.region_image_to_crack_edge_image(levels, **o),
            lambda: call("imgop_regionimagetocrackedgeimage_c", d(levels), d(big), n, n, 1.0),
        ),
        (
            "distance_transform l2",
            lambda **o: imgop.distance_transform(levels, **o),
            lambda: call("imgop_distancetransform_c", d(levels), o0, n, n, 0.0, 2),
        ),
        (
            "disc_erosion 3",
            lambda **o: imgop.disc_erosion(r, 3, **o),
            lambda: call("imgop_discerosion_c", src, o0, n, n, 3),
        ),
        (
            "disc_dilation 3",
            lambda **o: imgop.disc_dilation(r, 3, **o),
            lambda: call("imgop_discdilation_c", src, o0, n, n, 3),
        ),
        (
            "disc_erosion 3, 0..1 image (warns)",
            lambda **o: imgop.disc_erosion(unit, 3, **o),
            lambda: call("imgop_discerosion_c", d(unit), o0, n, n, 3),
        ),
        (
            "canny_edge_image 1.5",
            lambda **o: imgop.canny_edge_image(r, 1.5, 20.0, **o),
            lambda: call("imgop_cannyedgeimage_c", src, o0, n, n, 1.5, 20.0, 1.0),
        ),
        (
            "difference_of_exponential_edge_image",
            lambda **o: imgop.difference_of_exponential_edge_image(r, 1.5, 8.0, **o),
            lambda: call("imgop_differenceofexponentialedgeimage_c", src, o0, n, n, 1.5, 8.0, 1.0),
        ),
    ]


def seconds(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=2048)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--only", nargs="+", default=[], help="cases whose name holds one of these")
    args = ap.parse_args()
    warnings.simplefilter("ignore", imgop.QuantisationWarning)
    print(
        "# median ms of %d interleaved rounds at %d x %d, IMGOP_NUM_THREADS=%s"
        % (args.rounds, args.side, args.side, os.environ["IMGOP_NUM_THREADS"])
    )
    print("# into out: the package writing into out=, its own work; fresh: it allocates the result")
    print(
        "%-38s %9s %9s %9s %9s %7s"
        % ("function", "bare call", "into out", "overhead", "fresh", "fresh")
    )
    with tempfile.TemporaryDirectory() as folder:
        keep, rows = cases(args.side, folder)
        for name, package, bare in rows:
            if args.only and not any(text in name for text in args.only):
                continue
            runs = {"bare": bare, "fresh": package, "out": None}
            result = package()
            result = getattr(result, "labels", result)  # a region count's labels
            if isinstance(result, np.ndarray) and "o" in inspect.signature(package).parameters:
                out = np.empty_like(result)
                runs["out"] = lambda: package(out=out)
            runs = {k: f for k, f in runs.items() if f}
            times = {k: [] for k in runs}
            for f in runs.values():
                f()
            for _ in range(args.rounds):
                for k, f in runs.items():
                    times[k].append(seconds(f))
            ms = {k: statistics.median(v) * 1e3 for k, v in times.items()}

            def share(k):
                return "%8.1f%%" % (100 * (ms[k] - ms["bare"]) / ms["bare"]) if k in ms else "-"

            into = "%9.2f" % ms["out"] if "out" in ms else "%9s" % "-"
            print(
                "%-38s %9.2f %s %9s %9.2f %7s"
                % (name, ms["bare"], into, share("out"), ms["fresh"], share("fresh")),
                flush=True,
            )
    del keep


if __name__ == "__main__":
    main()
