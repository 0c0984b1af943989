#!/usr/bin/python3
"""Times libimgop against its peers on the same images: vigranumpy (Debian
python3-vigra), OpenCV (python3-opencv) and scipy.ndimage (python3-scipy).
Peers that are not installed are skipped. libimgop is called via ctypes.

    /usr/bin/python3 bench/peers.py [--lib build/bench/libimgop.so] [--sides 512 2048] [--rounds 5]
        [--only gaussiansmoothing convolve] [--against before/libimgop.so]

Each row prints the median time of libimgop and of every peer (interleaved
rounds, one thread) and the ratio peer / libimgop: above 1 means libimgop is
faster. Where scipy has no such operation, numpy's (flip) stands in its
column; the Fourier transform's scipy column is scipy.fft in float32.
--against times a second libimgop.so in a "before" column, interleaved with
the others. Figures only; nothing here asserts a time."""
import argparse
import ctypes
import os
import statistics
import time

import numpy as np

os.environ.setdefault("OMP_NUM_THREADS", "1")

try:
    import vigra
except ImportError:
    vigra = None
try:
    import cv2

    cv2.setNumThreads(1)
except ImportError:
    cv2 = None
try:
    from scipy import ndimage
except ImportError:
    ndimage = None
try:
    from skimage import feature as skfeature
except ImportError:
    skfeature = None
try:
    import scipy.fft as scipy_fft
except ImportError:
    scipy_fft = None

F = ctypes.POINTER(ctypes.c_float)
D = ctypes.POINTER(ctypes.c_double)
I = ctypes.c_int  # noqa: E741 (the signature table reads as F, D, I, R)
R = ctypes.c_float


def load(path):
    lib = ctypes.CDLL(path)
    signatures = {
        "imgop_gaussiansmoothing_c": [F, F, I, I, R],
        "imgop_gaussiangradient_c": [F, F, F, I, I, R],
        "imgop_gaussiangradientmagnitude_c": [F, F, I, I, R],
        "imgop_laplacianofgaussian_c": [F, F, I, I, R],
        "imgop_hessianmatrixofgaussian_c": [F, F, F, F, I, I, R],
        "imgop_structuretensor_c": [F, F, F, F, I, I, R, R],
        "imgop_tensoreigenrepresentation_c": [F, F, F, F, F, F, I, I],
        "imgop_convolveimage_c": [F, F, D, I, I, I, I],
        "imgop_separableconvolveimage_c": [F, F, D, D, I, I, I, I],
        "imgop_resizeimage_c": [F, F, I, I, I, I, I],
        "imgop_rotateimage_c": [F, F, I, I, R, I],
        "imgop_affinewarpimage_c": [F, F, D, I, I, I],
        "imgop_reflectimage_c": [F, F, I, I, I],
        "imgop_fouriertransform_c": [F, F, F, I, I],
        "imgop_distancetransform_c": [F, F, I, I, R, I],
        "imgop_labelimage_c": [F, F, I, I],
        "imgop_discerosion_c": [F, F, I, I, I],
        "imgop_discdilation_c": [F, F, I, I, I],
        "imgop_cannyedgeimage_c": [F, F, I, I, R, R, R],
    }
    for name, args in signatures.items():
        getattr(lib, name).argtypes = args
        getattr(lib, name).restype = I
    return lib


def p(a):
    return a.ctypes.data_as(F if a.dtype == np.float32 else D)


# The reductions' methods beside nearest: linear and the cubic spline.
HALF_METHODS = ((1, "linear", "INTER_LINEAR"), (3, "cubic", "INTER_CUBIC"))


def vigra_resize(image, shape, method):
    """vigranumpy's resize of imgop's method code (0 nearest, 1 linear, 2-4 spline)."""
    if method == 0:
        return vigra.sampling.resizeImageNoInterpolation(image, shape)
    if method == 1:
        return vigra.sampling.resizeImageLinearInterpolation(image, shape)
    return vigra.sampling.resizeImageSplineInterpolation(image, shape, order=method)


