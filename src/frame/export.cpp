// Image export.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include <vigra/impex.hxx>
#include <vigra/rgbvalue.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// TIFF and VIFF store float samples; every other format is written as 8 bits
// through a cast that is undefined for NaN and infinity.
bool storesFloats(const char* path) {
    // Only the text after the last dot counts: "scan.v2.TIF" gives "tif". A path without a dot is
    // treated as an 8-bit format, so its samples are scanned.
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr)
        return false;
    std::string ext(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values
    // other than EOF.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "tif" || ext == "tiff" || ext == "xv";
}

bool allFinite(const float* data, int width, int height) {
    // Both sides are widened before multiplying, so a large image cannot overflow int.
    const std::size_t count = std::size_t(width) * std::size_t(height);
    return std::all_of(data, data + count, [](float v) { return std::isfinite(v); });
}

// Whether the bands may be handed to the encoder of `path`.
template <std::size_t N>
bool exportable(const ConstBands<N>& bands, int width, int height, const char* path) {
    // The size test comes first because allFinite converts the sides to std::size_t, where -1
    // would become a huge count.
    if (!hasPixels(width, height))
        return false;
    // NaN and infinity are allowed through for these formats, and the scan over the samples is
    // skipped.
    if (storesFloats(path))
        return true;
    // One NaN or infinite sample in any band refuses the whole image.
    return std::all_of(bands.begin(), bands.end(),
                       [&](const float* band) { return allFinite(band, width, height); });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_exportgrayimage_c(const float* src, int width, int height,
                                                 const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        // Runs inside the barrier because storesFloats builds a std::string, whose allocation can
        // throw, and ahead of the export so that a refused image never reaches the encoder.
        if (!exportable(ConstBands<1>{src}, width, height, path))
            return IMGOP_FAILED;
        vigra::ImageExportInfo info(path);
        vigra::exportImage(srcRange(src, width, height), info);
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_exportrgbimage_c(const float* red, const float* green,
                                                const float* blue, int width, int height,
                                                const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        const ConstBands<3> bands{red, green, blue};
        if (!exportable(bands, width, height, path))
            return IMGOP_FAILED;
        vigra::ImageExportInfo info(path);
        using Pixel = vigra::RGBValue<float>;
        // Element i of red, green and blue becomes components 0, 1 and 2 of pixel i, since
        // exportImage takes one image of vector pixels. The three bands set every component, so
        // the temporary is not zero-filled first.
        const vigra::BasicImage<Pixel> image = gathered<Pixel>(bands, width, height);
        vigra::exportImage(vigra::srcImageRange(image, vigra::RGBAccessor<Pixel>()), info);
        return IMGOP_OK;
    });
}
