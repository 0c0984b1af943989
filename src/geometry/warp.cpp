// Rotation and affine warping: imgop_rotateimage_c, imgop_affinewarpimage_c.
// Order 0 is VIGRA's own warp; orders 1 to 4 compute VIGRA's warp loops over
// VIGRA's spline values row by row, without the view's per-point overhead.
#include <cmath>
#include <cstring>
#include <vector>

#include <vigra/affinegeometry.hxx>
#include <vigra/multi_array.hxx>
#include <vigra/splineimageview.hxx>

#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "passes/scratch.hpp"
#include "passes/simd_level.hpp"
#include "frame/views.hpp"
#include "geometry/orders.hpp"
#include "geometry/resample_passes.hpp"
#include "geometry/warp_rows.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// Smallest side VIGRA's spline view of each order handles: below it the view
// reads outside its image, or throws after some pixels were written.
constexpr int kSplineMinimumSide[5] = {1, 2, 4, 4, 6};

// Also keeps negative sizes away from the view (orders 2 to 4 would take
// them as unsigned and try to allocate gigabytes).
bool splineFits(int width, int height, int order) {
    const int minimum = kSplineMinimumSide[order];
    return width >= minimum && height >= minimum && hasPixels(width, height);
}

// VIGRA's spline view of order 0 over src. It holds its own copy of the
// pixels, so dest may be src.
vigra::SplineImageView<0, float> nearestView(const float* src, int width, int height) {
    return vigra::SplineImageView<0, float>(
        vigra::srcImageRange(constImageView(src, width, height)));
}

// The coefficients vigra::SplineImageView<ORDER> would hold for src: the
// pixels for order 1, the prefiltered image (the view's own prefilter,
// computed by the vectorised passes) for orders 2 to 4. A copy, so dest may
// be src.
template <int ORDER>
Scratch<float> coefficientsOf(const float* src, int width, int height) {
    const std::size_t n = std::size_t(width) * std::size_t(height);
    Scratch<float> coefficients = scratchArray<float>(n);
    if constexpr (ORDER == 1) {
        std::memcpy(coefficients.get(), src, n * sizeof(float));
    } else {
        const vigra::ArrayVector<double>& poles =
            vigra::BSpline<ORDER, double>().prefilterCoefficients();
        splinePrefilter(processorSimdLevel(), std::vector<double>(poles.begin(), poles.end()), src,
                        width, height, coefficients.get());
    }
    return coefficients;
}

// VIGRA's exact sine and cosine of angle / 180 half-turns convert
// floor(|angle / 180| + 0.5) to int, which is defined only below 2^31.
bool vigraTakesAngle(double angle) { return std::fabs(angle / 180.0) + 0.5 < 2147483648.0; }

// The angle handed to VIGRA: unchanged wherever VIGRA computes it itself (so
// its results stay bit for bit), else reduced exactly to one turn (fmod is
// exact), which is the same rotation.
double vigraAngle(double angle) { return vigraTakesAngle(angle) ? angle : std::fmod(angle, 360.0); }

// The checks both warps make first: the order code, then the sides.
int splineRefusal(int width, int height, int spline_order) {
    if (!isOrderCode(spline_order))
        return IMGOP_INVALID;
    if (!splineFits(width, height, spline_order))
        return IMGOP_FAILED;
    return IMGOP_OK;
}

// The VIGRA work behind the barrier, with the order as a template argument.
template <class Warp>
int splineWarp(int spline_order, Warp&& warp) {
    return guarded(IMGOP_FAILED, [&] { return withOrder(spline_order, warp); });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_rotateimage_c(const float* src, float* dest, int width, int height,
                                             float angle, int spline_order) {
    if (const int refused = splineRefusal(width, height, spline_order))
        return refused;
    // A NaN or infinite angle is no rotation.
    if (!std::isfinite(angle))
        return IMGOP_FAILED;
    return splineWarp(spline_order, [&](auto order) {
        constexpr int kOrder = decltype(order)::value;
        if constexpr (kOrder == 0) {
            const auto spline = nearestView(src, width, height);
            const vigra::TinyVector<double, 2> centre((width - 1.0) * 0.5, (height - 1.0) * 0.5);
            vigra::rotateImage(spline, destIter(dest, width), vigraAngle(double(angle)), centre);
        } else {
            const Scratch<float> coefficients = coefficientsOf<kOrder>(src, width, height);
            rotateWithSpline(processorSimdLevel(), kOrder, coefficients.get(), width, height, dest,
                             vigraAngle(double(angle)));
        }
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_affinewarpimage_c(const float* src, float* dest,
                                                 const double* matrix, int width, int height,
                                                 int spline_order) {
    // Column by column: element (row r, column c) is matrix[r + 3c].
    const vigra::MultiArrayView<2, double, vigra::UnstridedArrayTag> affine(
        vigra::Shape2(3, 3), const_cast<double*>(matrix));
    if (const int refused = splineRefusal(width, height, spline_order))
        return refused;
    return splineWarp(spline_order, [&](auto order) {
        constexpr int kOrder = decltype(order)::value;
        if constexpr (kOrder == 0) {
            const auto spline = nearestView(src, width, height);
            vigra::affineWarpImage(spline, destRange(dest, width, height), affine);
        } else {
            vigra_precondition(affine(2, 0) == 0.0 && affine(2, 1) == 0.0 && affine(2, 2) == 1.0,
                               "affine warp: not an affine transformation");
            const Scratch<float> coefficients = coefficientsOf<kOrder>(src, width, height);
            warpWithSpline(processorSimdLevel(), kOrder, coefficients.get(), width, height, dest,
                           matrix);
        }
        return IMGOP_OK;
    });
}
