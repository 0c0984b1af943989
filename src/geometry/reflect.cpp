// Reflection: imgop_reflectimage_c.
#include <vigra/basicgeometry.hxx>

#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/codes.hpp"
#include "frame/views.hpp"
#include "imgop.h"

using namespace imgop;

extern "C" IMGOP_API int imgop_reflectimage_c(const float* src, float* dest, int width, int height,
                                              int mode) {
    if (!codeInRange(mode, 1, 3))
        return IMGOP_INVALID;
    // VIGRA's loops do not guard negative sizes, and a zero width would divide
    // by the row step; an empty image of width >= 1 is nothing to do.
    if (width <= 0 || height < 0 || !pixelCountFits(width, height))
        return IMGOP_FAILED;
    if (height == 0)
        return IMGOP_OK;
    return guarded(IMGOP_FAILED, [&] {
        vigra::reflectImage(srcRange(src, width, height), destIter(dest, width),
                            static_cast<vigra::Reflect>(mode));
        return IMGOP_OK;
    });
}
