// PNG, JPEG and TIFF read with libpng, libjpeg and libtiff directly rather
// than through VIGRA's codecs, for three reasons: the codecs' messages go to
// handlers of each handle alone (VIGRA's print to stderr, libtiff's through
// process-wide handlers); a warning about the pixel data (a truncated JPEG,
// a corrupt strip) refuses the file instead of passing invented pixels; and
// the whole image is decoded before any sample is delivered, so a late
// error leaves the host's buffers untouched. Each decoder reports the pixel
// type, band counts and samples VIGRA's own decoder of the file reports
// (where VIGRA misreads a layout, the file's own samples: see each file),
// and is read through VIGRA's scanline readers, which convert them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include <vigra/codec.hxx>

namespace imgop {

class WholeImageDecoder : public vigra::Decoder {
public:
    // Decodes every sample. Throws std::runtime_error when the codec reports
    // an error, or a warning about the pixel data (not about metadata).
    virtual void decode() = 0;

    void init(const std::string&) override;
    void close() override {}
    void abort() override {}
    std::string getFileType() const override { return fileType_; }
    std::string getPixelType() const override { return pixelType_; }
    unsigned getWidth() const override { return width_; }
    unsigned getHeight() const override { return height_; }
    unsigned getNumBands() const override { return bands_; }
    unsigned getNumExtraBands() const override { return extraBands_; }
    unsigned getOffset() const override { return bands_; }
    const void* currentScanlineOfBand(unsigned band) const override;
    void nextScanline() override { ++row_; }

protected:
    struct Layout {
        const char* fileType;
        std::string pixelType;
        unsigned width, height, bands, extraBands, sampleBytes;
    };
    void setLayout(const Layout& layout);
    // Interleaved samples of each row, allocated on first use.
    std::size_t rowBytes() const;
    unsigned char* rowData(std::size_t y);

private:
    std::string fileType_, pixelType_;
    unsigned width_ = 0, height_ = 0, bands_ = 0, extraBands_ = 0, sampleBytes_ = 1;
    struct Free {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char, Free> samples_;
    std::size_t row_ = std::size_t(-1);  // nextScanline() precedes every row
};

// A codec's messages while a file is decoded: those before the pixel data
// (about the header and metadata) are ignored, and one while the pixel
// data is read refuses the file.
struct PixelMessages {
    bool readingPixels = false;
    bool refused = false;
    void note() {
        if (readingPixels)
            refused = true;
    }
};

// A stdio stream over a duplicate of fd, read from its start; closing it
// leaves fd open.
struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;
Stream openStream(int fd);

// Each reads the header of the file open as fd (a duplicate of it: fd stays
// open) and throws std::runtime_error when the codec refuses it.
std::unique_ptr<WholeImageDecoder> openPng(int fd);
std::unique_ptr<WholeImageDecoder> openJpeg(int fd);
std::unique_ptr<WholeImageDecoder> openTiff(int fd);

}  // namespace imgop
