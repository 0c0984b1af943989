// Radiance HDR written as VIGRA's HDR encoder (Bruce Walter's RGBE code)
// writes it: a header with program type, gamma and exposure, then each row
// as RGBE pixels, run-length encoded by channel for widths of 8 to 32767
// and flat otherwise. Colour images only. Rows are collected and written
// through one checked buffer; nothing is printed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/encoders/encoders.hpp"
#include "files/encoders/replacement.hpp"
#include "files/encoders/write_failure.hpp"

namespace imgop {
namespace {

// The cast of the RGBE code, (unsigned char)(double), as x86-64 executes
// it: truncation towards zero, the low byte kept, 0 where the truncation
// overflows. The same bytes without undefined behaviour.
unsigned char lowByte(double x) {
    if (!(x > -9.2e18 && x < 9.2e18))
        return 0;
    return static_cast<unsigned char>(static_cast<std::int64_t>(x));
}

void toRgbe(unsigned char rgbe[4], float red, float green, float blue) {
    double v = red;
    if (green > v)
        v = green;
    if (blue > v)
        v = blue;
    if (v < 1e-32) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int e;
    v = std::frexp(v, &e) * 256.0 / v;
    rgbe[0] = lowByte(red * v);
    rgbe[1] = lowByte(green * v);
    rgbe[2] = lowByte(blue * v);
    rgbe[3] = static_cast<unsigned char>(e + 128);
}

using Bytes = std::vector<unsigned char>;

// One channel of a row: runs of at least 4 equal bytes (up to 127), a
// short run just before one, and literal blocks of up to 128 bytes.
void appendRunLength(Bytes* out, const unsigned char* data, int n) {
    const int kMinRun = 4;
    int cur = 0;
    while (cur < n) {
        int begRun = cur, runCount = 0, oldRunCount = 0;
        while (runCount < kMinRun && begRun < n) {
            begRun += runCount;
            oldRunCount = runCount;
            runCount = 1;
            while (begRun + runCount < n && runCount < 127 &&
                   data[begRun] == data[begRun + runCount])
                runCount++;
        }
        if (oldRunCount > 1 && oldRunCount == begRun - cur) {
            out->push_back(static_cast<unsigned char>(128 + oldRunCount));
            out->push_back(data[cur]);
            cur = begRun;
        }
        while (cur < begRun) {
            const int literal = begRun - cur > 128 ? 128 : begRun - cur;
            out->push_back(static_cast<unsigned char>(literal));
            out->insert(out->end(), data + cur, data + cur + literal);
            cur += literal;
        }
        if (runCount >= kMinRun) {
            out->push_back(static_cast<unsigned char>(128 + runCount));
            out->push_back(data[begRun]);
            cur += runCount;
        }
    }
}

class HdrEncoder : public vigra::Encoder {
public:
    explicit HdrEncoder(int fd) : fd_(fd) {}

    void init(const std::string&) override {}
    std::string getFileType() const override { return "HDR"; }
    unsigned getOffset() const override { return 3; }
    void setWidth(unsigned width) override { width_ = width; }
    void setHeight(unsigned height) override { height_ = height; }
    void setNumBands(unsigned bands) override {
        if (bands != 3)
            failWrite("HDR holds colour images only");
    }
    void setCompressionType(const std::string&, int) override {}
    void setPixelType(const std::string& type) override {
        if (type != "FLOAT")
            failWrite("HDR is written with float samples only");
    }

    void finalizeSettings() override {
        row_.assign(std::size_t(width_) * 3, 0.0f);
        char size[64];
        std::snprintf(size, sizeof size, "-Y %u +X %u\n", height_, width_);
        const std::string header =
            std::string("#?RADIANCE\nGAMMA=1\nEXPOSURE=1\n") + "FORMAT=32-bit_rle_rgbe\n\n" + size;
        out_.assign(header.begin(), header.end());
    }

    void* currentScanlineOfBand(unsigned band) override { return row_.data() + band; }

    void nextScanline() override {
        const int width = int(width_);
        if (width < 8 || width > 0x7fff) {
            for (int x = 0; x < width; ++x)
                appendPixel(x);
        } else {
            const unsigned char mark[4] = {2, 2, static_cast<unsigned char>(width >> 8),
                                           static_cast<unsigned char>(width & 0xff)};
            out_.insert(out_.end(), mark, mark + 4);
            Bytes channels(std::size_t(width) * 4);
            for (int x = 0; x < width; ++x) {
                unsigned char rgbe[4];
                toRgbe(rgbe, row_[3 * x], row_[3 * x + 1], row_[3 * x + 2]);
                for (int c = 0; c < 4; ++c)
                    channels[std::size_t(c) * width + x] = rgbe[c];
            }
            for (int c = 0; c < 4; ++c)
                appendRunLength(&out_, &channels[std::size_t(c) * width], width);
        }
        if (out_.size() >= 64 * 1024)
            flush();
    }

    void close() override { flush(); }
    void abort() override {}

private:
    void appendPixel(int x) {
        unsigned char rgbe[4];
        toRgbe(rgbe, row_[3 * x], row_[3 * x + 1], row_[3 * x + 2]);
        out_.insert(out_.end(), rgbe, rgbe + 4);
    }

    void flush() {
        writeAll(fd_, out_.data(), out_.size());
        out_.clear();
    }

    int fd_;
    unsigned width_ = 0, height_ = 0;
    std::vector<float> row_;
    Bytes out_;
};

}  // namespace

std::unique_ptr<vigra::Encoder> hdrEncoder(int fd) { return std::make_unique<HdrEncoder>(fd); }

}  // namespace imgop
