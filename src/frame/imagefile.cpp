// Image file queries and imports.
#include "frame/imagefile.hpp"

#include <sys/stat.h>

#include <stdexcept>

#include <vigra/impex.hxx>
#include <vigra/rgbvalue.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {

bool isRegularFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

vigra::ImageImportInfo openImportInfo(const char* path) {
    if (!isRegularFile(path))
        throw std::runtime_error("not a regular file");
    return vigra::ImageImportInfo(path);
}

namespace {

template <class Member>
int query(const char* path, Member member) {
    return guarded(0, [&] { return (openImportInfo(path).*member)(); });
}

// 3 when the file's size differs from the host's, else 0.
int sizeCheck(const vigra::ImageImportInfo& info, int width, int height) {
    return info.width() != width || info.height() != height ? IMGOP_SIZE_MISMATCH : IMGOP_OK;
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int get_width_c(const char* path) {
    return query(path, &vigra::ImageImportInfo::width);
}

extern "C" IMGOP_API int get_height_c(const char* path) {
    return query(path, &vigra::ImageImportInfo::height);
}

extern "C" IMGOP_API int get_numbands_c(const char* path) {
    return query(path, &vigra::ImageImportInfo::numBands);
}

extern "C" IMGOP_API int imgop_importgrayimage_c(float* dest, int width, int height,
                                                 const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        const vigra::ImageImportInfo info = openImportInfo(path);
        if (int status = sizeCheck(info, width, height))
            return status;
        if (!info.isGrayscale())
            return IMGOP_INVALID;
        vigra::importImage(info, destIter(dest, width));
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_importrgbimage_c(float* red, float* green, float* blue,
                                                int width, int height, const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        const vigra::ImageImportInfo info = openImportInfo(path);
        if (int status = sizeCheck(info, width, height))
            return status;
        if (!info.isColor())
            return IMGOP_INVALID;
        using Pixel = vigra::RGBValue<float>;
        vigra::BasicImage<Pixel> image(info.width(), info.height());
        vigra::importImage(info, vigra::destImage(image, vigra::RGBAccessor<Pixel>()));
        scatterBands(image, Bands<3>{red, green, blue});
        return IMGOP_OK;
    });
}
