// Sharpening: a fixed 3x3 kernel, or against a Gaussian-smoothed copy.
#include <vigra/convolution.hxx>

#include "passes/gaussian_passes.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// The sharpening kernel is 3x3 and must fit the image whole.
constexpr int kSharpeningKernel = 3;

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_simplesharpening_c(const float* src, float* dest, int width,
                                                  int height, float sharpening_factor) {
    // The kernel covers one neighbour on every side, so 3x3 is the smallest image accepted; 2x500
    // is refused before dest is touched. The side tests also catch zero and negative sizes.
    if (width < kSharpeningKernel || height < kSharpeningKernel || !hasPixels(width, height))
        return IMGOP_FAILED;
    // An exception thrown inside the lambda becomes IMGOP_FAILED here, so none crosses the C
    // interface.
    return guarded(IMGOP_FAILED, [&] {
        vigra::simpleSharpening(srcRange(src, width, height), destIter(dest, width),
                                double(sharpening_factor));
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_gaussiansharpening_c(const float* src, float* dest, int width,
                                                    int height, float sharpening_factor,
                                                    float scale) {
    // Order 0: sharpening needs just the smoothed copy, so the plain Gaussian is the longest
    // kernel that has to fit, and firstDerivativeUsable has no part here.
    if (!gaussianFits(scale, 0, width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        gaussianSharpened(src, dest, width, height, double(sharpening_factor), double(scale));
        return IMGOP_OK;
    });
}