def photo_cases(lib):
    """A photograph-sized reduction, 4000x3000 to 2000x1500, for each method."""
    rng = np.random.default_rng(2)
    src = (rng.random((3000, 4000)) * 255).astype(np.float32)
    out = np.empty((1500, 2000), np.float32)
    peer_out = np.empty((1500, 2000), np.float32)
    vs = vigra.taggedView(src, "yx") if vigra else None
    c = []
    for method, name, flag in ((0, "nearest", "INTER_NEAREST"),) + HALF_METHODS:
        c.append(
            (
                "resize %s 4000x3000 half" % name,
                lambda m=method: lib.imgop_resizeimage_c(p(src), p(out), 4000, 3000, 2000, 1500, m),
                {
                    "vigranumpy": vigra and (lambda m=method: vigra_resize(vs, (2000, 1500), m)),
                    "opencv": cv2
                    and (
                        lambda f=flag: cv2.resize(
                            src, (2000, 1500), dst=peer_out, interpolation=getattr(cv2, f)
                        )
                    ),
                    "scipy": None,
                },
            )
        )
    return c


def disc(radius):
    """VIGRA's disc as an OpenCV structuring element: the row at offset i
    reaches round(sqrt(r^2 - (|i| - 0.5)^2)) pixels to either side."""
    mask = np.zeros((2 * radius + 1, 2 * radius + 1), np.uint8)
    for i in range(-radius, radius + 1):
        half = radius if i == 0 else int(np.sqrt(radius * radius - (abs(i) - 0.5) ** 2) + 0.5)
        mask[radius + i, radius - half : radius + half + 1] = 1
    return mask


def gaussian_taps(scale, order=0):
    """A Gaussian (derivative) kernel of VIGRA's radius for cv2.sepFilter2D:
    the peer's work, not VIGRA's exact taps."""
    radius = int((3.0 + 0.5 * order) * scale + 0.5)
    x = np.arange(-radius, radius + 1, dtype=np.float64)
    g = np.exp(-x * x / (2.0 * scale * scale))
    g = g * [1.0, -x, x * x - scale * scale][order]
    return (g / np.abs(g).sum()).astype(np.float32)


def cv2_passes(src, pairs):
    """cv2.sepFilter2D of src with each (along x, along y) pair of kernels."""
    return [cv2.sepFilter2D(src, -1, kx, ky, borderType=cv2.BORDER_REFLECT_101) for kx, ky in pairs]


