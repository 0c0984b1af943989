// Resizing: imgop_resizeimage_c.
#include <algorithm>
#include <climits>
#include <numeric>

#include <vigra/resizeimage.hxx>

#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "passes/simd_level.hpp"
#include "geometry/orders.hpp"
#include "geometry/resample_passes.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// VIGRA resamples only sides of at least 2 pixels, and a side below 1 must
// not reach a view at all.
bool resizable(int width, int height) {
    return width > 1 && height > 1 && hasPixels(width, height);
}

// The exact doubling (target side 2n - 1) takes VIGRA's expand-by-two path,
// which reads outside a source side n shorter than the spline's support.
bool unsafeDoubling(int from, int to, int order) {
    return (long long)to == 2LL * from - 1 && from < order + 1;
}

// VIGRA's spline resize maps each target index i to a source position as
// i * (from - 1) / g in int, g = gcd(from - 1, to - 1). When that product
// passes INT_MAX it wraps, and a resize such as 65537 -> 65536 columns
// returns success with a wrong picture; such axes are refused.
bool splineIndexFits(int from, int to) {
    const long long g = std::gcd(from - 1, to - 1);
    return (long long)(to - 1) * ((from - 1) / g) <= INT_MAX;
}

bool splineResizable(int width, int height, int dest_width, int dest_height, int order) {
    return !unsafeDoubling(width, dest_width, order) &&
           !unsafeDoubling(height, dest_height, order) && splineIndexFits(width, dest_width) &&
           splineIndexFits(height, dest_height);
}

// VIGRA's resize of method METHOD (no interpolation, linear, or the B-spline
// of order 2 to 4), bit for bit, at the processor's vector level.
template <int METHOD>
void resized(const float* src, int width, int height, float* dest, int dest_width,
             int dest_height) {
    if constexpr (METHOD == 0) {
        resizeNearest(src, width, dest, dest_width, dest_height,
                      nearestPositions(width, dest_width), nearestPositions(height, dest_height));
    } else if constexpr (METHOD == 1) {
        resizeSeparable(processorSimdLevel(), linearPlan(height, dest_height),
                        linearPlan(width, dest_width), src, width, height, dest, dest_width,
                        dest_height);
    } else {
        const vigra::BSpline<METHOD, float> spline;
        resizeSeparable(processorSimdLevel(), splinePlan(spline, height, dest_height),
                        splinePlan(spline, width, dest_width), src, width, height, dest, dest_width,
                        dest_height);
    }
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_resizeimage_c(const float* src, float* dest, int width, int height,
                                             int dest_width, int dest_height, int method) {
    if (!isOrderCode(method))
        return IMGOP_INVALID;
    if (!resizable(width, height) || !resizable(dest_width, dest_height))
        return IMGOP_FAILED;
    if (method >= 2 && !splineResizable(width, height, dest_width, dest_height, method))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        return withOrder(method, [&](auto order) {
            resized<decltype(order)::value>(src, width, height, dest, dest_width, dest_height);
            return IMGOP_OK;
        });
    });
}
