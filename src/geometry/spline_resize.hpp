// vigra::resizeImageSplineInterpolation over row-major float buffers, with
// kernel tables no longer than the line they serve.
//
// VIGRA builds one resampling kernel per phase of the source/target ratio:
// lcm of its reduced numerator and denominator, which for n -> 2n is about
// 2n^2 kernels (some 50 image sizes of memory) although a line of m target
// samples uses only the first m of them, periodically. This copy of VIGRA's
// function builds min(period, m) kernels, and leaves its temporary image
// uninitialised (every sample is written before it is read); every other
// step is VIGRA's own call, so the result is the same bit for bit.
#pragma once

#include <algorithm>

#include <vigra/basicimage.hxx>
#include <vigra/resizeimage.hxx>

namespace imgop {

namespace detail {

// The prefilters, the optional smoothing for shrinking, then the resampling
// of one line of `from` samples into `to` samples (VIGRA's sequence).
template <class Spline, class SrcIter, class SrcAcc, class DestIter, class DestAcc, class Line>
void resampleLine(const Spline& spline, SrcIter s, SrcAcc sa, int from, DestIter d, DestAcc da,
                  int to, Line& line, const vigra::ArrayVector<vigra::Kernel1D<double>>& kernels,
                  const vigra::resampling_detail::MapTargetToSourceCoordinate& map) {
    const vigra::ArrayVector<double>& prefilter = spline.prefilterCoefficients();
    auto l = line.upperLeft().rowIterator();
    vigra::recursiveFilterLine(s, s + from, sa, l, line.accessor(), prefilter[0],
                               vigra::BORDER_TREATMENT_REFLECT);
    for (unsigned int b = 1; b < prefilter.size(); ++b)
        vigra::recursiveFilterLine(l, l + from, line.accessor(), l, line.accessor(), prefilter[b],
                                   vigra::BORDER_TREATMENT_REFLECT);
    if (to < from)
        vigra::recursiveSmoothLine(l, l + from, line.accessor(), l, line.accessor(),
                                   (double)from / to / 2.0);
    vigra::resamplingConvolveLine(l, l + from, line.accessor(), d, d + to, da, kernels, map);
}

// The kernels of `map` for lines of `to` target samples.
template <class Spline>
void lineKernels(const Spline& spline, const vigra::Rational<int>& ratio, int to,
                 const vigra::resampling_detail::MapTargetToSourceCoordinate& map,
                 vigra::ArrayVector<vigra::Kernel1D<double>>& kernels) {
    const int period = vigra::lcm(ratio.numerator(), ratio.denominator());
    kernels.resize(std::size_t(std::min(period, to)));
    vigra::createResamplingKernels(spline, map, kernels);
}

}  // namespace detail

// Source and target sides at least 2; Spline has prefilter coefficients
// (B-splines of order 2 to 4).
template <class Spline>
void splineResize(const float* src, int width, int height, float* dest, int dest_width,
                  int dest_height, const Spline& spline) {
    vigra_precondition(width > 1 && height > 1 && dest_width > 1 && dest_height > 1 &&
                           !spline.prefilterCoefficients().empty(),
                       "splineResize(): sides below 2 or no prefilter");
    using Map = vigra::resampling_detail::MapTargetToSourceCoordinate;
    const vigra::Rational<int> xratio(dest_width - 1, width - 1),
        yratio(dest_height - 1, height - 1);
    const Map xmap(xratio, vigra::Rational<int>(0)), ymap(yratio, vigra::Rational<int>(0));

    vigra::BasicImage<float> tmp(width, dest_height, vigra::SkipInitialization);
    vigra::BasicImage<float> line(std::max(width, height), 1);
    vigra::ArrayVector<vigra::Kernel1D<double>> kernels;

    // Columns: height -> dest_height samples, into tmp.
    detail::lineKernels(spline, yratio, dest_height, ymap, kernels);
    vigra::ConstImageIterator<float> s(src, width);
    auto t = tmp.upperLeft();
    for (int x = 0; x < width; ++x, ++s.x, ++t.x)
        detail::resampleLine(spline, s.columnIterator(), vigra::StandardConstValueAccessor<float>(),
                             height, t.columnIterator(), tmp.accessor(), dest_height, line, kernels,
                             ymap);

    // Rows: width -> dest_width samples, into dest.
    detail::lineKernels(spline, xratio, dest_width, xmap, kernels);
    t = tmp.upperLeft();
    vigra::ImageIterator<float> d(dest, dest_width);
    for (int y = 0; y < dest_height; ++y, ++t.y, ++d.y)
        detail::resampleLine(spline, t.rowIterator(), tmp.accessor(), width, d.rowIterator(),
                             vigra::StandardValueAccessor<float>(), dest_width, line, kernels,
                             xmap);
}

}  // namespace imgop