def cases(lib, n):
    rng = np.random.default_rng(1)
    src = (rng.random((n, n)) * 255).astype(np.float32)
    binary = (src > 254).astype(np.float32)
    levels = (src > 128).astype(np.float32)
    out = [np.empty((n, n), np.float32) for _ in range(6)]
    big = np.empty((2 * n, 2 * n), np.float32)
    xx, xy, yy = out[3], out[4], out[5]
    lib.imgop_structuretensor_c(p(src), p(xx), p(xy), p(yy), n, n, 1.0, 3.0)
    tensor = np.dstack([xx, xy, yy]).copy()
    k5 = np.full(25, 1 / 25.0)
    k9 = np.array([1, 2, 3, 4, 5, 4, 3, 2, 1], np.float64) / 25.0
    o0, o1, o2 = out[0], out[1], out[2]
    byte = np.clip(src + 0.5, 0, 255).astype(np.uint8)
    vs = vigra.taggedView(src, "yx") if vigra else None
    c = []

    def add(name, imgop, vig=None, ocv=None, sci=None, skimage=None):
        c.append(
            (name, imgop, {"vigranumpy": vig, "opencv": ocv, "scipy": sci, "skimage": skimage})
        )

    V, C, S = vigra is not None, cv2 is not None, ndimage is not None
    g0, g1, g2 = gaussian_taps(2.0), gaussian_taps(2.0, 1), gaussian_taps(2.0, 2)
    h0, h1, t0 = gaussian_taps(1.0), gaussian_taps(1.0, 1), gaussian_taps(3.0)

    def cv2_structure_tensor():
        gx, gy = cv2_passes(src, [(h1, h0), (h0, h1)])
        return (
            cv2_passes(gx * gx, [(t0, t0)])
            + cv2_passes(gx * gy, [(t0, t0)])
            + cv2_passes(gy * gy, [(t0, t0)])
        )

    for scale in (1.0, 2.0, 4.0):
        # VIGRA's kernel radius: int(3 * scale + 0.5) taps each side.
        side = 2 * int(3.0 * scale + 0.5) + 1
        add(
            "gaussiansmoothing s=%g" % scale,
            lambda s=scale: lib.imgop_gaussiansmoothing_c(p(src), p(o0), n, n, s),
            V and (lambda s=scale: vigra.filters.gaussianSmoothing(vs, s)),
            C
            and (
                lambda s=scale, k=side: cv2.GaussianBlur(
                    src, (k, k), s, borderType=cv2.BORDER_REFLECT_101
                )
            ),
            S and (lambda s=scale: ndimage.gaussian_filter(src, s, mode="mirror", truncate=3.0)),
        )
    add(
        "gaussiangradient s=2",
        lambda: lib.imgop_gaussiangradient_c(p(src), p(o0), p(o1), n, n, 2.0),
        V and (lambda: vigra.filters.gaussianGradient(vs, 2.0)),
        C and (lambda: cv2_passes(src, [(g1, g0), (g0, g1)])),
    )
    add(
        "gradientmagnitude s=2",
        lambda: lib.imgop_gaussiangradientmagnitude_c(p(src), p(o0), n, n, 2.0),
        V and (lambda: vigra.filters.gaussianGradientMagnitude(vs, 2.0)),
        C and (lambda: cv2.magnitude(*cv2_passes(src, [(g1, g0), (g0, g1)]))),
        S and (lambda: ndimage.gaussian_gradient_magnitude(src, 2.0, mode="mirror", truncate=3.0)),
    )
    add(
        "laplacianofgaussian s=2",
        lambda: lib.imgop_laplacianofgaussian_c(p(src), p(o0), n, n, 2.0),
        V and (lambda: vigra.filters.laplacianOfGaussian(vs, 2.0)),
        None,
        S and (lambda: ndimage.gaussian_laplace(src, 2.0, mode="mirror", truncate=4.0)),
    )
    add(
        "hessianofgaussian s=2",
        lambda: lib.imgop_hessianmatrixofgaussian_c(p(src), p(o0), p(o1), p(o2), n, n, 2.0),
        V and (lambda: vigra.filters.hessianOfGaussian(vs, 2.0)),
        C and (lambda: cv2_passes(src, [(g2, g0), (g0, g2), (g1, g1)])),
    )
    add(
        "structuretensor 1,3",
        lambda: lib.imgop_structuretensor_c(p(src), p(o0), p(o1), p(o2), n, n, 1.0, 3.0),
        V and (lambda: vigra.filters.structureTensor(vs, 1.0, 3.0)),
        C and cv2_structure_tensor,
    )
    add(
        "tensoreigenrepresentation",
        lambda: lib.imgop_tensoreigenrepresentation_c(
            p(xx), p(xy), p(yy), p(o0), p(o1), p(o2), n, n
        ),
        V and (lambda: vigra.filters.tensorEigenRepresentation2D(vigra.taggedView(tensor, "yxc"))),
    )
    add(
        "convolveimage 5x5",
        lambda: lib.imgop_convolveimage_c(p(src), p(o0), p(k5), n, n, 5, 5),
        None,
        C
        and (
            lambda: cv2.filter2D(
                src,
                -1,
                np.full((5, 5), 1 / 25.0, np.float32),
                borderType=cv2.BORDER_REFLECT_101,
            )
        ),
        S and (lambda: ndimage.convolve(src, np.full((5, 5), 1 / 25.0, np.float32), mode="mirror")),
    )
    add(
        "separableconvolve 9+9",
        lambda: lib.imgop_separableconvolveimage_c(p(src), p(o0), p(k9), p(k9), n, n, 9, 9),
        None,
        C and (lambda: cv2.sepFilter2D(src, -1, k9, k9, borderType=cv2.BORDER_REFLECT_101)),
        S
        and (
            lambda: ndimage.correlate1d(
                ndimage.correlate1d(src, k9, 1, mode="mirror"), k9, 0, mode="mirror"
            )
        ),
    )
    # OpenCV writes into outputs made once, as libimgop does.
    peer_big = np.empty((2 * n, 2 * n), np.float32)
    peer_half = np.empty((n // 2, n // 2), np.float32)
    peer_same = np.empty((n, n), np.float32)
    for method, name, flag in (
        (1, "linear", "INTER_LINEAR"),
        (3, "cubic", "INTER_CUBIC"),
    ):
        add(
            "resize %s x2" % name,
            lambda m=method: lib.imgop_resizeimage_c(p(src), p(big), n, n, 2 * n, 2 * n, m),
            V and (lambda m=method: vigra_resize(vs, (2 * n, 2 * n), m)),
            C
            and (
                lambda f=flag: cv2.resize(
                    src, (2 * n, 2 * n), dst=peer_big, interpolation=getattr(cv2, f)
                )
            ),
            S and (lambda m=method: ndimage.zoom(src, 2, order=m)),
        )
    for method, name, flag in ((0, "nearest", "INTER_NEAREST"),) + HALF_METHODS:
        add(
            "resize %s x0.5" % name,
            lambda m=method: lib.imgop_resizeimage_c(p(src), p(o0), n, n, n // 2, n // 2, m),
            V and (lambda m=method: vigra_resize(vs, (n // 2, n // 2), m)),
            C
            and (
                lambda f=flag: cv2.resize(
                    src, (n // 2, n // 2), dst=peer_half, interpolation=getattr(cv2, f)
                )
            ),
        )
    centre = ((n - 1) / 2, (n - 1) / 2)
    rotation = cv2.getRotationMatrix2D(centre, 30, 1) if C else None
    for order, name, flag in (
        (1, "linear", "INTER_LINEAR"),
        (3, "cubic", "INTER_CUBIC"),
    ):
        add(
            "rotateimage 30deg %s" % name,
            lambda o=order: lib.imgop_rotateimage_c(p(src), p(o0), n, n, 30.0, o),
            V and (lambda o=order: vigra.sampling.rotateImageDegree(vs, 30.0, splineOrder=o)),
            C
            and (
                lambda f=flag: cv2.warpAffine(
                    src, rotation, (n, n), dst=peer_same, flags=getattr(cv2, f)
                )
            ),
            S and (lambda o=order: ndimage.rotate(src, 30.0, reshape=False, order=o)),
        )
    # dest (x, y) samples src at AFFINE @ (x, y, 1); imgop takes it column by column.
    affine = np.array([[0.9, 0.2, 10.0], [-0.15, 1.05, -5.0], [0.0, 0.0, 1.0]])
    columns = np.asfortranarray(affine).ravel(order="F").copy()
    for order, name, flag in (
        (1, "linear", "INTER_LINEAR"),
        (3, "cubic", "INTER_CUBIC"),
    ):
        add(
            "affinewarp %s" % name,
            lambda o=order: lib.imgop_affinewarpimage_c(p(src), p(o0), p(columns), n, n, o),
            None,
            C
            and (
                lambda f=flag: cv2.warpAffine(
                    src,
                    affine[:2],
                    (n, n),
                    dst=peer_same,
                    flags=getattr(cv2, f) | cv2.WARP_INVERSE_MAP,
                )
            ),
            S
            and (
                lambda o=order: ndimage.affine_transform(
                    src, affine[1::-1, 1::-1], offset=affine[1::-1, 2], order=o
                )
            ),
        )
    add(
        "reflectimage both",
        lambda: lib.imgop_reflectimage_c(p(src), p(o0), n, n, 3),
        None,
        C and (lambda: cv2.flip(src, -1)),
        lambda: np.ascontiguousarray(src[::-1, ::-1]),
    )
    add(
        "fouriertransform",
        lambda: lib.imgop_fouriertransform_c(p(src), p(o0), p(o1), n, n),
        V and (lambda: vigra.fourier.fourierTransform(vs)),
        C and (lambda: cv2.dft(src.astype(np.float64), flags=cv2.DFT_COMPLEX_OUTPUT)),
        scipy_fft and (lambda: scipy_fft.fftshift(scipy_fft.fft2(src))),
    )
    add(
        "distancetransform L2",
        lambda: lib.imgop_distancetransform_c(p(binary), p(o0), n, n, 0.0, 2),
        V and (lambda: vigra.filters.distanceTransform(vigra.taggedView(binary, "yx"))),
        C and (lambda: cv2.distanceTransform((binary == 0).astype(np.uint8), cv2.DIST_L2, 5)),
        S and (lambda: ndimage.distance_transform_edt(binary == 0)),
    )
    add(
        "labelimage",
        lambda: lib.imgop_labelimage_c(p(levels), p(o0), n, n),
        V and (lambda: vigra.analysis.labelImage(vigra.taggedView(levels, "yx"), neighborhood=8)),
        C and (lambda: cv2.connectedComponents((levels > 0).astype(np.uint8), connectivity=8)),
        S and (lambda: ndimage.label(levels > 0, np.ones((3, 3)))),
    )
    for radius in (3, 20):
        mask = disc(radius)
        for name, fn, ocv, sci in (
            (
                "discerosion",
                lib.imgop_discerosion_c,
                cv2 and cv2.erode,
                S and ndimage.grey_erosion,
            ),
            (
                "discdilation",
                lib.imgop_discdilation_c,
                cv2 and cv2.dilate,
                S and ndimage.grey_dilation,
            ),
        ):
            vig = getattr(vigra.filters, name[:4] + name[4].upper() + name[5:]) if V else None
            add(
                "%s r=%d" % (name, radius),
                lambda fn=fn, r=radius: fn(p(src), p(o0), n, n, r),
                V and (lambda vig=vig, r=radius: vig(vigra.taggedView(byte, "yx"), r)),
                C and (lambda ocv=ocv, m=mask: ocv(byte, m)),
                S and radius <= 3 and (lambda sci=sci, m=mask: sci(byte, footprint=m)),
            )
    segmentation_rows(lib, n, src, binary, levels, out, add)
    return c


# Segmentation, edges and the eigen representation against the peers the
# library is measured by: scikit-image's eigenvalues, OpenCV's precise
# distance transform, its labelling and its Canny on bytes after its blur.
def segmentation_rows(lib, n, src, binary, levels, out, add):
    o0, o1, o2, xx, xy, yy = out
    C, K = cv2 is not None, skfeature is not None
    elements = [xx, xy, yy]
    add(
        "tensoreigen vs skimage",
        lambda: lib.imgop_tensoreigenrepresentation_c(
            p(xx), p(xy), p(yy), p(o0), p(o1), p(o2), n, n
        ),
        skimage=K and (lambda: skfeature.structure_tensor_eigenvalues(elements)),
    )
    add(
        "distancetransform L2 PRECISE",
        lambda: lib.imgop_distancetransform_c(p(binary), p(o0), n, n, 0.0, 2),
        ocv=C
        and (
            lambda: cv2.distanceTransform(
                (binary == 0).astype(np.uint8), cv2.DIST_L2, cv2.DIST_MASK_PRECISE
            )
        ),
    )
    add(
        "labelimage 8 vs two levels",
        lambda: lib.imgop_labelimage_c(p(levels), p(o0), n, n),
        ocv=C and (lambda: cv2.connectedComponents((levels > 0).astype(np.uint8), connectivity=8)),
    )
    byte = np.clip(src + 0.5, 0, 255).astype(np.uint8)
    add(
        "cannyedgeimage s=1.5",
        lambda: lib.imgop_cannyedgeimage_c(p(src), p(o0), n, n, 1.5, 20.0, 255.0),
        ocv=C and (lambda: cv2.Canny(cv2.GaussianBlur(byte, (0, 0), 1.5), 20, 40, L2gradient=True)),
    )


def seconds(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def timed_row(name, n, imgop, others, before, peers, rounds):
    runs = {"imgop": imgop}
    if before:
        runs["before"] = before
    runs.update({k: f for k, f in others.items() if f})
    times = {k: [] for k in runs}
    for f in runs.values():
        f()
    for _ in range(rounds):
        for k, f in runs.items():
            times[k].append(seconds(f))
    med = {k: statistics.median(v) * 1e3 for k, v in times.items()}
    row = "%-28s %5d %9.2f" % (name, n, med["imgop"])
    for peer in (["before"] if before else []) + peers:
        if peer in med:
            row += " %10.2f %6.2f" % (med[peer], med[peer] / med["imgop"])
        else:
            row += " %10s %6s" % ("-", "-")
    print(row, flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--lib", default=os.path.join(here, "..", "build", "bench", "libimgop.so"))
    ap.add_argument(
        "--against",
        help="another libimgop.so, timed in a 'before' column beside the peers",
    )
    ap.add_argument("--sides", type=int, nargs="+", default=[512, 2048])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--only", nargs="+", default=[], help="cases whose name holds one of these")
    args = ap.parse_args()
    lib = load(args.lib)
    other = load(args.against) if args.against else None
    peers = ["vigranumpy", "opencv", "scipy", "skimage"]
    print(
        "# median ms of %d interleaved rounds, one thread; x = peer time / libimgop time"
        % args.rounds
    )
    print(
        "%-28s %5s %9s" % ("case", "side", "imgop")
        + "".join(" %10s %6s" % (name, "x") for name in (["before"] if other else []) + peers)
    )

    def wanted(name):
        return not args.only or any(text in name for text in args.only)

    for n in args.sides:
        rows = cases(lib, n)
        earlier = cases(other, n) if other else [(None, None, None)] * len(rows)
        for (name, imgop, others), (_, before, _) in zip(rows, earlier):
            if wanted(name):
                timed_row(name, n, imgop, others, before, peers, args.rounds)
    rows = photo_cases(lib)
    earlier = photo_cases(other) if other else [(None, None, None)] * len(rows)
    for (name, imgop, others), (_, before, _) in zip(rows, earlier):
        if wanted(name):
            timed_row(name, 4000, imgop, others, before, peers, args.rounds)


if __name__ == "__main__":
    main()
