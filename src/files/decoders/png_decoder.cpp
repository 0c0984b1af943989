// PNG through libpng, with the transformations VIGRA's PNG decoder applies:
// 16-bit samples in host byte order, palettes expanded to RGB, gray below
// 8 bits expanded to 8 bits, interlaced images read whole. Two deviations
// from VIGRA, both where VIGRA is wrong: a palette with transparency gives
// RGB (VIGRA reads libpng's RGBA rows as RGB: shuffled colours), and
// interlace handling is requested before the rows are read (VIGRA gets a
// warning for requesting it late).
//
// Messages: errors jump back here and refuse the file; warnings while the
// header and ancillary chunks are read (a bad CRC in a text chunk, which
// libpng then skips) are ignored; a warning while the image data is read
// refuses the file.
//
// Palettes are expanded here rather than by libpng, which turns an index
// past the palette into black and says so only at the end of the file
// (which VIGRA never reads): such a file is refused. The expansion gives
// the palette's RGB whatever the transparency, as above.
#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <vector>

#include "files/decoders/whole_image_decoder.hpp"

namespace imgop {
namespace {

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void onWarning(png_structp png, png_const_charp) {
    static_cast<PixelMessages*>(png_get_error_ptr(png))->note();
}

// libpng's read and info structures, destroyed together.
struct PngHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngHandle() {
        if (png != nullptr)
            png_destroy_read_struct(&png, &info, nullptr);
    }
};

class PngDecoder : public WholeImageDecoder {
public:
    explicit PngDecoder(int fd) : stream_(openStream(fd)) {
        handle_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages_, onError, onWarning);
        if (handle_.png == nullptr)
            throw std::bad_alloc();
        handle_.info = png_create_info_struct(png_);
        if (info_ == nullptr || !readHeader())
            throw std::runtime_error("PNG header refused");
        setLayout({"PNG", depth_ == 16 ? "UINT16" : "UINT8", png_get_image_width(png_, info_),
                   png_get_image_height(png_, info_), bands_, extraBands_, depth_ / 8});
        if (png_get_rowbytes(png_, info_) * (palette_.empty() ? 1 : 3) != rowBytes())
            throw std::runtime_error("PNG row size differs");
    }

    void decode() override {
        std::vector<png_bytep> rows(getHeight());
        for (std::size_t y = 0; y < rows.size(); ++y)
            rows[y] = rowData(y);
        messages_.readingPixels = true;
        if (!readRows(rows.data()) || messages_.refused)
            throw std::runtime_error("PNG data corrupt");
        if (!palette_.empty())
            for (png_bytep row : rows)
                expandPalette(row);
    }

private:
    // Both return false when libpng reported an error. They hold no object
    // with a destructor: libpng's error jumps over their frames.
    bool readHeader() {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_init_io(png_, stream_.get());
        png_read_info(png_, info_);
        const int type = png_get_color_type(png_, info_);
        depth_ = unsigned(png_get_bit_depth(png_, info_));
        if (depth_ == 16)
            png_set_swap(png_);
        if (type == PNG_COLOR_TYPE_PALETTE) {
            png_colorp palette = nullptr;
            int entries = 0;
            if (png_get_PLTE(png_, info_, &palette, &entries) != PNG_INFO_PLTE)
                return false;
            palette_.assign(palette, palette + entries);
            png_set_packing(png_);  // one index per byte
            depth_ = 8;
        }
        if (type == PNG_COLOR_TYPE_GRAY && depth_ < 8) {
            png_set_expand_gray_1_2_4_to_8(png_);
            depth_ = 8;
        }
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        bands_ = type == PNG_COLOR_TYPE_GRAY         ? 1
                 : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                 : type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                                     : 3;
        extraBands_ = (type & PNG_COLOR_MASK_ALPHA) ? 1 : 0;
        return true;
    }

    // The row's indices, one per byte at its start, become RGB samples,
    // from the last pixel backwards (each lands at or after its index).
    void expandPalette(png_bytep row) const {
        for (std::size_t x = getWidth(); x-- > 0;) {
            const png_byte index = row[x];
            if (index >= palette_.size())
                throw std::runtime_error("PNG sample beyond the palette");
            row[3 * x] = palette_[index].red;
            row[3 * x + 1] = palette_[index].green;
            row[3 * x + 2] = palette_[index].blue;
        }
    }

    bool readRows(png_bytepp rows) {
        if (setjmp(png_jmpbuf(png_)))
            return false;
        png_read_image(png_, rows);
        return true;
    }

    Stream stream_;
    PixelMessages messages_;
    PngHandle handle_;
    png_structp& png_ = handle_.png;
    png_infop& info_ = handle_.info;
    unsigned depth_ = 8, bands_ = 1, extraBands_ = 0;
    std::vector<png_color> palette_;  // empty unless a palette image
};

}  // namespace

std::unique_ptr<WholeImageDecoder> openPng(int fd) { return std::make_unique<PngDecoder>(fd); }

}  // namespace imgop
