// TIFF written with libtiff as VIGRA's TIFF encoder writes it: LZW,
// interleaved samples, top-left orientation, strips of at most 4 MiB of
// uncompressed rows, each written once full. Messages go to handlers of
// this handle alone: any error fails the export, nothing is printed and
// libtiff's process-wide handlers are never called.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "files/encoders/encoders.hpp"
#include "files/encoders/sized_encoder.hpp"
#include "files/encoders/write_failure.hpp"
#include "files/glue/libtiff.hpp"

namespace imgop {
namespace {

constexpr std::uint64_t kStripBytes = 4 * 1024 * 1024;

// Returns 1, handled: the process-wide handlers are not called.
int onMessage(TIFF*, void* data, const char*, const char*, va_list) {
    *static_cast<bool*>(data) = true;
    return 1;
}

class TiffEncoder : public SizedEncoder {
public:
    explicit TiffEncoder(int fd)
        : SizedEncoder("TIFF", "FLOAT", "TIFF is written with float samples only"), fd_(fd) {}
    ~TiffEncoder() override {
        if (tiff_ != nullptr)
            TIFFClose(tiff_);
    }

    void finalizeSettings() override {
        open();
        setField(TIFFTAG_SUBFILETYPE, 0);
        setField(TIFFTAG_IMAGEWIDTH, width_);
        setField(TIFFTAG_IMAGELENGTH, height_);
        setField(TIFFTAG_BITSPERSAMPLE, 32);
        setField(TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        setField(TIFFTAG_SAMPLESPERPIXEL, bands_);
        setField(TIFFTAG_PHOTOMETRIC, bands_ == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        setField(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        setField(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        setField(TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        const std::uint64_t rowBytes = std::uint64_t(width_) * bands_ * sizeof(float);
        stripRows_ = unsigned(std::max<std::uint64_t>(1, kStripBytes / rowBytes));
        setField(TIFFTAG_ROWSPERSTRIP, stripRows_);
        const std::size_t rowFloats = std::size_t(width_) * bands_;
        strip_.assign(rowFloats * std::min(stripRows_, height_), 0.0f);
    }

    void* currentScanlineOfBand(unsigned band) override {
        return strip_.data() + std::size_t(row_ % stripRows_) * width_ * bands_ + band;
    }

    void nextScanline() override {
        ++row_;
        if (row_ % stripRows_ == 0 || row_ == height_)
            writeStrip();
    }

    // The directory is written by the flush; TIFFClose then has nothing
    // left to write.
    void close() override {
        if (TIFFFlush(tiff_) != 1 || failed_)
            failWrite("TIFF cannot be written");
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }
    void abort() override {}

private:
    void open() {
        tiff_ = openTiffHandle(fd_, "w", onMessage, &failed_);
        if (tiff_ == nullptr)
            failWrite("TIFF cannot be opened");
    }

    template <class T>
    void setField(uint32_t tag, T value) {
        if (TIFFSetField(tiff_, tag, value) != 1 || failed_)
            failWrite("TIFF field refused");
    }

    void writeStrip() {
        const unsigned strip = (row_ - 1) / stripRows_;
        const unsigned rows = row_ - strip * stripRows_;
        const tmsize_t bytes =
            tmsize_t(rows) * tmsize_t(width_) * tmsize_t(bands_) * tmsize_t(sizeof(float));
        if (TIFFWriteEncodedStrip(tiff_, strip, strip_.data(), bytes) == -1 || failed_)
            failWrite("TIFF strip cannot be written");
    }

    int fd_;
    TIFF* tiff_ = nullptr;
    bool failed_ = false;
    unsigned stripRows_ = 1, row_ = 0;
    std::vector<float> strip_;
};

}  // namespace

std::unique_ptr<vigra::Encoder> tiffEncoder(int fd) { return std::make_unique<TiffEncoder>(fd); }

}  // namespace imgop
