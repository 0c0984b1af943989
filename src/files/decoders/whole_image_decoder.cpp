// The sample buffer shared by the direct PNG, JPEG and TIFF decoders.
#include "files/decoders/whole_image_decoder.hpp"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "passes/scratch.hpp"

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

unsigned char* WholeImageDecoder::rowData(std::size_t y) {
    // Uninitialised (the decoder writes every byte), and in huge pages when
    // the block is a fresh mapping: a 72 MB image otherwise costs 18000 page
    // faults, near a tenth of its decoding time.
    if (samples_ == nullptr)
        samples_.reset(static_cast<unsigned char*>(scratchBytes(rowBytes() * height_)));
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
