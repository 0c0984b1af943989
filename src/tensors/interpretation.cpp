// Tensor interpretation: eigen-representation, trace, edge/corner split and
// hourglass filtering of a tensor band triple xx, xy, yy.
#include <cmath>

#include <vigra/stdimage.hxx>
#include <vigra/orientedtensorfilters.hxx>
#include <vigra/tensorutilities.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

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
        const auto tensor = tensorBands(xx, xy, yy, width, height);
        const auto corner = destIter(cornerness, width);
        vigra::tensorToEdgeCorner(tensor.first, tensor.second, tensor.third, Iter(edgeness, width),
                                  BandsAccessor<2>(Bands<2>{edgeness, orientation}), corner.first,
                                  corner.second);
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_hourglassfilter_c(const float* xx, const float* xy, const float* yy,
                                                 float* out_xx, float* out_xy, float* out_yy,
                                                 int width, int height, float sigma, float rho) {
    if (!hasPixels(width, height) || !validHourglassScales(sigma, rho))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const TensorImage tensor = gatheredTensor(xx, xy, yy, width, height);
        TensorImage filtered(width, height);
        const double opening = rho == 0.0f ? kClosedHourglassRho : double(rho);
        vigra::hourGlassFilter(vigra::srcImageRange(tensor), vigra::destImage(filtered),
                               double(sigma), opening);
        // A tiny sigma or huge tensors overflow float: refuse rather than
        // hand back inf or NaN computed from finite input.
        if (overflowedFrom(tensor.begin(), tensor.end(), filtered.begin(), filtered.end()))
            return IMGOP_FAILED;
        scatterBands(filtered, Bands<3>{out_xx, out_xy, out_yy});
        return IMGOP_OK;
    });
}
