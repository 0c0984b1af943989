// Grayscale erosion and dilation with a disc, on 8-bit copies of the image.
#include <algorithm>

#include <vigra/flatmorphology.hxx>
#include <vigra/stdimage.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"

namespace imgop {
namespace {

using ByteImage = vigra::BasicImage<unsigned char>;

// Float to byte: below 0 and NaN give 0, above 255 gives 255, everything
// else is rounded half up.
struct ToByte {
    unsigned char operator()(float value) const {
        const double v = value;
        if (!(v >= 0.0))
            return 0;
        if (v > 255.0)
            return 255;
        return static_cast<unsigned char>(v + 0.5);
    }
};

struct ToFloat {
    float operator()(unsigned char b) const { return float(b); }
};

// A disc of radius width + height already covers the whole image from every
// pixel; a larger one gives the same result but costs tables of its size.
int clampedRadius(int radius, int width, int height) {
    return int(std::min<long long>(radius, (long long)width + height));
}

template <class Filter>
int discFiltered(const float* src, float* dest, int width, int height, int radius, Filter filter) {
    if (!hasPixels(width, height) || radius < 0)
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const ByteImage input =
            gathered<unsigned char>(ConstBands<1>{src}, width, height, ToByte());
        ByteImage output(width, height);
        filter(vigra::srcImageRange(input), vigra::destImage(output),
               clampedRadius(radius, width, height));
        scatterBands(output, Bands<1>{dest}, ToFloat());
        return IMGOP_OK;
    });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_discerosion_c(const float* src, float* dest, int width, int height,
                                             int radius) {
    return discFiltered(src, dest, width, height, radius,
                        [](auto in, auto out, int r) { vigra::discErosion(in, out, r); });
}

extern "C" IMGOP_API int imgop_discdilation_c(const float* src, float* dest, int width, int height,
                                              int radius) {
    return discFiltered(src, dest, width, height, radius,
                        [](auto in, auto out, int r) { vigra::discDilation(in, out, r); });
}
