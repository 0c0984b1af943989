// The pixel loops of the eigen-representation and the edge/corner split,
// one body compiled once per vector level by passes/each_level.hpp (so no
// include guard and no includes here). Every operation is the one VIGRA's
// loops and libm make, in their order, on all lanes at once; tensor_eigen.cpp
// says why each lane's result is theirs, and gives the lanes it cannot vouch
// for (Parts::refer) to the scalar pixel.

using Floats = Lanes::Floats;
using Mask = Lanes::Mask;

inline Floats floats(float v) { return Lanes::broadcastFloats(v); }

// atanf of t >= 0 (no NaN), as glibc's s_atanf.c computes it: the reduction
// picked by the same thresholds (on t's bits there, on its value here: the
// same order for non-negative floats), then its polynomial.
inline Floats atanOfMagnitude(Floats t) {
    using L = Lanes;
    const Mask reduced = L::less(t, floats(0x1.cp-2f)),   // 7/16: no reduction
        nearHalf = L::less(t, floats(0x1.6p-1f)),         // 11/16: about 0.5
        nearOne = L::less(t, floats(0x1.3p+0f)),          // 19/16: about 1
        nearOneAndHalf = L::less(t, floats(0x1.38p+1f)),  // 39/16: about 1.5, beyond: inf
        tiny = L::less(t, floats(0x1p-29f)), beyondReach = L::less(floats(0x1.fffffep+24f), t);
    const Floats one = floats(1.0f), oneAndHalf = floats(1.5f);
    const Floats num = L::select(
        reduced, t,
        L::select(nearHalf, L::sub(L::add(t, t), one),
                  L::select(nearOne, L::sub(t, one),
                            L::select(nearOneAndHalf, L::sub(t, oneAndHalf), floats(-1.0f)))));
    const Floats den = L::select(
        reduced, one,
        L::select(nearHalf, L::add(t, floats(2.0f)),
                  L::select(nearOne, L::add(t, one),
                            L::select(nearOneAndHalf, L::add(one, L::mul(oneAndHalf, t)), t))));
    const Floats x = L::div(num, den), z = L::mul(x, x), w = L::mul(z, z);
    Floats odd = L::mul(w, floats(kAtanTerms[10]));
    for (int i = 8; i >= 2; i -= 2)
        odd = L::mul(w, L::add(floats(kAtanTerms[i]), odd));
    odd = L::mul(z, L::add(floats(kAtanTerms[0]), odd));
    Floats even = L::mul(w, floats(kAtanTerms[9]));
    for (int i = 7; i >= 3; i -= 2)
        even = L::mul(w, L::add(floats(kAtanTerms[i]), even));
    even = L::mul(w, L::add(floats(kAtanTerms[1]), even));
    const Floats xs = L::mul(x, L::add(odd, even));
    const Floats hi =
        L::select(nearHalf, floats(kAtanHigh[0]),
                  L::select(nearOne, floats(kAtanHigh[1]),
                            L::select(nearOneAndHalf, floats(kAtanHigh[2]), floats(kAtanHigh[3]))));
    const Floats lo =
        L::select(nearHalf, floats(kAtanLow[0]),
                  L::select(nearOne, floats(kAtanLow[1]),
                            L::select(nearOneAndHalf, floats(kAtanLow[2]), floats(kAtanLow[3]))));
    const Floats shifted = L::sub(hi, L::sub(L::sub(xs, lo), x));
    const Floats atan = L::select(reduced, L::sub(x, xs), shifted);
    return L::select(tiny, t, L::select(beyondReach, floats(kAtanBeyondReach), atan));
}

// atan2f(y, x) for finite y and x, not both zero, as glibc's e_atan2f.c
// computes it (its shortcuts give the general path's results, see
// tensor_eigen.cpp).
inline Floats atan2OfFinite(Floats y, Floats x) {
    using L = Lanes;
    const Floats z = atanOfMagnitude(L::magnitude(L::div(y, x)));
    const Floats zLow = L::sub(z, floats(kPiLow)), pi = floats(kPi);
    const Floats towardsNegativeX = L::select(L::signBit(y), L::sub(zLow, pi), L::sub(pi, zLow));
    const Floats angle = L::select(L::less(x, floats(0.0f)), towardsNegativeX, L::flipSign(z, y));
    return L::select(L::equal(x, floats(0.0f)), L::flipSign(floats(kHalfPi), y), angle);
}

inline Lanes::Vector rootOfSquares(Lanes::Vector u, Lanes::Vector v) {
    return Lanes::sqrt(Lanes::add(Lanes::mul(u, u), Lanes::mul(v, v)));
}

