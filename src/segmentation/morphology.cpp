// Grayscale erosion and dilation with a disc (segmentation/disc_filter).
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"
#include "segmentation/disc_filter.hpp"

namespace imgop {
namespace {

int discFilteredOrFailed(const float* src, float* dest, int width, int height, int radius,
                         DiscRank rank) {
    // A radius of -1 would leave the chord table empty and its first write out of bounds. Radius 0
    // is valid: each pixel is only clamped and rounded, so 3.5 gives 4.
    if (!hasPixels(width, height) || radius < 0)
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        // No level is passed, so the default, processorSimdLevel(), picks the row loops.
        discFiltered(src, dest, width, height, radius, rank);
        return IMGOP_OK;
    });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_discerosion_c(const float* src, float* dest, int width, int height,
                                             int radius) {
    return discFilteredOrFailed(src, dest, width, height, radius, DiscRank::minimum);
}

extern "C" IMGOP_API int imgop_discdilation_c(const float* src, float* dest, int width, int height,
                                              int radius) {
    // Unlike erosion, this runs VIGRA's own dilation once disc and image both exceed 2^24 pixels.
    return discFilteredOrFailed(src, dest, width, height, radius, DiscRank::maximum);
}
