// Edge maps: Canny edge points and zero crossings of a difference of
// exponential smoothings. Both only write the marker into edge pixels.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <vigra/convolution.hxx>
#include <vigra/edgedetection.hxx>
#include <vigra/stdimage.hxx>
#include <vigra/transformimage.hxx>

#include "passes/gaussian_passes.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

using GradientImage = vigra::BasicImage<vigra::TinyVector<float, 2>>;

// Whether VIGRA's recursive smoothing at `scale` (> 0) is defined: it converts
// log(1e-5) / log(b), b = exp(-1 / scale), to int for its kernel width, which
// leaves the int range above a scale of about 1.865e8 (undefined behaviour);
// from 2^54 up b rounds to 1 and VIGRA refuses it. The difference of
// exponentials smooths at scale / 2 and at scale, so scale decides.
bool recursiveScaleUsable(double scale) {
    const double b = std::exp(-1.0 / scale);
    if (!(b < 1.0))
        return false;
    return std::log(0.00001) / std::log(std::fabs(b)) < 2147483648.0;
}

// vigra::cannyEdgelListThreshold and the marking of each edgel's nearest
// pixel (position rounded half up) fused, without the edgel list: the same
// magnitude (VIGRA's norm functor, three rows at a time), the same
// non-maximum test and sub-pixel position in the same double operations.
// Every edgel has the same marker, so the order of marking does not matter.
class CannyMarker {
public:
    using Magnitude = vigra::NumericTraits<float>::RealPromote;

    CannyMarker(const GradientImage& gradient, float threshold)
        : gradient_(gradient),
          w_(int(gradient.width())),
          h_(int(gradient.height())),
          rows_(w_, 3, vigra::SkipInitialization),
          threshold_(threshold) {}

    void mark(float* dest, float marker) {
        if (w_ < 3 || h_ < 3)
            return;
        magnitudeRow(0);
        magnitudeRow(1);
        for (int y = 1; y < h_ - 1; ++y) {
            magnitudeRow(y + 1);
            for (int x = 1; x < w_ - 1; ++x)
                markIfEdgel(x, y, dest, marker);
        }
    }

private:
    const Magnitude* row(int y) const { return &rows_(0, y % 3); }

    void magnitudeRow(int y) {
        const auto ul = gradient_.upperLeft() + vigra::Diff2D(0, y);
        vigra::transformImage(
            vigra::srcIterRange(ul, ul + vigra::Diff2D(w_, 1), gradient_.accessor()),
            vigra::destIter(rows_.upperLeft() + vigra::Diff2D(0, y % 3), rows_.accessor()),
            vigra::functor::norm(vigra::functor::Arg1()));
    }

    void markIfEdgel(int x, int y, float* dest, float marker) const {
        const double mag = row(y)[x];
        if (mag <= threshold_)
            return;
        const float gradx = gradient_(x, y)[0], grady = gradient_(x, y)[1];
        const int dx = int(std::floor(gradx * kT / mag + 0.5));
        const int dy = int(std::floor(grady * kT / mag + 0.5));
        const double m1 = row(y - dy)[x - dx], m3 = row(y + dy)[x + dx];
        if (!(m1 < mag && m3 <= mag))
            return;
        const double del = 0.5 * (m1 - m3) / (m1 + m3 - 2.0 * mag);
        const float ex = float(x + dx * del), ey = float(y + dy * del);
        const int px = int(ex + 0.5), py = int(ey + 0.5);
        if (px >= 0 && px < w_ && py >= 0 && py < h_)
            dest[std::size_t(py) * std::size_t(w_) + std::size_t(px)] = marker;
    }

    static const double kT;
    const GradientImage& gradient_;
    int w_, h_;
    vigra::BasicImage<Magnitude> rows_;
    float threshold_;
};

// VIGRA's factor from gradient direction to neighbour offset.
const double CannyMarker::kT = 0.5 / std::sin(M_PI / 8.0);

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_cannyedgeimage_c(const float* src, float* dest, int width,
                                                int height, float scale, float gradient_threshold,
                                                float edge_marker) {
    // The image must hold the whole first-derivative kernel in both directions
    // (VIGRA alone accepts images of just over half its length).
    if (!gaussianFits(scale, 1, width, height) || !firstDerivativeUsable(scale))
        return IMGOP_FAILED;
    // Every edge point is stronger than 0, so a negative threshold marks what 0
    // marks; VIGRA would refuse it.
    const float threshold = std::max(gradient_threshold, 0.0f);
    return guarded(IMGOP_FAILED, [&] {
        // The chain of vigra::cannyEdgeImage, with the gradient checked in between.
        // Pixels of two floats, contiguous: the passes fill x and y in place.
        GradientImage gradient(width, height, vigra::SkipInitialization);
        gaussianGradientPairs(src, &(*gradient.begin())[0], width, height, double(scale));
        // VIGRA's edgel search turns a NaN or infinite gradient into an
        // out-of-range neighbour index and reads far outside its images.
        if (!allFinite(gradient.begin(), gradient.end()))
            return IMGOP_FAILED;
        // Nothing is stronger than NaN; VIGRA would refuse it. (After the
        // gradient check: a gradient that is not finite fails whatever the
        // threshold.)
        if (std::isnan(gradient_threshold))
            return IMGOP_OK;
        CannyMarker(gradient, threshold).mark(dest, edge_marker);
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_differenceofexponentialedgeimage_c(const float* src, float* dest,
                                                                  int width, int height,
                                                                  float scale,
                                                                  float gradient_threshold,
                                                                  float edge_marker) {
    if (!hasPixels(width, height) || (scale > 0.0f && !recursiveScaleUsable(scale)))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        vigra::differenceOfExponentialEdgeImage(srcRange(src, width, height), destIter(dest, width),
                                                double(scale), gradient_threshold, edge_marker);
        return IMGOP_OK;
    });
}
