// The sample buffer shared by the direct PNG, JPEG and TIFF decoders.
#include "files/decoders/whole_image_decoder.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace imgop {

void WholeImageDecoder::init(const std::string&) {
    throw std::logic_error("opened from a descriptor, not a name");
}

void WholeImageDecoder::setLayout(const Layout& layout) {
    fileType_ = layout.fileType;
    pixelType_ = layout.pixelType;
    width_ = layout.width;
    height_ = layout.height;
    bands_ = layout.bands;
    extraBands_ = layout.extraBands;
    sampleBytes_ = layout.sampleBytes;
}

std::size_t WholeImageDecoder::rowBytes() const {
    return std::size_t(width_) * bands_ * sampleBytes_;
}

void WholeImageDecoder::Free::operator()(unsigned char* p) const { std::free(p); }

namespace {

// Uninitialised (the decoder writes every byte), and in 2 MiB pages where
// the kernel offers them: a fresh 72 MB image otherwise costs 18000 page
// faults, near a tenth of its decoding time.
unsigned char* allocateSamples(std::size_t n) {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    void* p = nullptr;
    if (n >= kHugePage) {
        p = std::aligned_alloc(kHugePage, (n + kHugePage - 1) / kHugePage * kHugePage);
        if (p != nullptr)
            madvise(p, n, MADV_HUGEPAGE);
    } else {
        p = std::malloc(n == 0 ? 1 : n);
    }
    if (p == nullptr)
        throw std::bad_alloc();
    return static_cast<unsigned char*>(p);
}

}  // namespace

unsigned char* WholeImageDecoder::rowData(std::size_t y) {
    if (samples_ == nullptr)
        samples_.reset(allocateSamples(rowBytes() * height_));
    return samples_.get() + y * rowBytes();
}

const void* WholeImageDecoder::currentScanlineOfBand(unsigned band) const {
    if (row_ >= height_ || samples_ == nullptr)
        throw std::logic_error("scanline outside the decoded image");
    return samples_.get() + row_ * rowBytes() + std::size_t(band) * sampleBytes_;
}

Stream openStream(int fd) {
    const int copy = dup(fd);
    std::FILE* stream = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (stream == nullptr) {
        if (copy >= 0)
            close(copy);
        throw std::runtime_error("cannot read the file");
    }
    Stream owned(stream);
    // The duplicate shares fd's offset, which the header checks left anywhere.
    if (std::fseek(stream, 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot read the file");
    return owned;
}

}  // namespace imgop
