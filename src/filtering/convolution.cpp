// Convolution with kernels the host supplies: a full 2-D kernel, or one 1-D
// kernel along the rows and one along the columns. Borders are mirrored.
#include "passes/gaussian_passes.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// Only odd lengths have an unambiguous centre tap. Tested on the lowest bit,
// so 0 and negative even lengths are even too.
bool isEven(int length) { return (length & 1) == 0; }

// A kernel length the library accepts for a line of `line` samples: at least
// one tap (a negative odd length has its ends on the wrong side of the
// centre) and no more taps than the line has samples.
bool kernelFits(int length, int line) { return length >= 1 && length <= line; }

bool kernelsFit(int lengthX, int lengthY, int width, int height) {
    return hasPixels(width, height) && kernelFits(lengthX, width) && kernelFits(lengthY, height);
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_convolveimage_c(const float* src, float* dest, const double* kernel,
                                               int width, int height, int kernel_width,
                                               int kernel_height) {
    if (isEven(kernel_width) || isEven(kernel_height))
        return IMGOP_INVALID;
    if (!kernelsFit(kernel_width, kernel_height, width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        convolved2d(src, dest, width, height, kernel, kernel_width, kernel_height);
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_separableconvolveimage_c(const float* src, float* dest,
                                                        const double* kernel_x,
                                                        const double* kernel_y, int width,
                                                        int height, int kernel_x_length,
                                                        int kernel_y_length) {
    // A negative size is refused first (1), even when a length is also even.
    if (width < 0 || height < 0)
        return IMGOP_FAILED;
    if (isEven(kernel_x_length) || isEven(kernel_y_length))
        return IMGOP_INVALID;
    if (!kernelsFit(kernel_x_length, kernel_y_length, width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        separableConvolved(src, dest, width, height, kernel_x, kernel_x_length, kernel_y,
                           kernel_y_length);
        return IMGOP_OK;
    });
}
