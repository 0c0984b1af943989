// Image file queries and imports.
#include "files/imagefile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <vigra/basicimage.hxx>
#include <vigra/impex.hxx>
#include <vigra/rgbvalue.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "files/preflight.hpp"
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
    const ImageFormat format = preflight(FileBytes(fd_, std::uint64_t(info.st_size)));
    std::unique_ptr<WholeImageDecoder> whole = format == ImageFormat::Png    ? openPng(fd_)
                                               : format == ImageFormat::Jpeg ? openJpeg(fd_)
                                               : format == ImageFormat::Tiff ? openTiff(fd_)
                                                                             : nullptr;
    if (whole != nullptr) {
        whole_ = whole.get();
        decoder_ = std::move(whole);
    } else {
        // The same open file, not the path, which may name another file by now.
        std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (access(self.c_str(), R_OK) != 0)
            self = path;  // no /proc: the path is all there is
        decoder_ = vigra::getDecoder(self);
    }
    closer.armed = false;
}

bool ImageFile::decodeAhead() {
    if (whole_ != nullptr)
        whole_->decode();
    return whole_ != nullptr;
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

// 3 when the decoder's size differs from the host's; 1 when the image has
// more pixels than the library handles; 2 when its bands that
// are neither alpha nor other extras are not `colorBands` (1 gray, 3
// colour); else 0.
int kindCheck(const vigra::Decoder& decoder, int width, int height, unsigned colorBands) {
    if (std::int64_t(decoder.getWidth()) != width || std::int64_t(decoder.getHeight()) != height)
        return IMGOP_SIZE_MISMATCH;
    // Beyond INT_MAX pixels VIGRA's decoders and views are not safe.
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return decoder.getNumBands() - decoder.getNumExtraBands() != colorBands ? IMGOP_INVALID
                                                                            : IMGOP_OK;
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

// Reads the file's one band, or all its bands, through VIGRA's readers.
template <class Iterator, class Accessor>
void readBand(vigra::Decoder& decoder, Iterator target, Accessor accessor) {
    withSampleType(decoder, [&](auto sample) {
        vigra::detail::read_image_band<decltype(sample)>(&decoder, target, accessor);
    });
    decoder.close();
}

template <class Iterator, class Accessor>
void readBands(vigra::Decoder& decoder, Iterator target, Accessor accessor) {
    withSampleType(decoder, [&](auto sample) {
        vigra::detail::read_image_bands<decltype(sample)>(&decoder, target, accessor);
    });
    decoder.close();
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

// Both imports convert with VIGRA's own scanline readers (those importImage
// uses, so values are the same), driven by the decoder whose size and kind
// were checked: no row beyond the checked height is ever read. A decoding
// error leaves the host's buffers untouched: a file decoded ahead is read
// into them directly, others into an image of their own that is copied
// when the whole file was read.
extern "C" IMGOP_API int imgop_importgrayimage_c(float* dest, int width, int height,
                                                 const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        ImageFile file(path);
        vigra::Decoder& decoder = file.decoder();
        if (int status = kindCheck(decoder, width, height, 1))
            return status;
        if (file.decodeAhead()) {
            const auto target = destIter(dest, width);
            readBand(decoder, target.first, target.second);
        } else {
            vigra::BasicImage<float> image(width, height);
            readBand(decoder, image.upperLeft(), image.accessor());
            std::copy(image.begin(), image.end(), dest);
        }
        return IMGOP_OK;
    });
}

extern "C" IMGOP_API int imgop_importrgbimage_c(float* red, float* green, float* blue, int width,
                                                int height, const char* path) {
    return guarded(IMGOP_FAILED, [&] {
        ImageFile file(path);
        vigra::Decoder& decoder = file.decoder();
        if (int status = kindCheck(decoder, width, height, 3))
            return status;
        vigra_precondition(decoder.getNumBands() == 3,
                           "importImage(): number of bands in file and destination differ.");
        if (file.decodeAhead()) {
            readBands(decoder, Iter(red, width), BandsAccessor<3>(Bands<3>{red, green, blue}));
        } else {
            using Pixel = vigra::RGBValue<float>;
            vigra::BasicImage<Pixel> image(width, height);
            readBands(decoder, image.upperLeft(), vigra::RGBAccessor<Pixel>());
            scatterBands(image, Bands<3>{red, green, blue});
        }
        return IMGOP_OK;
    });
}
