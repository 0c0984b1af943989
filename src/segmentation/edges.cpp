// Edge maps: Canny edge points and zero crossings of a difference of
// exponential smoothings. Both only write the marker into edge pixels.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <vigra/convolution.hxx>
#include <vigra/edgedetection.hxx>
#include <vigra/stdimage.hxx>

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

// Sets the pixel nearest to each edgel (position rounded half up) to `marker`.
void markEdgels(const std::vector<vigra::Edgel>& edgels, float* dest, int width, int height,
                float marker) {
    for (const vigra::Edgel& edgel : edgels) {
        const int x = int(edgel.x + 0.5);
        const int y = int(edgel.y + 0.5);
        if (x >= 0 && x < width && y >= 0 && y < height)
            dest[std::size_t(y) * std::size_t(width) + std::size_t(x)] = marker;
    }
}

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
        std::vector<vigra::Edgel> edgels;
        vigra::cannyEdgelListThreshold(vigra::srcImageRange(gradient), edgels, threshold);
        markEdgels(edgels, dest, width, height, edge_marker);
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
