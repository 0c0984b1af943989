"""Every rule of imgop._limits against the library: accepted at its boundary, refused
just past it, and the refusal's message names the rule.

The boundaries are computed here from the rules' own definitions (float32
arithmetic through numpy, hand-picked sizes), not taken from _limits.
"""

import math

import numpy as np
import pytest

import imgop
from imgop import _limits

TINY = np.float32(float.fromhex("0x1.af9dd4p-6"))
BELOW_TINY = np.nextafter(TINY, np.float32(0))


def refused(call):
    """The message of the ImgopError call() raises, or None when it succeeds."""
    try:
        call()
    except imgop.ImgopError as error:
        return str(error)
    return None


def image(h, w):
    return np.random.default_rng(h * 1000 + w).uniform(0, 255, (h, w)).astype(np.float32)


def tensor(h, w):
    base = image(h, w)
    return np.stack([base, base * 0.1, base], axis=-1)


FIRST_DERIVATIVE = [  # calls applying a first-derivative Gaussian at scale s
    ("gaussian_gradient", lambda x, s: imgop.gaussian_gradient(x, s)),
    ("gaussian_gradient_magnitude", lambda x, s: imgop.gaussian_gradient_magnitude(x, s)),
    ("hessian_matrix_of_gaussian", lambda x, s: imgop.hessian_matrix_of_gaussian(x, s)),
    ("structure_tensor", lambda x, s: imgop.structure_tensor(x, s, 0.0)),
    ("canny_edge_image", lambda x, s: imgop.canny_edge_image(x, s, 1.0)),
]


@pytest.mark.parametrize("name, call", FIRST_DERIVATIVE, ids=[n for n, _ in FIRST_DERIVATIVE])
def test_tiny_derivative_scale(name, call):
    x = image(9, 9)
    assert refused(lambda: call(x, float(TINY))) is None
    message = refused(lambda: call(x, float(BELOW_TINY)))
    assert message is not None and "0x1.af9dd4p-6" in message, message


@pytest.mark.parametrize(
    "call",
    [
        lambda x, s: imgop.gaussian_smoothing(x, s),
        lambda x, s: imgop.laplacian_of_gaussian(x, s),
    ],
)
def test_no_tiny_scale_rule_without_a_first_derivative(call):
    x = image(9, 9)
    assert refused(lambda: call(x, float(BELOW_TINY))) is None
    assert refused(lambda: call(x, 1e-30)) is None


def test_the_derivative_rule_only_speaks_below_its_scale():
    assert _limits.derivative_scale_problem("scale", float(TINY)) is None
    assert _limits.derivative_scale_problem("scale", float(BELOW_TINY)) is not None


@pytest.mark.parametrize(
    "warp",
    [
        lambda x, order: imgop.rotate(x, 30.0, order=order),
        lambda x, order: imgop.affine_warp(x, [[1, 0, 0.5], [0, 1, 0.25], [0, 0, 1]], order=order),
    ],
    ids=["rotate", "affine_warp"],
)
@pytest.mark.parametrize("order, smallest", [(0, 1), (1, 2), (2, 4), (3, 4), (4, 6)])
def test_spline_minimum_side(warp, order, smallest):
    assert refused(lambda: warp(image(smallest, smallest), order)) is None
    assert refused(lambda: warp(image(smallest, smallest + 7), order)) is None
    if smallest == 1:
        return  # no side below 1
    for h, w in ((smallest - 1, smallest), (smallest, smallest - 1)):
        message = refused(lambda: warp(image(h, w), order))
        assert message is not None, (h, w)
        assert f"spline order {order} needs an image of at least {smallest} x {smallest}" in message


@pytest.mark.parametrize("method", ["nearest", "linear", "quadratic", "cubic", "quartic"])
def test_resize_minimum_side(method):
    smallest = 3 if method in ("cubic", "quartic") else 2
    assert refused(lambda: imgop.resize(image(smallest, smallest), (4, 7), method)) is None
    assert refused(lambda: imgop.resize(image(5, 6), (2, 2), method)) is None
    for shape, target in (((1, 5), (4, 4)), ((5, 1), (4, 4)), ((5, 5), (1, 4)), ((5, 5), (4, 1))):
        message = refused(lambda: imgop.resize(image(*shape), target, method))
        assert message is not None and "must be at least 2" in message, (shape, target)
    if smallest == 3:
        message = refused(lambda: imgop.resize(image(2, 5), (5, 5), method))
        assert message is not None and "needs sides of at least 3" in message


