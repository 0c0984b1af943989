// VIGRA's separable resizes (no interpolation, linear, B-spline) and the
// spline view's prefilter with the same arithmetic per sample, reorganised for the cache: every pass runs down
// columns, many columns side by side in vector lanes, and the pass along
// rows runs on blocks of rows transposed in cache. The source positions and
// weights of each output line are computed once per axis.
#pragma once

#include <algorithm>
#include <vector>

#include <vigra/separableconvolution.hxx>
#include <vigra/resampling_convolution.hxx>

#include "passes/simd_level.hpp"

namespace imgop {

// How an output sample accumulates its taps, as VIGRA's line functions do.
enum class TapSum {
    // sum = float(sum + w * x) from 0 after every tap (resamplingConvolveLine)
    floatSteps,
    // sum += w * x in double from 0, rounded once (the expand and reduce by two)
    doubleFromZero,
    // w0 * x0 + w1 * x1 in double, rounded once (linear interpolation)
    doublePair,
};

// The taps of every output sample of one line: output i is the sum of
// weight[t] * input[index[t]] for t in [first[i], first[i + 1]), in order,
// with the border reflection already applied to index.
struct LineTaps {
    TapSum sum = TapSum::floatSteps;
    std::vector<int> first{0};
    std::vector<int> index;
    std::vector<double> weight;
    int outputs() const { return int(first.size()) - 1; }
};

// resizeLineLinearInterpolation's positions and weights for from -> to
// samples (both at least 2); the end samples are copies (one tap of weight 1).
LineTaps linearTaps(int from, int to);

// resamplingConvolveLine's taps (including its expand and reduce by two) for
// `to` outputs from `from` inputs with the periodic kernels of map. Throws
// vigra::PreconditionViolation where VIGRA would: a kernel reaching past a
// reflected border.
LineTaps splineTaps(const vigra::ArrayVector<vigra::Kernel1D<double>>& kernels,
                    const vigra::resampling_detail::MapTargetToSourceCoordinate& map, int from,
                    int to);

// resizeLineNoInterpolation's source position of each of `to` outputs.
std::vector<int> nearestPositions(int from, int to);

// What one axis does to each line, in VIGRA's order: the recursive
// prefilters (poles, border reflect), then a recursive smoothing (scale > 0,
// border repeat), then the resampling.
struct AxisPlan {
    std::vector<double> poles;
    double smoothing = 0.0;
    LineTaps taps;
    int from = 0, to = 0;
};

// VIGRA's linear resize of one axis: the smoothing before a reduction, then
// linear interpolation.
AxisPlan linearPlan(int from, int to);

// VIGRA's smoothing before a reduction, by both its linear and its spline
// resize: a recursive filter of scale from / to / 2; none when enlarging.
inline double reductionSmoothing(int from, int to) {
    return to < from ? (double)from / to / 2.0 : 0.0;
}

// VIGRA's spline resize of one axis: the spline's prefilter poles, the
// smoothing, and one resampling kernel per phase of the ratio (to - 1) /
// (from - 1). VIGRA builds all lcm(numerator, denominator) phases, which
// for n -> 2n is about 2n^2 kernels although a line of `to` samples uses at
// most the first `to` of them; only those are built.
template <class Spline>
AxisPlan splinePlan(const Spline& spline, int from, int to) {
    using Map = vigra::resampling_detail::MapTargetToSourceCoordinate;
    const vigra::Rational<int> ratio(to - 1, from - 1);
    const Map map(ratio, vigra::Rational<int>(0));
    const int period = vigra::lcm(ratio.numerator(), ratio.denominator());
    vigra::ArrayVector<vigra::Kernel1D<double>> kernels(std::size_t(std::min(period, to)));
    vigra::createResamplingKernels(spline, map, kernels);
    const vigra::ArrayVector<double>& poles = spline.prefilterCoefficients();
    return AxisPlan{std::vector<double>(poles.begin(), poles.end()), reductionSmoothing(from, to),
                    splineTaps(kernels, map, from, to), from, to};
}

// The separable resize of src (width x height) into dest (dest_width x
// dest_height): columns with `columns`, then rows with `rows`, at `level`.
void resizeSeparable(SimdLevel level, const AxisPlan& columns, const AxisPlan& rows,
                     const float* src, int width, int height, float* dest, int dest_width,
                     int dest_height);

// vigra::SplineImageView's prefilter of src (width x height, both at least
// 2) into out: for each pole in turn, recursiveFilterX then recursiveFilterY
// (border reflect), in place, at `level`. out may be src.
void splinePrefilter(SimdLevel level, const std::vector<double>& poles, const float* src, int width,
                     int height, float* out);

// dest (x, y) = src (xs[x], ys[y]).
void resizeNearest(const float* src, int width, float* dest, int dest_width, int dest_height,
                   const std::vector<int>& xs, const std::vector<int>& ys);

}  // namespace imgop
