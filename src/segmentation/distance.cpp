// Distance transform: distance of every background pixel to the nearest
// non-background pixel, in the L-infinity, L1 or L2 norm.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include <vigra/distancetransform.hxx>

#include "frame/barrier.hpp"
#include "frame/codes.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

template <class Norm>
void distances(const float* src, float* dest, int width, int height, float background) {
    const auto source = srcRange(src, width, height);
    const auto target = destIter(dest, width);
    vigra::internalDistanceTransform(source.first, source.second, source.third, target.first,
                                     target.second, background, Norm());
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_distancetransform_c(const float* src, float* dest, int width,
                                                   int height, float background, int norm) {
    if (!codeInRange(norm, 0, 2))
        return IMGOP_INVALID;
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        // No non-background pixel: nothing to be near, so every distance is
        // infinite (VIGRA alone writes finite values derived from the size).
        if (std::all_of(src, src + count, [&](float v) { return v == background; })) {
            std::fill(dest, dest + count, INFINITY);
            return IMGOP_OK;
        }
        switch (norm) {
        case 1:
            distances<vigra::InternalDistanceTransformL1NormFunctor>(src, dest, width, height,
                                                                     background);
            break;
        case 2:
            distances<vigra::InternalDistanceTransformL2NormFunctor>(src, dest, width, height,
                                                                     background);
            break;
        default:
            distances<vigra::InternalDistanceTransformLInifinityNormFunctor>(src, dest, width,
                                                                             height, background);
            break;
        }
        return IMGOP_OK;
    });
}
