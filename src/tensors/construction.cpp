// Tensor construction: structure, boundary and gradient-energy tensors of one
// gray image, delivered as the band triple xx, xy, yy.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <vigra/stdimage.hxx>  // pixel accessors, needed before the headers below
#include <vigra/boundarytensor.hxx>
#include <vigra/convolution.hxx>

#include "passes/gaussian_passes.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "frame/overlap.hpp"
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

// The polar filters of vigra::boundaryTensor at one scale: the three even
// pairs (second derivatives) and the four odd ones (first and third).
struct PolarFilters {
    Kernels k2, k1;
    explicit PolarFilters(double scale) {
        vigra::detail::initGaussianPolarFilters2(scale, k2);
        vigra::detail::initGaussianPolarFilters1(scale, k1);
    }
    std::vector<KernelPair> pairs() const {
        return {{&k2[2], &k2[0]}, {&k2[1], &k2[1]}, {&k2[0], &k2[2]}, {&k1[3], &k1[0]},
                {&k1[2], &k1[1]}, {&k1[1], &k1[2]}, {&k1[0], &k1[3]}};
    }
};

// vigra::boundaryTensor (`noLaplacian` false) and vigra::boundaryTensor1
// (true): the same filters combined in the same float operations, into the
// three bands t0, t1, t2. All seven responses arrive side by side row by
// row; the even tensor is rounded to float before the odd one is added, as
// VIGRA's two images do.
void boundaryTensorInto(const float* src, int width, int height, const PolarFilters& filters,
                        bool noLaplacian, float* t0, float* t1, float* t2) {
    using vigra::sq;
    const std::size_t w = std::size_t(width);
    convolvedRows(src, width, height, filters.pairs(), [&](int y, const float* const* r) {
        for (std::size_t x = 0, i = std::size_t(y) * w; x < w; ++x, ++i) {
            const float a = r[0][x], b = r[1][x], c = r[2][x];
            float e0, e1, e2;
            if (noLaplacian) {
                e0 = e2 = float(0.5 * sq(a - c) + 2.0 * sq(b));
                e1 = 0.0f;
            } else {
                e0 = sq(a) + sq(b);
                e1 = -b * (a + c);
                e2 = sq(b) + sq(c);
            }
            const float d0 = r[3][x] + r[5][x], d1 = -r[4][x] - r[6][x];
            t0[i] = e0 + sq(d0);
            t1[i] = e1 + d0 * d1;
            t2[i] = e2 + sq(d1);
        }
    });
}

// Sum of the magnitudes of a kernel's taps.
double absoluteSum(const vigra::Kernel1D<double>& kernel) {
    double sum = 0.0;
    for (int i = kernel.left(); i <= kernel.right(); ++i)
        sum += std::fabs(kernel[i]);
    return sum;
}

// True when no boundary tensor of `src` can be refused: src holds inf or NaN
// (a non-finite result is then VIGRA's own), or every band stays finite.
// Each response is at most R = max|src| * sum|taps x| * sum|taps y| (times
// a rounding margin far above the float roundings on the way); each band
// sums two products of two even responses and one of two sums of odd ones,
// at most 8 R^2.
bool boundaryNeverRefused(const float* src, std::size_t count, const PolarFilters& filters) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::fabs(src[i]);
        if (!(v <= largest)) {
            if (!std::isfinite(v))
                return true;
            largest = v;
        }
    }
    double gain = 0.0;
    for (const KernelPair& p : filters.pairs())
        gain = std::max(gain, absoluteSum(*p.first) * absoluteSum(*p.second));
    const double response = 1.01 * double(largest) * gain;
    return 8.0 * response * response < 0.5 * double(std::numeric_limits<float>::max());
}

