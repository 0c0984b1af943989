// Image file queries and imports.
#include "frame/imagefile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <vigra/impex.hxx>
#include <vigra/rgbvalue.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/preflight.hpp"
#include "frame/tiffstrips.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {

ImageFile::ImageFile(const char* path) {
    // Devices, FIFOs and folders are refused before they are opened (opening
    // a device can act on it); the open file is checked again, since the
    // path may have been replaced in between. O_NONBLOCK: a FIFO put there
    // meanwhile must not block the open.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("not a regular file");
    fd_ = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("cannot open file");
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd_);
        throw std::runtime_error("not a regular file");
    }
    // A constructor that throws runs no destructor: close fd_ here until
    // the decoder is open.
    struct Closer {
        int fd;
        bool armed = true;
        ~Closer() {
            if (armed)
                close(fd);
        }
    } closer{fd_};
    preflight(FileBytes(fd_, std::uint64_t(info.st_size)));
    // The same open file, not the path, which may name another file by now.
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (access(self.c_str(), R_OK) != 0)
        self = path;  // no /proc: the path is all there is
    decoder_ = vigra::getDecoder(self);
    closer.armed = false;
}

ImageFile::~ImageFile() {
    decoder_.reset();
    close(fd_);
}

namespace {

template <class Member>
int query(const char* path, Member member) {
    return guarded(0, [&] {
        ImageFile file(path);
        const int value = int((file.decoder().*member)());
        file.decoder().abort();
        return value;
    });
}

// 3 when the decoder's size differs from the host's, else 0.
int sizeCheck(const vigra::Decoder& decoder, int width, int height) {
    return std::int64_t(decoder.getWidth()) != width || std::int64_t(decoder.getHeight()) != height
               ? IMGOP_SIZE_MISMATCH
               : IMGOP_OK;
}

// Bands that are neither alpha nor other extras: 1 gray, 3 colour.
unsigned colorBands(const vigra::Decoder& decoder) {
    return decoder.getNumBands() - decoder.getNumExtraBands();
}

// Errors that VIGRA's decoder would let pass, found before any pixel is
// decoded: libtiff's strip read errors.
void checkDecodable(ImageFile& file) {
    if (file.decoder().getFileType() == "TIFF")
        checkTiffStrips(file.descriptor());
}

// Calls read(T()) with T the sample type the decoder delivers.
template <class Read>
void withSampleType(const vigra::Decoder& decoder, Read read) {
    switch (vigra::detail::pixel_t_of_string(decoder.getPixelType())) {
    case vigra::UNSIGNED_INT_8:
        return read(vigra::UInt8());
    case vigra::UNSIGNED_INT_16:
        return read(vigra::UInt16());
    case vigra::UNSIGNED_INT_32:
        return read(vigra::UInt32());
    case vigra::SIGNED_INT_16:
        return read(vigra::Int16());
    case vigra::SIGNED_INT_32:
        return read(vigra::Int32());
    case vigra::IEEE_FLOAT_32:
        return read(float());
    case vigra::IEEE_FLOAT_64:
        return read(double());
    default:
        vigra_fail("invalid pixel type");
    }
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int get_width_c(const char* path) {
    return query(path, &vigra::Decoder::getWidth);
}

extern "C" IMGOP_API int get_height_c(const char* path) {
    return query(path, &vigra::Decoder::getHeight);
}

extern "C" IMGOP_API int get_numbands_c(const char* path) {
    return query(path, &vigra::Decoder::getNumBands);
}

// Both imports decode with VIGRA's own scanline readers (those importImage
// uses, so values are the same), driven by the decoder whose size and kind
// were checked: no row beyond the checked height is ever read or written.
extern "C" IMGOP_API int imgop_importgrayimage_c(float* dest, int width, int height,
                                                 const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        ImageFile file(path);
        vigra::Decoder& decoder = file.decoder();
        if (int status = sizeCheck(decoder, width, height))
            return status;
        // Beyond INT_MAX pixels VIGRA's decoders and views are not safe.
        if (!hasPixels(width, height))
            return IMGOP_FAILED;
        if (colorBands(decoder) != 1)
            return IMGOP_INVALID;
        checkDecodable(file);
        const auto target = destIter(dest, width);
        withSampleType(decoder, [&](auto sample) {
            vigra::detail::read_image_band<decltype(sample)>(&decoder, target.first, target.second);
        });
        decoder.close();
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_importrgbimage_c(float* red, float* green, float* blue, int width,
                                                int height, const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        ImageFile file(path);
        vigra::Decoder& decoder = file.decoder();
        if (int status = sizeCheck(decoder, width, height))
            return status;
        if (!hasPixels(width, height))
            return IMGOP_FAILED;
        if (colorBands(decoder) != 3)
            return IMGOP_INVALID;
        vigra_precondition(decoder.getNumBands() == 3,
                           "importImage(): number of bands in file and destination differ.");
        checkDecodable(file);
        using Pixel = vigra::RGBValue<float>;
        vigra::BasicImage<Pixel> image(width, height);
        withSampleType(decoder, [&](auto sample) {
            vigra::detail::read_image_bands<decltype(sample)>(&decoder, image.upperLeft(),
                                                              vigra::RGBAccessor<Pixel>());
        });
        decoder.close();
        scatterBands(image, Bands<3>{red, green, blue});
        return IMGOP_OK;
    });
}
