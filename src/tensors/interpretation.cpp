// Tensor interpretation: eigen-representation, trace, edge/corner split and
// hourglass filtering of a tensor band triple xx, xy, yy.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>

#include <vigra/stdimage.hxx>
#include <vigra/orientedtensorfilters.hxx>
#include <vigra/tensorutilities.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "frame/overlap.hpp"
#include "frame/views.hpp"
#include "imgop.h"
#include "tensors/tensor_eigen.hpp"

namespace imgop {
namespace {

using Tensor = vigra::TinyVector<float, 3>;
using TensorImage = vigra::BasicImage<Tensor>;

// The input triple gathered into one tensor image, for filters that read
// neighbours; every output is written from temporaries afterwards, so
// outputs may alias the inputs.
TensorImage gatheredTensor(const float* xx, const float* xy, const float* yy, int width,
                           int height) {
    return gathered<Tensor>(ConstBands<3>{xx, xy, yy}, width, height);
}

// The input triple as VIGRA's source range, read in place. VIGRA's per-pixel
// loops read a pixel's three components before they write its outputs, so
// outputs may alias the inputs.
vigra::triple<ConstIter, ConstIter, ConstBandsAccessor<3>> tensorBands(const float* xx,
                                                                       const float* xy,
                                                                       const float* yy, int width,
                                                                       int height) {
    const ConstIter ul(xx, width);
    return {ul, ul + vigra::Diff2D(width, height),
            ConstBandsAccessor<3>(ConstBands<3>{xx, xy, yy})};
}

// VIGRA's hourglass weight is exp(-r^2 / (2 sigma^2) - q^2 / (2 rho^2 p^2)),
// with p the tap's offset along the edge and q across it (along the tensor's
// orientation). At rho 0 it evaluates 0 * inf (NaN) for the taps with q = 0.
// The limit rho -> 0 is finite: the hourglass closes to the line q = 0 through
// the pixel (along the edge), which keeps its Gaussian weight; every other tap
// weighs 0. This rho gives that limit up to a band of 1e-13..1e-11 in |q/p|:
// taps off the line by more weigh exp(-50) or less, taps on it up to the
// rounding of the orientation angle (|q/p| ~ 1e-16, e.g. the row for
// orientation pi/2) keep their weight, and -0.5/rho^2 stays finite.
constexpr double kClosedHourglassRho = 1e-12;

bool validHourglassScales(float sigma, float rho) {
    return std::isfinite(sigma) && sigma > 0.0f && std::isfinite(rho) && rho >= 0.0f;
}

// Largest magnitude of any component; inf when one is not finite.
float largestMagnitude(const float* const* bands, std::size_t count) {
    float largest = 0.0f;
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < count; ++i) {
            const float v = std::fabs(bands[k][i]);
            if (!(v <= largest))
                largest = std::isnan(v) ? INFINITY : v;
        }
    return largest;
}

// True when VIGRA's result cannot be refused: the input holds inf or NaN
// (filtered as VIGRA does), or no output can overflow float. An output sums
// at most `taps` terms weight * tensor, each weight at most
// 1 / (2 pi sigma^2) (exp of a sum of non-positive terms, at most 1), each
// rounded to float on the way: with n terms the rounding grows the bound by
// (1 + 2^-24)^n, below 2 for n <= 2^23.
bool neverRefused(const float* const* bands, int width, int height, double sigma) {
    const float largest = largestMagnitude(bands, std::size_t(width) * std::size_t(height));
    if (!std::isfinite(largest))
        return true;
    const double side = 2.0 * std::floor(3.0 * sigma + 0.5) + 1.0;
    const double taps = std::min(side, double(width)) * std::min(side, double(height));
    const double weight = 1.0 / (2.0 * M_PI * sigma * sigma);
    return taps <= double(1 << 23) &&
           2.0 * double(largest) * weight * taps < double(std::numeric_limits<float>::max());
}

// True when any of the output bands shares memory with any input band.
bool outputsOverlapInputs(const float* const* in, float* const* out, std::size_t count) {
    for (int i = 0; i < 3; ++i)
        for (int o = 0; o < 3; ++o)
            if (overlaps(in[i], out[o], count))
                return true;
    return false;
}

// True when any two of the buffers overlap without being the same buffer.
// The lanes read a vector of pixels before they write it: the same as
// VIGRA's loop, pixel by pixel, unless buffers overlap in part.
bool partlyOverlap(const float* const* buffers, int n, std::size_t count) {
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (buffers[i] != buffers[j] && overlaps(buffers[i], buffers[j], count))
                return true;
    return false;
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_tensoreigenrepresentation_c(const float* xx, const float* xy,
                                                           const float* yy, float* large_eigenvalue,
                                                           float* small_eigenvalue,
                                                           float* orientation, int width,
                                                           int height) {
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        const float* buffers[6] = {xx, xy, yy, large_eigenvalue, small_eigenvalue, orientation};
        if (!partlyOverlap(buffers, 6, count)) {
            tensorEigenPixels(xx, xy, yy, large_eigenvalue, small_eigenvalue, orientation, count);
            return IMGOP_OK;
        }
        const auto tensor = tensorBands(xx, xy, yy, width, height);
        vigra::tensorEigenRepresentation(
            tensor.first, tensor.second, tensor.third, Iter(large_eigenvalue, width),
            BandsAccessor<3>(Bands<3>{large_eigenvalue, small_eigenvalue, orientation}));
        return IMGOP_OK;
    });
}

