// The sample buffer shared by the direct PNG, JPEG and TIFF decoders.
#include "frame/codecs/whole_image_decoder.hpp"

#include <unistd.h>

#include <stdexcept>

namespace imgop {

// Input comes through openStream, so opening by name is refused with an exception.
void WholeImageDecoder::init(const std::string&) {
    throw std::logic_error("opened from a descriptor, not a name");
}

// Must run before the first rowData call, which sizes the buffer from these fields and does not
// resize it afterwards.
void WholeImageDecoder::setLayout(const Layout& layout) {
    fileType_ = layout.fileType;
    pixelType_ = layout.pixelType;
    width_ = layout.width;
    height_ = layout.height;
    bands_ = layout.bands;
    extraBands_ = layout.extraBands;
    sampleBytes_ = layout.sampleBytes;
}

// Widening width_ first keeps the product in std::size_t. A row of 100 pixels with 3 bands of 2
// bytes takes 600 bytes.
std::size_t WholeImageDecoder::rowBytes() const {
    return std::size_t(width_) * bands_ * sampleBytes_;
}

unsigned char* WholeImageDecoder::rowData(std::size_t y) {
    // The buffer is allocated on the first row request, so setting a layout alone costs no pixel
    // memory.
    if (samples_.empty())
        samples_.resize(rowBytes() * height_);
    return samples_.data() + y * rowBytes();
}

const void* WholeImageDecoder::currentScanlineOfBand(unsigned band) const {
    if (row_ >= height_ || samples_.empty())
        throw std::logic_error("scanline outside the decoded image");
    // Bands are interleaved: with 600-byte rows and 2-byte samples, band 1 of row 2 starts at byte
    // 1202.
    return samples_.data() + row_ * rowBytes() + std::size_t(band) * sampleBytes_;
}

Stream openStream(int fd) {
    // Closing a stream closes its descriptor, so the stream gets a duplicate and the caller's fd
    // stays open.
    const int copy = dup(fd);
    std::FILE* stream = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (stream == nullptr) {
        // When fdopen fails, no stream has taken over the duplicate, so it is closed here.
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
