// Tensor construction: structure, boundary and gradient-energy tensors of one
// gray image, delivered as the band triple xx, xy, yy.
#include <algorithm>
#include <cstddef>

#include <vigra/stdimage.hxx>  // tensor pixel accessors, needed before the two below
#include <vigra/boundarytensor.hxx>
#include <vigra/convolution.hxx>
#include <vigra/gradient_energy_tensor.hxx>

#include "frame/gaussian_passes.hpp"
#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"
#include "tensors/tensor_limits.hpp"

namespace imgop {
namespace {

using TensorImage = vigra::BasicImage<vigra::TinyVector<float, 3>>;

// A kernel from `count` host values, padded: element i is the tap at location
// i - count/2, and an even count leaves the rightmost tap at 0 (the
// convolutions' hostKernel takes odd lengths only); a count of 0 or -1 reads
// nothing and keeps the one tap 1.0. Border treatment stays reflect.
vigra::Kernel1D<double> paddedHostKernel(const double* values, int count) {
    const int radius = count / 2;
    vigra::Kernel1D<double> kernel;
    kernel.initExplicitly(-radius, radius);
    for (int i = 0; i < count; ++i)
        kernel[i - radius] = values[i];
    return kernel;
}

// A tensor that overflowed float (a tiny scale, large values or taps) from
// finite input is refused rather than handed back as inf or NaN.
bool overflowed(const TensorImage& tensor, const float* src, int width, int height) {
    return overflowedFrom(src, src + std::size_t(width) * std::size_t(height), tensor.begin(),
                          tensor.end());
}

// Host kernel values (none are read for a count of 0 or less).
bool finiteTaps(const double* taps, int count) {
    return allFinite(taps, taps + std::max(count, 0));
}

// Runs one boundary tensor variant into a temporary and copies it out, so the
// outputs stay untouched on every failure.
template <class BoundaryTensor>
int boundaryTensorInto(BoundaryTensor boundaryTensor, const float* src, float* xx, float* xy,
                       float* yy, int width, int height, float scale) {
    if (!fitsImage(polarFilterTaps(scale), width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        TensorImage tensor(width, height);
        boundaryTensor(srcRange(src, width, height), vigra::destImage(tensor), double(scale));
        if (overflowed(tensor, src, width, height))
            return IMGOP_FAILED;
        scatterBands(tensor, Bands<3>{xx, xy, yy});
        return IMGOP_OK;
    });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_structuretensor_c(const float* src, float* xx, float* xy, float* yy,
                                                 int width, int height, float inner_scale,
                                                 float outer_scale) {
    if (!gaussianFits(inner_scale, 1, width, height) ||
        !gaussianFits(outer_scale, 0, width, height) || !firstDerivativeUsable(inner_scale))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        structureTensors(src, xx, xy, yy, width, height, double(inner_scale), double(outer_scale));
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_boundarytensor_c(const float* src, float* xx, float* xy, float* yy,
                                                int width, int height, float scale) {
    auto boundaryTensor = [](auto source, auto dest, double s) {
        vigra::boundaryTensor(source, dest, s);
    };
    return boundaryTensorInto(boundaryTensor, src, xx, xy, yy, width, height, scale);
}

extern "C" IMGOP_API int imgop_boundarytensor1_c(const float* src, float* xx, float* xy, float* yy,
                                                 int width, int height, float scale) {
    auto boundaryTensor1 = [](auto source, auto dest, double s) {
        vigra::boundaryTensor1(source, dest, s);
    };
    return boundaryTensorInto(boundaryTensor1, src, xx, xy, yy, width, height, scale);
}

extern "C" IMGOP_API int imgop_gradientenergytensor_c(const float* src,
                                                      const double* derivative_kernel,
                                                      const double* smoothing_kernel, float* xx,
                                                      float* xy, float* yy, int width, int height,
                                                      int derivative_size, int smoothing_size) {
    if (!fitsImage(paddedHostKernelTaps(derivative_size), width, height) ||
        !fitsImage(paddedHostKernelTaps(smoothing_size), width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        TensorImage tensor(width, height);
        vigra::gradientEnergyTensor(srcRange(src, width, height), vigra::destImage(tensor),
                                    paddedHostKernel(derivative_kernel, derivative_size),
                                    paddedHostKernel(smoothing_kernel, smoothing_size));
        if (overflowed(tensor, src, width, height) &&
            finiteTaps(derivative_kernel, derivative_size) &&
            finiteTaps(smoothing_kernel, smoothing_size))
            return IMGOP_FAILED;
        scatterBands(tensor, Bands<3>{xx, xy, yy});
        return IMGOP_OK;
    });
}