// The trace needs neither xy nor a temporary: one float addition per pixel.
extern "C" IMGOP_API int imgop_tensortrace_c(const float* xx, const float* xy, const float* yy,
                                             float* trace, int width, int height) {
    (void)xy;
    // Indexed in size_t, so every size a host can allocate works.
    if (width < 1 || height < 1)
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        for (std::size_t i = 0; i < count; ++i)
            trace[i] = xx[i] + yy[i];
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_tensortoedgecorner_c(const float* xx, const float* xy,
                                                    const float* yy, float* edgeness,
                                                    float* orientation, float* cornerness,
                                                    int width, int height) {
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        const float* buffers[6] = {xx, xy, yy, edgeness, orientation, cornerness};
        if (!partlyOverlap(buffers, 6, count)) {
            tensorEdgeCornerPixels(xx, xy, yy, edgeness, orientation, cornerness, count);
            return IMGOP_OK;
        }
        const auto tensor = tensorBands(xx, xy, yy, width, height);
        const auto corner = destIter(cornerness, width);
        vigra::tensorToEdgeCorner(tensor.first, tensor.second, tensor.third, Iter(edgeness, width),
                                  BandsAccessor<2>(Bands<2>{edgeness, orientation}), corner.first,
                                  corner.second);
        return IMGOP_OK;
    });
}

// VIGRA clears the destination and adds every tensor into it. Where the
// result cannot be refused it goes straight into the output bands (read
// from a copy of the inputs only when they overlap the outputs); otherwise
// into a temporary, copied out once it is known to be finite.
extern "C" IMGOP_API int imgop_hourglassfilter_c(const float* xx, const float* xy, const float* yy,
                                                 float* out_xx, float* out_xy, float* out_yy,
                                                 int width, int height, float sigma, float rho) {
    if (!hasPixels(width, height) || !validHourglassScales(sigma, rho))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        const float* in[3] = {xx, xy, yy};
        float* out[3] = {out_xx, out_xy, out_yy};
        const double opening = rho == 0.0f ? kClosedHourglassRho : double(rho);
        TensorImage copy;
        auto source = tensorBands(xx, xy, yy, width, height);
        auto filter = [&](auto dest) {
            if (copy.width() > 0)
                vigra::hourGlassFilter(vigra::srcImageRange(copy), dest, double(sigma), opening);
            else
                vigra::hourGlassFilter(source, dest, double(sigma), opening);
        };
        if (outputsOverlapInputs(in, out, count))
            copy = gatheredTensor(xx, xy, yy, width, height);
        if (neverRefused(in, width, height, double(sigma))) {
            filter(vigra::pair<Iter, BandsAccessor<3>>(
                Iter(out_xx, width), BandsAccessor<3>(Bands<3>{out_xx, out_xy, out_yy})));
            return IMGOP_OK;
        }
        TensorImage filtered(width, height);
        filter(vigra::destImage(filtered));
        // A tiny sigma or huge tensors overflow float: refuse rather than
        // hand back inf or NaN computed from finite input.
        if (!allFinite(filtered.begin(), filtered.end()))
            return IMGOP_FAILED;
        scatterBands(filtered, Bands<3>{out_xx, out_xy, out_yy});
        return IMGOP_OK;
    });
}