// float(hypot(double(a), double(b))) for finite a and b, where `unsure`
// leaves it clear: the square root of the sum of squares in double, taken
// as the float that every value within kHypotSlack of it rounds to.
inline Floats hypotOfFinite(Floats a, Floats b, Mask& unsure) {
    using L = Lanes;
    const L::Vector rootLow = rootOfSquares(L::widenedLow(a), L::widenedLow(b)),
                    rootHigh = rootOfSquares(L::widenedHigh(a), L::widenedHigh(b));
    const auto below = L::broadcast(1.0 - kHypotSlack), above = L::broadcast(1.0 + kHypotSlack);
    const Floats down = L::narrowed(L::mul(rootLow, below), L::mul(rootHigh, below)),
                 up = L::narrowed(L::mul(rootLow, above), L::mul(rootHigh, above));
    unsure = L::either(unsure, L::less(down, up));
    return down;
}

// What both pixel loops take from a tensor: d1 = xx + yy, d4 =
// float(hypot(d2, d3)) and VIGRA's orientation, and the lanes that the
// scalar pixel must give instead (bit k for lane k).
struct Parts {
    Floats sum, root, angle;
    unsigned refer;
};

inline Parts partsOf(Floats xx, Floats xy, Floats yy) {
    using L = Lanes;
    const Floats inf = floats(INFINITY), zero = floats(0.0f);
    const Floats d2 = L::sub(xx, yy), d3 = L::mul(floats(2.0f), xy);
    const Mask finite = L::both(L::less(L::magnitude(d2), inf), L::less(L::magnitude(d3), inf));
    Mask unsure = L::less(zero, zero);
    const Floats d4 = hypotOfFinite(d2, d3, unsure);
    const Floats angle = L::select(L::both(L::equal(d2, zero), L::equal(d3, zero)), zero,
                                   L::mul(atan2OfFinite(d3, d2), floats(0.5f)));
    const unsigned everyLane = (1u << L::floatWidth) - 1u;
    return {L::add(xx, yy), d4, angle, L::laneBits(unsure) | (L::laneBits(finite) ^ everyLane)};
}

// Large and small eigenvalue, orientation.
struct EigenOutputs {
    static void of(const Parts& p, Floats out[3]) {
        const Floats half = floats(0.5f);
        out[0] = Lanes::mul(Lanes::add(p.sum, p.root), half);
        out[1] = Lanes::mul(Lanes::sub(p.sum, p.root), half);
        out[2] = p.angle;
    }
    static void pixel(float xx, float xy, float yy, float out[3]) {
        vigraEigenPixel(xx, xy, yy, out[0], out[1], out[2]);
    }
};

// Edgeness, orientation, cornerness.
struct EdgeCornerOutputs {
    static void of(const Parts& p, Floats out[3]) {
        out[0] = p.root;
        out[1] = p.angle;
        out[2] = Lanes::sub(p.sum, p.root);
    }
    static void pixel(float xx, float xy, float yy, float out[3]) {
        vigraEdgeCornerPixel(xx, xy, yy, out[0], out[1], out[2]);
    }
};

// n pixels from index 0, whole vectors only, into the three output bands
// (written in their order); returns how many it did.
template <class Outputs>
std::size_t pixelVectors(const float* xx, const float* xy, const float* yy, float* const out[3],
                         std::size_t n) {
    using L = Lanes;
    constexpr int w = L::floatWidth;
    std::size_t i = 0;
    for (; i + w <= n; i += w) {
        const Floats a = L::loadFloats(xx + i), b = L::loadFloats(xy + i),
                     c = L::loadFloats(yy + i);
        const Parts parts = partsOf(a, b, c);
        Floats result[3];
        Outputs::of(parts, result);
        if (parts.refer == 0) {
            for (int k = 0; k < 3; ++k)
                L::store(out[k] + i, result[k]);
            continue;
        }
        // Some lanes from the scalar pixel, all inputs kept before any output is written.
        float in[3][w], lanes[3][w], pixel[3];
        L::store(in[0], a);
        L::store(in[1], b);
        L::store(in[2], c);
        for (int k = 0; k < 3; ++k)
            L::store(lanes[k], result[k]);
        for (int j = 0; j < w; ++j) {
            if (parts.refer >> j & 1u) {
                Outputs::pixel(in[0][j], in[1][j], in[2][j], pixel);
                for (int k = 0; k < 3; ++k)
                    lanes[k][j] = pixel[k];
            }
        }
        for (int k = 0; k < 3; ++k)
            std::copy(lanes[k], lanes[k] + w, out[k] + i);
    }
    return i;
}

std::size_t eigenVectors(const float* xx, const float* xy, const float* yy, float* const out[3],
                         std::size_t n) {
    return pixelVectors<EigenOutputs>(xx, xy, yy, out, n);
}

std::size_t edgeCornerVectors(const float* xx, const float* xy, const float* yy,
                              float* const out[3], std::size_t n) {
    return pixelVectors<EdgeCornerOutputs>(xx, xy, yy, out, n);
}
