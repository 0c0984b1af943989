// Image export.
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <vigra/codec.hxx>
#include <vigra/impex.hxx>
#include <vigra/rgbvalue.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// TIFF and VIFF store float samples; every other format is written as 8 bits
// through a cast that is undefined for NaN and infinity. (No allocation: the
// check runs before the barrier.)
bool storesFloats(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr)
        return false;
    const char* ext = dot + 1;
    return strcasecmp(ext, "tif") == 0 || strcasecmp(ext, "tiff") == 0 ||
           strcasecmp(ext, "xv") == 0;
}

// Whether the bands may be handed to the encoder of `path`.
template <std::size_t N>
bool exportable(const ConstBands<N>& bands, int width, int height, const char* path) {
    if (!hasPixels(width, height))
        return false;
    if (storesFloats(path))
        return true;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    return std::all_of(bands.begin(), bands.end(),
                       [&](const float* band) { return allFinite(band, band + count); });
}

// Runs `write` behind the barrier. VIGRA's TIFF encoder reports a failed
// write (a full disk, a file size limit) by throwing
// Encoder::TIFFCompressionException, which is no std::exception, once for the
// compressed and once for its uncompressed retry.
template <class Write>
int exported(Write write) {
    return guarded(IMGOP_FAILED, [&] {
        try {
            write();
        } catch (const vigra::Encoder::TIFFCompressionException&) {
            return IMGOP_FAILED;
        }
        return IMGOP_OK;
    });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_exportgrayimage_c(const float* src, int width, int height,
                                                 const char* path) {
    if (!exportable(ConstBands<1>{src}, width, height, path))
        return IMGOP_FAILED;
    return exported([&] {
        vigra::ImageExportInfo info(path);
        vigra::exportImage(srcRange(src, width, height), info);
    });
}

extern "C" IMGOP_API int imgop_exportrgbimage_c(const float* red, const float* green,
                                                const float* blue, int width, int height,
                                                const char* path) {
    const ConstBands<3> bands{red, green, blue};
    if (!exportable(bands, width, height, path))
        return IMGOP_FAILED;
    return exported([&] {
        vigra::ImageExportInfo info(path);
        using Pixel = vigra::RGBValue<float>;
        const vigra::BasicImage<Pixel> image = gathered<Pixel>(bands, width, height);
        vigra::exportImage(vigra::srcImageRange(image, vigra::RGBAccessor<Pixel>()), info);
    });
}
