// Reflection: imgop_reflectimage_c. Row by row: each destination row is a
// source row copied or reversed, which moves the same floats as
// vigra::reflectImage but in memory order.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "frame/limits.hpp"
#include "frame/codes.hpp"
#include "imgop.h"

namespace {

constexpr int kUpsideDown = 1;  // vigra::horizontal
constexpr int kLeftRight = 2;   // vigra::vertical

void reflectRows(const float* src, float* dest, int width, int height, int mode) {
    const std::size_t w = std::size_t(width);
    for (int y = 0; y < height; ++y) {
        const int from = (mode & kUpsideDown) ? height - 1 - y : y;
        const float* row = src + std::size_t(from) * w;
        float* out = dest + std::size_t(y) * w;
        if (mode & kLeftRight)
            std::reverse_copy(row, row + w, out);
        else
            std::memcpy(out, row, w * sizeof(float));
    }
}

}  // namespace

extern "C" IMGOP_API int imgop_reflectimage_c(const float* src, float* dest, int width, int height,
                                              int mode) {
    if (!imgop::codeInRange(mode, 1, 3))
        return IMGOP_INVALID;
    // A zero or negative width is refused as VIGRA's views would be, and so is
    // a pixel count past what the library indexes; an empty image of width
    // >= 1 is nothing to do.
    if (width <= 0 || height < 0 || !imgop::pixelCountFits(width, height))
        return IMGOP_FAILED;
    reflectRows(src, dest, width, height, mode);
    return IMGOP_OK;
}
