// Tensor construction: structure, boundary and gradient-energy tensors of one
// gray image, delivered as the band triple xx, xy, yy.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include <vigra/stdimage.hxx>  // pixel accessors, needed before the headers below
#include <vigra/boundarytensor.hxx>
#include <vigra/convolution.hxx>

#include "passes/gaussian_passes.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "passes/scratch.hpp"
#include "frame/views.hpp"
#include "imgop.h"
#include "tensors/strip_convolution.hpp"
#include "tensors/tensor_limits.hpp"

namespace imgop {
namespace {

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

// Host kernel values (none are read for a count of 0 or less).
bool finiteTaps(const double* taps, int count) {
    return allFinite(taps, taps + std::max(count, 0));
}

// `count` float images of n pixels each, contents undefined.
class Planes {
public:
    Planes(int count, std::size_t n) : n_(n) {
        for (int k = 0; k < count; ++k)
            planes_.push_back(scratchArray<float>(n));
    }
    float* operator[](int k) const { return planes_[std::size_t(k)].get(); }
    std::size_t pixels() const { return n_; }

private:
    std::size_t n_;
    std::vector<Scratch<float>> planes_;
};

// Three planar float images holding the tensor bands xx, xy, yy of a result.
struct PlanarView {
    std::size_t count;
    const float *xx, *xy, *yy;
    // Refused: inf or NaN computed from the finite `src`.
    bool overflowedFrom(const float* src) const {
        return imgop::overflowedFrom(src, src + count, xx, xx + count) ||
               imgop::overflowedFrom(src, src + count, xy, xy + count) ||
               imgop::overflowedFrom(src, src + count, yy, yy + count);
    }
    void copyTo(float* out_xx, float* out_xy, float* out_yy) const {
        std::copy(xx, xx + count, out_xx);
        std::copy(xy, xy + count, out_xy);
        std::copy(yy, yy + count, out_yy);
    }
};

using Kernels = vigra::ArrayVector<vigra::Kernel1D<double>>;

// Output rows of the first convolution straight into a band.
struct IntoBand {
    float* band;
    std::size_t width;
    void operator()(int y, const float* const* rows) const {
        std::copy(rows[0], rows[0] + width, band + std::size_t(y) * width);
    }
};

// vigra::boundaryTensor (`noLaplacian` false) and vigra::boundaryTensor1
// (true): the same filters combined in the same float operations, into the
// three bands t[0], t[1], t[2]. The three even responses arrive side by side
// row by row and make the even tensor; the four odd ones then add theirs.
void boundaryTensorInto(const float* src, int width, int height, double scale, bool noLaplacian,
                        const Planes& t) {
    using vigra::sq;
    const std::size_t w = std::size_t(width);
    Kernels k2, k1;
    vigra::detail::initGaussianPolarFilters2(scale, k2);
    vigra::detail::initGaussianPolarFilters1(scale, k1);
    float *t0 = t[0], *t1 = t[1], *t2 = t[2];
    const std::vector<KernelPair> even = {{&k2[2], &k2[0]}, {&k2[1], &k2[1]}, {&k2[0], &k2[2]}};
    convolvedRows(src, width, height, even, [&](int y, const float* const* r) {
        for (std::size_t x = 0, i = std::size_t(y) * w; x < w; ++x, ++i) {
            const float a = r[0][x], b = r[1][x], c = r[2][x];
            if (noLaplacian) {
                const float v = float(0.5 * sq(a - c) + 2.0 * sq(b));
                t0[i] = v;
                t1[i] = 0.0f;
                t2[i] = v;
            } else {
                t0[i] = sq(a) + sq(b);
                t1[i] = -b * (a + c);
                t2[i] = sq(b) + sq(c);
            }
        }
    });
    const std::vector<KernelPair> odd = {
        {&k1[3], &k1[0]}, {&k1[2], &k1[1]}, {&k1[1], &k1[2]}, {&k1[0], &k1[3]}};
    convolvedRows(src, width, height, odd, [&](int y, const float* const* r) {
        for (std::size_t x = 0, i = std::size_t(y) * w; x < w; ++x, ++i) {
            const float d0 = r[0][x] + r[2][x], d1 = -r[1][x] - r[3][x];
            t0[i] = t0[i] + sq(d0);
            t1[i] = t1[i] + d0 * d1;
            t2[i] = t2[i] + sq(d1);
        }
    });
}

// vigra::gradientEnergyTensor with fewer temporaries: the same convolutions
// and float operations, in six images. p[0] gx, p[1] gy, p[2] gxx, p[3] gxy,
// p[4] gyy, p[5] the Laplacian gxx + gyy; gx3 and gy3 arrive side by side
// row by row and complete the tensor, written over gxx, gxy and gyy pixel by
// pixel.
void gradientEnergyTensorInto(const float* src, int width, int height,
                              const vigra::Kernel1D<double>& derivative,
                              const vigra::Kernel1D<double>& smoothing, const Planes& p) {
    using vigra::sq;
    const std::size_t w = std::size_t(width), n = p.pixels();
    const KernelPair alongX = {&derivative, &smoothing}, alongY = {&smoothing, &derivative};
    convolvedRows(src, width, height, {alongX, alongY}, [&](int y, const float* const* r) {
        IntoBand{p[0], w}(y, r);
        IntoBand{p[1], w}(y, r + 1);
    });
    convolvedRows(p[0], width, height, {alongX, alongY}, [&](int y, const float* const* r) {
        IntoBand{p[2], w}(y, r);
        IntoBand{p[3], w}(y, r + 1);
    });
    convolvedRows(p[1], width, height, {alongY}, IntoBand{p[4], w});
    for (std::size_t i = 0; i < n; ++i)
        p[5][i] = p[2][i] + p[4][i];
    convolvedRows(p[5], width, height, {alongX, alongY}, [&](int y, const float* const* r) {
        for (std::size_t x = 0, i = std::size_t(y) * w; x < w; ++x, ++i) {
            const float gx = p[0][i], gy = p[1][i], gxx = p[2][i], gxy = p[3][i], gyy = p[4][i],
                        gx3 = r[0][x], gy3 = r[1][x];
            p[2][i] = sq(gxx) + sq(gxy) - gx * gx3;
            p[3][i] = float(-gxy * (gxx + gyy) + 0.5 * (gx * gy3 + gy * gx3));
            p[4][i] = sq(gxy) + sq(gyy) - gy * gy3;
        }
    });
}

// One boundary tensor variant into temporaries, copied out only when
// refused neither by VIGRA nor for overflow, so the outputs stay untouched
// on every failure and may be the source itself.
int boundaryTensorOut(const float* src, float* xx, float* xy, float* yy, int width, int height,
                      float scale, bool noLaplacian) {
    if (!fitsImage(polarFilterTaps(scale), width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t n = std::size_t(width) * std::size_t(height);
        const Planes planes(3, n);
        boundaryTensorInto(src, width, height, double(scale), noLaplacian, planes);
        const PlanarView tensor{n, planes[0], planes[1], planes[2]};
        if (tensor.overflowedFrom(src))
            return IMGOP_FAILED;
        tensor.copyTo(xx, xy, yy);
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
    return boundaryTensorOut(src, xx, xy, yy, width, height, scale, false);
}

extern "C" IMGOP_API int imgop_boundarytensor1_c(const float* src, float* xx, float* xy, float* yy,
                                                 int width, int height, float scale) {
    return boundaryTensorOut(src, xx, xy, yy, width, height, scale, true);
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
        const std::size_t n = std::size_t(width) * std::size_t(height);
        const Planes planes(6, n);
        gradientEnergyTensorInto(src, width, height,
                                 paddedHostKernel(derivative_kernel, derivative_size),
                                 paddedHostKernel(smoothing_kernel, smoothing_size), planes);
        const PlanarView tensor{n, planes[2], planes[3], planes[4]};
        if (tensor.overflowedFrom(src) && finiteTaps(derivative_kernel, derivative_size) &&
            finiteTaps(smoothing_kernel, smoothing_size))
            return IMGOP_FAILED;
        tensor.copyTo(xx, xy, yy);
        return IMGOP_OK;
    });
}
