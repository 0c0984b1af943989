// Gaussian smoothing and Gaussian derivative filters, in place on host buffers.
// The passes in passes/gaussian_passes.cpp give vigra::gaussianSmoothing and its
// siblings bit for bit, in a cache-friendly order.
#include "passes/gaussian_passes.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// Runs `filter(scale)` when the longest kernel it applies (derivative order
// `largestOrder`) fits the image in both directions and, for a filter that
// applies a first derivative, that kernel's taps are finite; otherwise 1,
// before anything is written.
template <class Filter>
int gaussianFilter(float scale, int largestOrder, bool firstDerivative, int width, int height,
                   Filter filter) {
    if (!gaussianFits(scale, largestOrder, width, height) ||
        (firstDerivative && !firstDerivativeUsable(scale)))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        filter(double(scale));
        return IMGOP_OK;
    });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_gaussiansmoothing_c(const float* src, float* dest, int width,
                                                   int height, float scale) {
    return gaussianFilter(scale, 0, false, width, height,
                          [&](double s) { gaussianSmoothed(src, dest, width, height, s); });
}

extern "C" IMGOP_API int imgop_gaussiangradient_c(const float* src, float* dest_x, float* dest_y,
                                                  int width, int height, float scale) {
    return gaussianFilter(scale, 1, true, width, height, [&](double s) {
        gaussianGradients(src, dest_x, dest_y, width, height, s);
    });
}

extern "C" IMGOP_API int imgop_gaussiangradientmagnitude_c(const float* src, float* dest, int width,
                                                           int height, float scale) {
    return gaussianFilter(scale, 1, true, width, height, [&](double s) {
        gaussianGradientMagnitudes(src, dest, width, height, s);
    });
}

extern "C" IMGOP_API int imgop_laplacianofgaussian_c(const float* src, float* dest, int width,
                                                     int height, float scale) {
    return gaussianFilter(scale, 2, false, width, height,
                          [&](double s) { laplaciansOfGaussian(src, dest, width, height, s); });
}

extern "C" IMGOP_API int imgop_hessianmatrixofgaussian_c(const float* src, float* dest_xx,
                                                         float* dest_xy, float* dest_yy, int width,
                                                         int height, float scale) {
    return gaussianFilter(scale, 2, true, width, height, [&](double s) {
        hessiansOfGaussian(src, dest_xx, dest_xy, dest_yy, width, height, s);
    });
}
