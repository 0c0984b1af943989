// Image export. Every file is written whole to a temporary and put in place
// only when the whole write succeeded (files/encoders/replacement.hpp). TIFF,
// JPEG and HDR are encoded by the library itself, driven by VIGRA's own
// scanline writers so that the mapping of samples and the bytes are those
// of vigra::exportImage; the other formats are written by VIGRA's encoders
// and checked to be complete afterwards.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include <vigra/impex.hxx>
#include <vigra/rgbvalue.hxx>

#include "files/encoders/encoders.hpp"
#include "files/encoders/replacement.hpp"
#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/finite.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// VIGRA's rule: the text after the last dot (the whole path without one),
// in any case.
bool exportFormatOf(const char* path, ImageFormat* format, const char** extension) {
    const char* dot = std::strrchr(path, '.');
    const char* ext = dot == nullptr ? path : dot + 1;
    static const struct {
        const char* extension;
        ImageFormat format;
    } kFormats[] = {
        {"bmp", ImageFormat::Bmp},  {"exr", ImageFormat::Exr},   {"gif", ImageFormat::Gif},
        {"hdr", ImageFormat::Hdr},  {"jpeg", ImageFormat::Jpeg}, {"jpg", ImageFormat::Jpeg},
        {"pbm", ImageFormat::Pnm},  {"pgm", ImageFormat::Pnm},   {"png", ImageFormat::Png},
        {"pnm", ImageFormat::Pnm},  {"ppm", ImageFormat::Pnm},   {"ras", ImageFormat::Sun},
        {"tif", ImageFormat::Tiff}, {"tiff", ImageFormat::Tiff}, {"xv", ImageFormat::Viff},
    };
    for (const auto& known : kFormats)
        if (strcasecmp(ext, known.extension) == 0) {
            *format = known.format;
            *extension = ext;
            return true;
        }
    return false;
}

// TIFF and VIFF store float samples; every other format is written as 8 bits
// through a cast that is undefined for NaN and infinity.
bool storesFloats(ImageFormat format) {
    return format == ImageFormat::Tiff || format == ImageFormat::Viff;
}

// Whether the bands may be handed to the encoder of `format`. (No
// allocation: the check runs before the barrier.)
template <std::size_t N>
bool exportable(const ConstBands<N>& bands, int width, int height, ImageFormat format) {
    if (!hasPixels(width, height))
        return false;
    if (storesFloats(format))
        return true;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    return std::all_of(bands.begin(), bands.end(),
                       [&](const float* band) { return allFinite(band, band + count); });
}

// VIGRA maps a constant image v onto (v, v + 1), which gives all 0; for
// |v| >= 2^53 that range is empty and the mapping divides by zero (NaN
// cast to 8 bits). Such an image gets an explicit range of the same
// effect: v and the next larger double.
template <std::size_t N>
vigra::ImageExportInfo exportInfo(const char* path, const ConstBands<N>& bands, int width,
                                  int height, ImageFormat format) {
    vigra::ImageExportInfo info(path);
    if (storesFloats(format) || format == ImageFormat::Hdr || format == ImageFormat::Exr)
        return info;
    // Only a value of magnitude 2^53 or more makes VIGRA's widened range (v, v + 1)
    // collapse; the whole image is scanned for constancy only then.
    const double first = bands[0][0];
    if (first + 1.0 != first)
        return info;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const bool constant = std::all_of(bands.begin(), bands.end(), [&](const float* band) {
        return std::all_of(band, band + count, [&](float v) { return v == first; });
    });
    if (constant)
        info.setForcedRangeMapping(first, std::nextafter(first, HUGE_VAL), 0.0, 255.0);
    return info;
}

