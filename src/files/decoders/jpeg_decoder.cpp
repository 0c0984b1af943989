// JPEG through libjpeg, with the defaults VIGRA's JPEG decoder keeps: the
// library's output colour space (gray 1 band, YCbCr and RGB 3, CMYK 4) and
// 8-bit samples.
//
// Messages: errors jump back here and refuse the file. Warnings refuse it
// too (corrupt or missing entropy data, for which libjpeg invents pixels),
// except those about metadata: an unknown JFIF revision or Adobe transform
// code, a bad ICC marker. Nothing is printed.
#include <stdexcept>

#include "files/decoders/whole_image_decoder.hpp"
#include "files/glue/libjpeg.hpp"

namespace imgop {
namespace {

// The decompression state, destroyed once created (also when the
// decoder's constructor throws).
struct JpegHandle {
    jpeg_decompress_struct info{};
    bool created = false;
    ~JpegHandle() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

class JpegDecoder : public WholeImageDecoder {
public:
    explicit JpegDecoder(int fd) : stream_(openStream(fd)) {
        info_.err = quietErrors(&errors_);
        if (!readHeader())
            throw std::runtime_error("JPEG header refused");
        setLayout({"JPEG", "UINT8", info_.output_width, info_.output_height,
                   unsigned(info_.output_components), 0, 1});
    }

    void decode() override {
        rowData(0);  // allocates the rows before libjpeg may jump
        if (!readRows() || errors_.dataWarning)
            throw std::runtime_error("JPEG data corrupt");
    }

private:
    // Both return false when libjpeg reported an error. They hold no object
    // with a destructor: libjpeg's error jumps over their frames.
    bool readHeader() {
        if (setjmp(errors_.jump))
            return false;
        jpeg_create_decompress(&info_);
        handle_.created = true;
        jpeg_stdio_src(&info_, stream_.get());
        jpeg_read_header(&info_, TRUE);
        jpeg_calc_output_dimensions(&info_);
        return true;
    }

    bool readRows() {
        if (setjmp(errors_.jump))
            return false;
        jpeg_start_decompress(&info_);
        while (info_.output_scanline < info_.output_height) {
            JSAMPROW row = rowData(info_.output_scanline);
            jpeg_read_scanlines(&info_, &row, 1);
        }
        // Reads on to the end of the image: data after the last row is checked.
        jpeg_finish_decompress(&info_);
        return true;
    }

    Stream stream_;
    JpegErrors errors_;
    JpegHandle handle_;
    jpeg_decompress_struct& info_ = handle_.info;
};

}  // namespace

std::unique_ptr<WholeImageDecoder> openJpeg(int fd) { return std::make_unique<JpegDecoder>(fd); }

}  // namespace imgop