@pytest.mark.parametrize("method, order", [("quadratic", 2), ("cubic", 3), ("quartic", 4)])
@pytest.mark.parametrize("axis", [0, 1])
def test_resize_doubling(method, order, axis):
    """The exact doubling n -> 2n - 1 needs a side n of at least order + 1."""

    def doubled(n):
        shape = [7, 7]
        shape[axis] = n
        target = list(shape)
        target[axis] = 2 * n - 1
        return refused(lambda: imgop.resize(image(*shape), tuple(target), method))

    assert doubled(order + 1) is None
    assert refused(lambda: imgop.resize(image(7, 7), (2 * order, 2 * order), method)) is None
    message = doubled(order)
    assert message is not None and f"cannot double a side of {order} pixels" in message


def test_resize_table_size():
    """Spline resize indexes (to - 1) * (from - 1) / gcd in int. With from - 1 = q g and
    to - 1 = m g (q, m coprime) that is q m g: the largest g with q m g <= 2^31 - 1 is
    accepted, the next refused, while the table stays q m kernels."""
    q, m = 500, 501
    g = (2**31 - 1) // (q * m)
    assert q * m * g <= 2**31 - 1 < q * m * (g + 1)
    accepted = refused(
        lambda: imgop.resize(np.zeros((2, q * g + 1), np.float32), (2, m * g + 1), "quadratic")
    )
    assert accepted is None
    source, target = q * (g + 1) + 1, m * (g + 1) + 1
    message = refused(
        lambda: imgop.resize(np.zeros((2, source), np.float32), (2, target), "quadratic")
    )
    assert message is not None and f"cannot map {source} to {target} pixels" in message


def test_diffusion_threshold_square():
    """The threshold's float32 square must be above 0. 2^-75 squared is 2^-150, half the
    least subnormal, which rounds to 0 (ties to even): refused; the next float32 is accepted."""
    t = np.float32(2.0**-75)
    smallest = np.nextafter(t, np.float32(1))
    with np.errstate(under="ignore"):
        assert t * t == 0 and smallest * smallest > 0
    x = image(4, 4)
    assert refused(lambda: imgop.nonlinear_diffusion(x, float(smallest), 1.0)) is None
    assert refused(lambda: imgop.nonlinear_diffusion(x, -float(smallest), 1.0)) is None
    for threshold in (float(t), -float(t), 0.0):
        message = refused(lambda: imgop.nonlinear_diffusion(x, threshold, 1.0))
        assert message is not None and "its square representable" in message, threshold


def test_diffusion_minimum_side():
    assert refused(lambda: imgop.nonlinear_diffusion(image(2, 2), 5.0, 1.0)) is None
    for h, w in ((1, 2), (2, 1)):
        message = refused(lambda: imgop.nonlinear_diffusion(image(h, w), 5.0, 1.0))
        assert message is not None and "at least 2 x 2 pixels" in message


def test_diffusion_step_count():
    """scale^2 / 2 time units in steps of 5 must number fewer than 2^31: the library
    refuses the first float32 scale past that. At the limit itself it would run 2^31
    steps, so the accepted side is checked on the rule alone."""
    limit = math.sqrt(10.0 * 2**31)
    past = np.float32(limit)
    while float(past) ** 2 / 10.0 < 2.0**31:
        past = np.nextafter(past, np.float32(np.inf))
    last = np.nextafter(past, np.float32(0))
    assert float(last) ** 2 / 10.0 < 2.0**31
    assert _limits.diffusion_steps_problem(float(last)) is None
    message = refused(lambda: imgop.nonlinear_diffusion(image(4, 4), 5.0, float(past)))
    assert message is not None and "more diffusion steps than an int holds" in message