// vigra::exportImage with `encoder` in place of VIGRA's: the same pixel
// type negotiation for float data, value range and scanline writers.
template <class Iterator, class Accessor>
void encodeImage(vigra::Encoder& encoder, Iterator upperLeft, Iterator lowerRight,
                 Accessor accessor, const vigra::ImageExportInfo& info) {
    namespace vd = vigra::detail;
    using Scalar = typename vigra::NumericTraits<typename Accessor::value_type>::isScalar;
    constexpr bool scalar = Scalar::asBool;
    std::string pixelType(info.getPixelType());
    const bool downcast = vigra::negotiatePixelType(encoder.getFileType(), "FLOAT", pixelType);
    encoder.setPixelType(pixelType);
    const vd::range_t source = vd::find_source_value_range(info, upperLeft, lowerRight, accessor);
    const vd::range_t target =
        vd::find_destination_value_range(info, vd::pixel_t_of_string(pixelType));
    const bool rescaled = (downcast || info.hasForcedRangeMapping()) && source != target;
    auto write = [&](auto sample, const auto& scaler) {
        using T = decltype(sample);
        if constexpr (scalar)
            vd::write_image_band<T>(&encoder, upperLeft, lowerRight, accessor, scaler);
        else
            vd::write_image_bands<T>(&encoder, upperLeft, lowerRight, accessor, scaler);
    };
    if (pixelType == "UINT8" && rescaled)
        write(vigra::UInt8(), vd::linear_transform(source, target));
    else if (pixelType == "UINT8")
        write(vigra::UInt8(), vd::identity());
    else if (pixelType == "FLOAT" && !rescaled)
        write(float(), vd::identity());
    else
        throw std::runtime_error("pixel type not written here");
    encoder.close();
}

std::unique_ptr<vigra::Encoder> ownEncoder(ImageFormat format, int fd) {
    switch (format) {
    case ImageFormat::Tiff:
        return tiffEncoder(fd);
    case ImageFormat::Jpeg:
        return jpegEncoder(fd);
    case ImageFormat::Hdr:
        return hdrEncoder(fd);
    default:
        return nullptr;
    }
}

// Writes the image to `path` through a replacement file. VIGRA's encoders
// open the temporary by its name, which ends in the target's extension.
template <class Iterator, class Accessor>
void writeImage(const char* path, ImageFormat format, const char* extension, Iterator upperLeft,
                Iterator lowerRight, Accessor accessor, const vigra::ImageExportInfo& info) {
    ReplacementFile file(path, std::string(".") + extension);
    if (std::unique_ptr<vigra::Encoder> own = ownEncoder(format, file.fd())) {
        encodeImage(*own, upperLeft, lowerRight, accessor, info);
    } else {
        vigra::ImageExportInfo temporary(file.path().c_str());
        if (info.hasForcedRangeMapping())
            temporary.setForcedRangeMapping(info.getFromMin(), info.getFromMax(), 0.0, 255.0);
        try {
            vigra::exportImage(upperLeft, lowerRight, accessor, temporary);
        } catch (const std::exception&) {
            throw;
        } catch (...) {  // never past the entry point, whatever an encoder throws
            throw std::runtime_error("encoder failed");
        }
        const vigra::Diff2D size = lowerRight - upperLeft;
        using Scalar = typename vigra::NumericTraits<typename Accessor::value_type>::isScalar;
        requireComplete(format, file.fd(), unsigned(size.x), unsigned(size.y),
                        Scalar::asBool ? 1 : 3);
    }
    file.commit();
}

// Checks the path's format and the bands, then has write(format, extension,
// info) write the file; any exception becomes IMGOP_FAILED.
template <std::size_t N, class Write>
int exportBands(const ConstBands<N>& bands, int width, int height, const char* path,
                const Write& write) {
    ImageFormat format;
    const char* extension = nullptr;
    if (!exportFormatOf(path, &format, &extension) || !exportable(bands, width, height, format))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        write(format, extension, exportInfo(path, bands, width, height, format));
        return IMGOP_OK;
    });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_exportgrayimage_c(const float* src, int width, int height,
                                                 const char* path) {
    const ConstBands<1> bands{src};
    return exportBands(
        bands, width, height, path,
        [&](ImageFormat format, const char* extension, const vigra::ImageExportInfo& info) {
            const auto range = srcRange(src, width, height);
            writeImage(path, format, extension, range.first, range.second, range.third, info);
        });
}

extern "C" IMGOP_API int imgop_exportrgbimage_c(const float* red, const float* green,
                                                const float* blue, int width, int height,
                                                const char* path) {
    const ConstBands<3> bands{red, green, blue};
    return exportBands(
        bands, width, height, path,
        [&](ImageFormat format, const char* extension, const vigra::ImageExportInfo& info) {
            using Pixel = vigra::RGBValue<float>;
            const vigra::BasicImage<Pixel> image = gathered<Pixel>(bands, width, height);
            writeImage(path, format, extension, image.upperLeft(), image.lowerRight(),
                       vigra::RGBAccessor<Pixel>(), info);
        });
}
