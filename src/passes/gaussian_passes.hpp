// VIGRA's separable and Gaussian filters (iterator API) recomputed
// with cache-friendly passes over row-major float buffers. Every output pixel
// sums the same products in the same order as vigra::convolveLine with
// mirrored borders (in double, from 0, rounded once to float), so each
// function here gives its VIGRA counterpart's result bit for bit; only the
// loop order over pixels differs. Callers check the kernel fits the image.
// Outputs must not overlap src. Scratch memory is allocated uninitialised and
// exhausted memory throws std::bad_alloc.
#pragma once

#include "passes/simd_level.hpp"

namespace imgop {

// vigra::convolveImage with a host kernel of odd sides (row-major, centre in
// the middle) and mirrored borders.
void convolved2d(const float* src, float* dest, int width, int height, const double* kernel,
                 int kernel_width, int kernel_height, SimdLevel level = processorSimdLevel());

// vigra::separableConvolveX with kernel_x, then vigra::separableConvolveY
// with kernel_y, mirrored borders, through a float temporary; host kernels of
// odd length, tap i at kernel[i + length / 2].
void separableConvolved(const float* src, float* dest, int width, int height,
                        const double* kernel_x, int length_x, const double* kernel_y, int length_y,
                        SimdLevel level = processorSimdLevel());

// vigra::gaussianSmoothing.
void gaussianSmoothed(const float* src, float* dest, int width, int height, double scale,
                      SimdLevel level = processorSimdLevel());

// vigra::gaussianGradient (x, then y component).
void gaussianGradients(const float* src, float* dest_x, float* dest_y, int width, int height,
                       double scale, SimdLevel level = processorSimdLevel());

// vigra::gaussianGradient into one image of (x, y) pairs: dest holds
// 2 * width * height floats, pixel i's x component at 2i, y at 2i + 1.
void gaussianGradientPairs(const float* src, float* dest, int width, int height, double scale,
                           SimdLevel level = processorSimdLevel());

// vigra::gaussianGradientMagnitude.
void gaussianGradientMagnitudes(const float* src, float* dest, int width, int height, double scale,
                                SimdLevel level = processorSimdLevel());

// vigra::laplacianOfGaussian.
void laplaciansOfGaussian(const float* src, float* dest, int width, int height, double scale,
                          SimdLevel level = processorSimdLevel());

// vigra::hessianMatrixOfGaussian.
void hessiansOfGaussian(const float* src, float* dest_xx, float* dest_xy, float* dest_yy, int width,
                        int height, double scale, SimdLevel level = processorSimdLevel());

// vigra::gaussianSharpening (throws VIGRA's precondition error for a
// negative or NaN factor, as VIGRA does).
void gaussianSharpened(const float* src, float* dest, int width, int height, double factor,
                       double scale, SimdLevel level = processorSimdLevel());

// vigra::structureTensor with three band outputs.
void structureTensors(const float* src, float* xx, float* xy, float* yy, int width, int height,
                      double inner_scale, double outer_scale,
                      SimdLevel level = processorSimdLevel());

}  // namespace imgop