@pytest.mark.parametrize(
    "count, accepted", [(1, True), (3, True), (4, True), (5, True), (6, False), (7, False)]
)
def test_padded_host_kernel_taps(count, accepted):
    """An even count of host taps gets a zero tap appended: 6 taps become 7 and no longer
    fit a 5 x 5 image."""
    kernel = np.arange(1, count + 1, dtype=np.float64)
    message = refused(lambda: imgop.gradient_energy_tensor(image(5, 5), kernel, [1.0]))
    if accepted:
        assert message is None
    else:
        taps = 2 * (count // 2) + 1
        assert message is not None and f"derivative kernel of {taps} taps does not fit" in message


@pytest.mark.parametrize("scale, taps", [(0.12, 1), (0.13, 3), (0.62, 5), (0.63, 7)])
def test_polar_filter_taps(scale, taps):
    """Radius floor(4 s + 0.5) without a minimum: 0.12 -> 1 tap, 0.13 -> 3 (hand-computed),
    against images just as large as the filter and one pixel smaller."""
    assert refused(lambda: imgop.boundary_tensor(image(taps, taps), scale)) is None
    if taps > 1:
        message = refused(lambda: imgop.boundary_tensor(image(taps - 1, taps + 3), scale))
        assert message is not None and f"polar filter of {taps} taps does not fit" in message


def test_sharpening_kernel_side():
    assert refused(lambda: imgop.simple_sharpening(image(3, 3), 1.0)) is None
    for h, w in ((2, 3), (3, 2)):
        message = refused(lambda: imgop.simple_sharpening(image(h, w), 1.0))
        assert message is not None and "at least 3 x 3 pixels" in message


def test_int_max_pixels():
    """2 x (2^30 - 1) pixels pass the pixel rule (the kernel rule refuses them instead),
    2 x 2^30 are refused by it. The buffers are zero pages the library never touches."""
    at_limit = np.zeros((2, 2**30 - 1), np.float32)
    message = refused(lambda: imgop.gaussian_smoothing(at_limit, 1.0))
    assert message is not None and "kernel of 7 taps does not fit" in message
    at_limit = None  # its 8 GiB of address space released before the next
    past = np.zeros((2, 2**30), np.float32)
    message = refused(lambda: imgop.gaussian_smoothing(past, 1.0))
    assert message is not None and "more than 2^31 - 1 pixels" in message


@pytest.mark.parametrize(
    "call", [imgop.simple_sharpening, lambda x, f: imgop.gaussian_sharpening(x, f, 1.0)]
)
def test_sharpening_factor(call):
    x = image(9, 9)
    assert refused(lambda: call(x, 0.0)) is None
    for factor in (-float(np.float32(2.0**-149)), -1.0, math.nan):
        message = refused(lambda: call(x, factor))
        assert message is not None and "factor must be non-negative" in message, factor


@pytest.mark.parametrize("kh, kw", [(3, 1), (1, 3), (5, 7)])
def test_convolution_kernel_sides(kh, kw):
    """A kernel as large as the image is accepted; one more row or column is refused,
    and an even side is invalid."""
    kernel = np.full((kh, kw), 1.0 / (kh * kw))
    assert refused(lambda: imgop.convolve(image(kh, kw), kernel)) is None
    for h, w in ((kh - 1, kw), (kh, kw - 1)):
        if h < 1 or w < 1:
            continue
        message = refused(lambda: imgop.convolve(image(h, w), kernel))
        assert message is not None and f"kernel of {kw} x {kh} taps does not fit" in message
    with pytest.raises(ValueError, match="kernel sides must be odd"):
        imgop.convolve(image(9, 9), np.ones((kh + 1, kw)))


@pytest.mark.parametrize(
    "name, call",
    [("label_image", imgop.label_image), ("watersheds", imgop.watersheds)],
)
def test_region_minimum_side(name, call):
    smallest = {"label_image": 1, "watersheds": 2}[name]
    call(image(smallest, smallest + 3))
    call(image(smallest + 3, smallest))
    if smallest > 1:
        for h, w in ((smallest - 1, 5), (5, smallest - 1)):
            message = refused(lambda: call(image(h, w)))
            assert message is not None and f"at least {smallest} x {smallest} pixels" in message


def test_exponential_scale():
    """186528048 is a float32 (a multiple of 16 below 2^28); the next float32 is refused."""
    at_limit = np.float32(186528048.0)
    past = np.nextafter(at_limit, np.float32(np.inf))
    x = image(9, 9)
    assert (
        refused(lambda: imgop.difference_of_exponential_edge_image(x, float(at_limit), 5.0)) is None
    )
    message = refused(lambda: imgop.difference_of_exponential_edge_image(x, float(past), 5.0))
    assert message is not None and "is above 186528048" in message
