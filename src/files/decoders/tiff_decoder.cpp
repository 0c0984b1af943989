// TIFF through libtiff, reporting what VIGRA's TIFF decoder reports: the
// pixel type from the sample format tag, else the old data type tag, else
// guessed from the depth (16 bits UINT16, 32 UINT32); as many bands as
// samples, the extra samples as extra bands (an RGB file with more than
// three samples and no extra-samples tag: the rest); 8-bit single-band
// MinIsWhite samples inverted (255 - v), 1-bit samples expanded to one byte
// each (0 or 1, MinIsWhite inverted), palette images as their indices.
// The header checks have refused tiles and separate planes already.
//
// Messages go to handlers of this one handle. While the directory is read
// they concern metadata (an unknown tag, reported by libtiff 4.5 as an
// error it recovers from) and are ignored: a directory libtiff cannot use
// fails the open. While strips are decoded every error and warning refuses
// the file (a strip libtiff cannot decode gives no pixels at all). LogLuv images, which VIGRA converts to float
// through libtiff's SGILOG codec, are refused.
#include <cstdarg>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "files/decoders/whole_image_decoder.hpp"
#include "files/glue/libtiff.hpp"
#include "files/checks/bytes.hpp"

namespace imgop {
namespace {

// Returns 1, handled: libtiff's process-wide handlers are not called.
int onMessage(TIFF*, void* data, const char*, const char*, va_list) {
    static_cast<PixelMessages*>(data)->note();
    return 1;
}

const char* typeBySampleFormat(uint16_t format, uint16_t bits) {
    switch (format) {
    case SAMPLEFORMAT_UINT:
        return bits == 8 ? "UINT8" : bits == 16 ? "UINT16" : bits == 32 ? "UINT32" : nullptr;
    case SAMPLEFORMAT_INT:
        return bits == 8 ? "INT8" : bits == 16 ? "INT16" : bits == 32 ? "INT32" : nullptr;
    case SAMPLEFORMAT_IEEEFP:
        return bits == 32 ? "FLOAT" : bits == 64 ? "DOUBLE" : nullptr;
    }
    return nullptr;
}

const char* typeByDataType(uint16_t type) {
    switch (type) {
    case TIFF_BYTE:
        return "UINT8";
    case TIFF_SBYTE:
        return "INT8";
    case TIFF_SHORT:
        return "UINT16";
    case TIFF_SSHORT:
        return "INT16";
    case TIFF_LONG:
        return "UINT32";
    case TIFF_SLONG:
        return "INT32";
    case TIFF_FLOAT:
        return "FLOAT";
    case TIFF_DOUBLE:
        return "DOUBLE";
    }
    return nullptr;
}

const char* typeByDepth(uint16_t bits) {
    return bits == 8    ? "UINT8"
           : bits == 16 ? "UINT16"
           : bits == 32 ? "UINT32"
           : bits == 64 ? "DOUBLE"
                        : nullptr;
}

using formats::require;

class TiffDecoder : public WholeImageDecoder {
public:
    explicit TiffDecoder(int fd) : tiff_(openTiffHandle(fd, "rm", onMessage, &messages_)) {
        require(tiff_ != nullptr, "TIFF cannot be opened");
        TIFF* t = tiff_.get();
        uint32_t width = 0, height = 0;
        uint16_t samples = 0, photometric = 0, bits = 8, format = 0, dataType = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
        require(TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1,
                "TIFF samples per pixel");
        uint16_t extra = 0;
        uint16_t* extraTypes = nullptr;
        if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) != 1)
            extra = 0;
        require(TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric) == 1,
                "TIFF photometric");
        require(photometric != PHOTOMETRIC_LOGL && photometric != PHOTOMETRIC_LOGLUV,
                "LogLuv TIFF");
        if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
            photometric == PHOTOMETRIC_PALETTE)
            require(samples - extra == 1, "TIFF photometric does not fit the samples");
        if (photometric == PHOTOMETRIC_RGB) {
            if (samples > 3 && extra == 0)
                extra = uint16_t(samples - 3);
            require(samples - extra == 3, "TIFF photometric does not fit the samples");
        }
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
        const char* type = "BILEVEL";
        if (bits != 1) {
            type = TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &format) ? typeBySampleFormat(format, bits)
                                                                  : nullptr;
            if (type == nullptr && TIFFGetField(t, TIFFTAG_DATATYPE, &dataType))
                type = typeByDataType(dataType);
            if (type == nullptr)
                type = typeByDepth(bits);
            require(type != nullptr, "TIFF pixel type unknown");
        }
        bilevel_ = bits == 1;
        invert_ = photometric == PHOTOMETRIC_MINISWHITE && samples == 1 &&
                  (bilevel_ || std::strcmp(type, "UINT8") == 0);
        setLayout({"TIFF", type, width, height, samples, extra, bilevel_ ? 1u : bits / 8u});
        // Rows as libtiff decodes them: packed bits, or exactly the samples.
        const tmsize_t scanline = TIFFScanlineSize(t);
        require(scanline > 0 &&
                    std::size_t(scanline) == (bilevel_ ? (std::size_t(width) + 7) / 8 : rowBytes()),
                "TIFF row size differs");
        scanlineBytes_ = std::size_t(scanline);
    }

    void decode() override {
        messages_.readingPixels = true;
        uint32_t rowsPerStrip = getHeight();
        TIFFGetFieldDefaulted(tiff_.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::max<uint32_t>(1, std::min(rowsPerStrip, getHeight()));
        std::vector<unsigned char> packed;
        for (uint32_t top = 0; top < getHeight(); top += rowsPerStrip) {
            const uint32_t rows = std::min(rowsPerStrip, getHeight() - top);
            const std::size_t bytes = scanlineBytes_ * rows;
            unsigned char* target = rowData(top);
            if (bilevel_) {
                packed.resize(bytes);
                target = packed.data();
            }
            const tmsize_t got = TIFFReadEncodedStrip(
                tiff_.get(), TIFFComputeStrip(tiff_.get(), top, 0), target, tmsize_t(bytes));
            require(got == tmsize_t(bytes) && !messages_.refused, "TIFF strip corrupt");
            if (bilevel_)
                expandBits(packed.data(), top, rows);
            else if (invert_)
                for (std::size_t i = 0; i < bytes; ++i)
                    target[i] = static_cast<unsigned char>(0xff - target[i]);
        }
    }

private:
    // One byte per pixel, most significant bit first.
    void expandBits(const unsigned char* packed, uint32_t top, uint32_t rows) {
        const unsigned flip = invert_ ? 1 : 0;
        for (uint32_t r = 0; r < rows; ++r) {
            unsigned char* out = rowData(top + r);
            const unsigned char* in = packed + r * scanlineBytes_;
            for (uint32_t x = 0; x < getWidth(); ++x)
                out[x] = static_cast<unsigned char>(((in[x / 8] >> (7 - x % 8)) & 1) ^ flip);
        }
    }

    PixelMessages messages_;
    std::unique_ptr<TIFF, TiffCloser> tiff_;
    std::size_t scanlineBytes_ = 0;
    bool bilevel_ = false, invert_ = false;
};

}  // namespace

std::unique_ptr<WholeImageDecoder> openTiff(int fd) { return std::make_unique<TiffDecoder>(fd); }

}  // namespace imgop