// True when [a, a + count) and [b, b + count) share memory.
bool overlapping(const float* a, const float* b, std::size_t count) {
    const std::less<const float*> before;
    return before(a, b + count) && before(b, a + count);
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

// gradientEnergyTensorInto's tensor straight into the outputs o[0..2]
// with two images: o[0] gx, o[1] gy, then p[0] gxx, o[2] gxy, p[1] gyy;
// the Laplacian is summed strip by strip from p[0] and p[1] as its
// convolution reads it, and the tensor overwrites gx, gy and gxy row by row
// (each read at its own pixel only). Every strip is made before the first
// output is written. `src` must not share memory with the outputs.
void gradientEnergyTensorStraight(const float* src, int width, int height,
                                  const vigra::Kernel1D<double>& derivative,
                                  const vigra::Kernel1D<double>& smoothing, float* const o[3]) {
    using vigra::sq;
    const std::size_t w = std::size_t(width), n = w * std::size_t(height);
    const KernelPair alongX = {&derivative, &smoothing}, alongY = {&smoothing, &derivative};
    const std::vector<KernelPair> both = {alongX, alongY};
    const int longest = StripGeometry(both, height).longest;
    StripBuffers strips(width, longest, both.size());
    const Planes p(2, n);
    const Scratch<float> laplacian = scratchArray<float>(w * std::size_t(longest));
    auto rowsOf = [w](const float* image) {
        return [image, w](int first, int) { return image + std::size_t(first) * w; };
    };
    convolvedRowsIn(strips, rowsOf(src), width, height, both, [&](int y, const float* const* r) {
        IntoBand{o[0], w}(y, r);
        IntoBand{o[1], w}(y, r + 1);
    });
    convolvedRowsIn(strips, rowsOf(o[0]), width, height, both, [&](int y, const float* const* r) {
        IntoBand{p[0], w}(y, r);
        IntoBand{o[2], w}(y, r + 1);
    });
    convolvedRowsIn(strips, rowsOf(o[1]), width, height, {alongY}, IntoBand{p[1], w});
    auto laplacianRows = [&](int first, int last) {
        const std::size_t begin = std::size_t(first) * w, end = std::size_t(last) * w;
        for (std::size_t i = begin; i < end; ++i)
            laplacian[i - begin] = p[0][i] + p[1][i];
        return laplacian.get();
    };
    convolvedRowsIn(strips, laplacianRows, width, height, both, [&](int y, const float* const* r) {
        for (std::size_t x = 0, i = std::size_t(y) * w; x < w; ++x, ++i) {
            const float gx = o[0][i], gy = o[1][i], gxx = p[0][i], gxy = o[2][i], gyy = p[1][i],
                        gx3 = r[0][x], gy3 = r[1][x];
            o[0][i] = sq(gxx) + sq(gxy) - gx * gx3;
            o[1][i] = float(-gxy * (gxx + gyy) + 0.5 * (gx * gy3 + gy * gx3));
            o[2][i] = sq(gxy) + sq(gyy) - gy * gy3;
        }
    });
}

// True when no gradient energy tensor of `src` can be refused: src or a tap
// is not finite (a non-finite result is then VIGRA's own), or no value on
// the way can overflow. With G the larger sum of tap magnitudes, the
// gradient is at most M G^2 (M = max|src|), the second derivatives M G^4,
// the Laplacian 2 M G^4, the third derivatives 2 M G^6: all at most 2 B
// with B = M max(1, G)^6 (times a rounding margin), every output at most
// 6 B^2.
bool energyNeverRefused(const float* src, std::size_t count, const vigra::Kernel1D<double>& d,
                        const vigra::Kernel1D<double>& s) {
    const double gain = std::max(absoluteSum(d), absoluteSum(s));
    if (!std::isfinite(gain))
        return true;
    float largest = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::fabs(src[i]);
        if (!(v <= largest)) {
            if (!std::isfinite(v))
                return true;
            largest = v;
        }
    }
    const double bound = 1.01 * double(largest) * std::pow(std::max(1.0, gain), 6);
    return 16.0 * bound * bound < double(std::numeric_limits<float>::max());
}

// One boundary tensor variant. Where the result cannot be refused it goes
// straight into the outputs, read from a copy of the source when it shares
// memory with them; otherwise into temporaries, copied out only when
// finite, so the outputs stay untouched on every failure.
int boundaryTensorOut(const float* src, float* xx, float* xy, float* yy, int width, int height,
                      float scale, bool noLaplacian) {
    if (!fitsImage(polarFilterTaps(scale), width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t n = std::size_t(width) * std::size_t(height);
        const PolarFilters filters{double(scale)};
        if (boundaryNeverRefused(src, n, filters)) {
            Scratch<float> copy;
            if (overlapping(src, xx, n) || overlapping(src, xy, n) || overlapping(src, yy, n)) {
                copy = scratchArray<float>(n);
                std::copy(src, src + n, copy.get());
            }
            boundaryTensorInto(copy ? copy.get() : src, width, height, filters, noLaplacian, xx, xy,
                               yy);
            return IMGOP_OK;
        }
        const Planes planes(3, n);
        boundaryTensorInto(src, width, height, filters, noLaplacian, planes[0], planes[1],
                           planes[2]);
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
        // The gradient is made a strip at a time from src while the outputs
        // are written, so an output sharing memory with src is made from a
        // copy of it.
        const std::size_t count = std::size_t(width) * std::size_t(height);
        Scratch<float> copy;
        if (overlaps(src, xx, count) || overlaps(src, xy, count) || overlaps(src, yy, count)) {
            copy = scratchArray<float>(count);
            std::copy(src, src + count, copy.get());
        }
        structureTensors(copy ? copy.get() : src, xx, xy, yy, width, height, double(inner_scale),
                         double(outer_scale));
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
        const auto derivative = paddedHostKernel(derivative_kernel, derivative_size);
        const auto smoothing = paddedHostKernel(smoothing_kernel, smoothing_size);
        float* const out[3] = {xx, xy, yy};
        if (!overlapping(src, xx, n) && !overlapping(src, xy, n) && !overlapping(src, yy, n) &&
            energyNeverRefused(src, n, derivative, smoothing)) {
            gradientEnergyTensorStraight(src, width, height, derivative, smoothing, out);
            return IMGOP_OK;
        }
        const Planes planes(6, n);
        gradientEnergyTensorInto(src, width, height, derivative, smoothing, planes);
        const PlanarView tensor{n, planes[2], planes[3], planes[4]};
        if (tensor.overflowedFrom(src) && finiteTaps(derivative_kernel, derivative_size) &&
            finiteTaps(smoothing_kernel, smoothing_size))
            return IMGOP_FAILED;
        tensor.copyTo(xx, xy, yy);
        return IMGOP_OK;
    });
}
