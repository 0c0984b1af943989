// Well-formed files made with libpng, libtiff and libjpeg in the layouts
// VIGRA reads but does not write (palettes, gray+alpha, low depths,
// interlacing, MinIsWhite, bilevel, multi-strip compressed TIFF, progressive
// and subsampled JPEG), and a corpus of every format for the tests that run
// all files through the entry points.
#pragma once

#include <cstdio>  // before jpeglib.h

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "test_support.hpp"

namespace imgop_test {

// Byte i of row y of every generated raster: varied, all 256 values.
inline unsigned char rasterByte(std::size_t i, std::size_t y) {
    // The cast keeps the sum modulo 256: i = 2, y = 3 gives 14 + 39 + 1 = 54, and i = 40, y = 0
    // gives 280, stored as 24. The value depends on i and y alone, so two files of the same layout
    // and size hold the same raster, however often a row is generated.
    return static_cast<unsigned char>(i * 7 + y * 13 + (i * y) % 5);
}

// codecFiles() fills this aggregate by position, so the order of the fields matters: {8,
// PNG_COLOR_TYPE_GRAY, false, true} is not interlaced and has a tRNS chunk. The depth counts bits
// per sample, not per pixel.
struct PngLayout {
    int depth, colorType;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk
};

// Palette entry i: (i, 255 - i, 3 i), as many entries as the depth holds.
inline void writePng(const std::string& path, int w, int h, const PngLayout& l) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // The null arguments leave libpng with its built-in error and warning handlers.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // The header values come first because png_set_PLTE and png_get_rowbytes below work from the
    // depth and colour type stored in info.
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), l.depth, l.colorType,
                 l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (l.colorType == PNG_COLOR_TYPE_PALETTE) {
        // With 2^depth entries every index that a packed pixel can hold is valid: depth 2 gives 4
        // entries for the indices 0 to 3. The casts wrap the blue value, so entry 100 is (100,
        // 155, 44).
        std::vector<png_color> palette(std::size_t(1) << l.depth);
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = {png_byte(i), png_byte(255 - i), png_byte(3 * i)};
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (l.transparency) {
            // Entry 0 is fully transparent and entry 1 about half. PNG treats palette entries
            // beyond the end of the tRNS chunk as opaque.
            png_byte alpha[2] = {0, 128};
            png_set_tRNS(png, info, alpha, 2, nullptr);
        }
    } else if (l.transparency) {
        // Without a palette, tRNS names one sample value instead of a list of alphas: gray pixels
        // equal to 3 count as transparent.
        png_color_16 key{};
        key.gray = 3;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // This writes the chunks that come before the pixel data, so the palette and transparency must
    // already be set in info.
    png_write_info(png, info);
    // The size is in packed bytes: 9 pixels take 2 bytes at 1 bit gray and 54 bytes at 16 bit RGB.
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    // Returns 7 for Adam7 and 1 otherwise. In each pass libpng expects every full-width row and
    // picks the pixels of that pass itself, so the loop gives the same rows again each time.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            // Bytes are filled, not samples, so one loop serves all depths: at 4 bits gray a byte
            // holds two pixels, at 16 bits half a sample.
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = rasterByte(i, std::size_t(y));
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing comes last, after png_write_end, because stdio may still hold buffered output.
    std::fclose(file);
}

// Filled by position as well: bits, samples, photometric, then sample format, extra samples, rows
// per strip and compression. The entries in codecFiles() pass 0 for extraSamples just to reach the
// later fields.
struct TiffLayout {
    int bits, samples, photometric;
    int sampleFormat = 0;  // 0: no tag
    int extraSamples = 0;  // entries of the extra-samples tag
    int rowsPerStrip = 1 << 30;
    int compression = COMPRESSION_NONE;
};

inline void writeTiff(const std::string& path, int w, int h, const TiffLayout& l) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // TIFFSetField is variadic and converts nothing, so each value is cast to the type its tag
    // expects.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(l.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(l.samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(l.photometric));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The huge default is cut down to h, which makes a single strip. With 2 rows per strip, a
    // height of 7 gives 4 strips, the last with one row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(std::min(l.rowsPerStrip, h)));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(l.compression));
    // Without the tag, readers fall back on the TIFF default, unsigned integers.
    if (l.sampleFormat != 0)
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(l.sampleFormat));
    if (l.extraSamples > 0) {
        // The tag takes a count and an array with one type per extra sample. Here each extra
        // sample is declared as alpha that is not premultiplied.
        const std::vector<uint16_t> types(std::size_t(l.extraSamples), EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(l.extraSamples), types.data());
    }
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        // The same map serves red, green and blue, so the palette is a gray ramp. Colour map
        // entries have 16 bits: at 8 bits per sample, index 1 becomes 257 and index 255 becomes
        // 65535.
        std::vector<uint16_t> map(std::size_t(1) << l.bits);
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = uint16_t(i * 257);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // libtiff derives the row size from the width, bits, samples and planar layout, so those tags
    // must be set before this call.
    std::vector<unsigned char> row(std::size_t(TIFFScanlineSize(tiff)));
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = rasterByte(i, std::size_t(y));
        // The last byte of a sample is its top byte in little-endian memory: bytes 3, 7, 11 for 32
        // bits and 7, 15 for 64 bits. Masking with 0x3f clears the sign and the highest exponent
        // bit, so the exponent can never be all ones, which would mean infinity or NaN. The values
        // lie in 0 up to, but not including, 2.
        if (l.sampleFormat == SAMPLEFORMAT_IEEEFP)  // finite values only
            for (std::size_t i = l.bits / 8 - 1; i < row.size(); i += std::size_t(l.bits / 8))
                row[i] &= 0x3f;
        // Rows go out from top to bottom, since compressed strips cannot be written in arbitrary
        // order.
        TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
    }
    // Closing also writes the tag directory, so in these files it follows the pixel data.
    // metadataWarningFiles() finds it through the offset in the header.
    TIFFClose(tiff);
}

// The space describes the samples handed to libjpeg. The space stored in the file is the one
// jpeg_set_defaults chooses for it, such as YCbCr for RGB input.
struct JpegLayout {
    int components;
    J_COLOR_SPACE space;
    bool progressive = false;
    bool subsampled = false;  // 2 x 2 chroma
    int restartRows = 0;
};

inline void writeJpeg(const std::string& path, int w, int h, const JpegLayout& l) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it, and must live as long as info.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = l.components;
    info.in_color_space = l.space;
    // The defaults depend on in_color_space and overwrite earlier settings. Quality, progression,
    // sampling and restarts therefore have to follow this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (l.progressive)
        jpeg_simple_progression(&info);
    // For RGB input the defaults give luma a factor of 2 x 2 and chroma 1 x 1, which halves the
    // chroma in both directions. Setting all factors to 1 stores each component at full size, and
    // leaving them alone gives the subsampled layout.
    if (!l.subsampled)
        for (int c = 0; c < l.components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    // Counted in rows of MCUs, not pixel rows: with 2 x 2 sampling, 1 means a restart after every
    // 16 pixel rows. Zero writes no restart markers.
    info.restart_in_rows = l.restartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(w) * std::size_t(l.components));
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = rasterByte(i, std::size_t(y));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing writes out the remaining compressed data, so it must come before the file is
    // closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

// One entry describes a layout, not a file on disk: the caller picks the path and size when it
// calls the writer. A null reference means the file can be compared directly.
struct CodecFile {
    using Writer = std::function<void(const std::string& path, int w, int h)>;
    std::string name;
    Writer write;
    // Where VIGRA misreads the file: a file of the same samples that VIGRA
    // reads right (interlaced PNG: VIGRA turns interlace handling on after
    // libpng has set up its rows, and gets shuffled pixels).
    Writer reference = nullptr;
};

// The writers outlive this function, so they capture their layouts by value. Only the local helper
// lambdas refer to the list itself.
inline std::vector<CodecFile> codecFiles() {
    std::vector<CodecFile> files;
    auto png = [&](std::string name, PngLayout l) {
        files.push_back(
            {name + ".png", [l](const std::string& p, int w, int h) { writePng(p, w, h, l); }});
    };
    // The reference differs only in the interlaced flag. As writePng() derives the raster from the
    // position alone, both files hold the same pixels.
    auto interlaced = [&](std::string name, PngLayout l) {
        PngLayout plain = l;
        plain.interlaced = false;
        files.push_back(
            {"interlaced-" + name + ".png",
             [l](const std::string& p, int w, int h) { writePng(p, w, h, l); },
             [plain](const std::string& p, int w, int h) { writePng(p, w, h, plain); }});
    };
    auto tiff = [&](std::string name, TiffLayout l) {
        files.push_back(
            {name + ".tif", [l](const std::string& p, int w, int h) { writeTiff(p, w, h, l); }});
    };
    auto jpeg = [&](std::string name, JpegLayout l) {
        files.push_back(
            {name + ".jpg", [l](const std::string& p, int w, int h) { writeJpeg(p, w, h, l); }});
    };
    for (int depth : {1, 2, 4, 8, 16})
        png("gray" + std::to_string(depth), {depth, PNG_COLOR_TYPE_GRAY});
    // PNG allows palettes up to 8 bits, and alpha or RGB only at 8 and 16 bits, hence the separate
    // depth lists.
    for (int depth : {1, 2, 4, 8})
        png("palette" + std::to_string(depth), {depth, PNG_COLOR_TYPE_PALETTE});
    for (int depth : {8, 16}) {
        const std::string d = std::to_string(depth);
        png("gray-alpha" + d, {depth, PNG_COLOR_TYPE_GRAY_ALPHA});
        png("rgb" + d, {depth, PNG_COLOR_TYPE_RGB});
        png("rgba" + d, {depth, PNG_COLOR_TYPE_RGB_ALPHA});
        interlaced("rgb" + d, {depth, PNG_COLOR_TYPE_RGB, true});
    }
    // At 4 bits two pixels share a byte, so interlacing has to move parts of bytes, unlike the RGB
    // cases above.
    interlaced("gray4", {4, PNG_COLOR_TYPE_GRAY, true});
    png("gray8-transparent", {8, PNG_COLOR_TYPE_GRAY, false, true});

    tiff("min-is-white8", {8, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT});
    tiff("min-is-white16", {16, 1, PHOTOMETRIC_MINISWHITE, SAMPLEFORMAT_UINT});
    tiff("bilevel", {1, 1, PHOTOMETRIC_MINISBLACK});
    tiff("bilevel-min-is-white", {1, 1, PHOTOMETRIC_MINISWHITE});
    tiff("palette8", {8, 1, PHOTOMETRIC_PALETTE, SAMPLEFORMAT_UINT});
    tiff("no-format8", {8, 1, PHOTOMETRIC_MINISBLACK});
    tiff("no-format16", {16, 1, PHOTOMETRIC_MINISBLACK});
    tiff("no-format32", {32, 3, PHOTOMETRIC_RGB});
    tiff("signed8", {8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT});
    // The trailing 0, 2 mean no extra samples and two rows per strip.
    tiff("signed16-strips", {16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_INT, 0, 2});
    tiff("signed32", {32, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_INT});
    tiff("gray-alpha8", {8, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 1});
    tiff("rgba16", {16, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, 1});
    // Four samples with an RGB photometric but nothing that says what the fourth one is, in
    // contrast to rgba16.
    tiff("rgba8-no-extra-tag", {8, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT});
    tiff("rgb16-lzw-strips", {16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, 0, 3, COMPRESSION_LZW});
    tiff("rgb8-deflate-strips",
         {8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, 0, 2, COMPRESSION_ADOBE_DEFLATE});
    tiff("gray8-packbits-strips",
         {8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 0, 4, COMPRESSION_PACKBITS});
    tiff("float-rgb-strips", {32, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP, 0, 2, COMPRESSION_LZW});
    tiff("double-gray", {64, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP});
    tiff("cmyk8", {8, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT});

    jpeg("gray", {1, JCS_GRAYSCALE});
    jpeg("rgb-progressive", {3, JCS_RGB, true});
    jpeg("rgb-subsampled", {3, JCS_RGB, false, true});
    jpeg("rgb-restarts", {3, JCS_RGB, false, true, 1});
    jpeg("gray-progressive", {1, JCS_GRAYSCALE, true});
    jpeg("cmyk", {4, JCS_CMYK});
    return files;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is truncated. The temporary stream closes at the end of the statement, so a
// read right after it sees all the bytes.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Well-formed files whose decoder warns about metadata only, with their
// colour bands: a PNG text chunk with a wrong CRC (libpng skips it), a TIFF
// tag libtiff does not know, a JPEG of an unknown JFIF revision.
inline std::vector<std::pair<std::string, int>> metadataWarningFiles(const TempDir& dir, int w,
                                                                     int h) {
    vigra::BRGBImage rgb(w, h, vigra::RGBValue<unsigned char>(10, 120, 250));
    const std::string png = dir.file("bad-text-crc.png");
    vigra::exportImage(vigra::srcImageRange(rgb), vigra::ImageExportInfo(png.c_str()));
    std::string bytes = readBytes(png);
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4), so the
    // new chunk lands right behind IHDR. Its own 17 bytes are length 4, type 4, data 5 and CRC 4.
    // The explicit 17 is needed because the literal contains zero bytes.
    bytes.insert(8 + 25, std::string("\0\0\0\x05tEXtab\0cd\x12\x34\x56\x78", 17));
    writeBytes(png, bytes);

    // The last directory entry, SampleFormat (339), renamed to tag 65000.
    const std::string tiff = dir.file("unknown-tag.tif");
    writeTiff(tiff, w, h, {8, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT});
    bytes = readBytes(tiff);
    // Reads the directory offset as little-endian and only its low two bytes. As the directory
    // follows the pixels, the image must be small enough to keep that offset below 65536.
    const std::size_t ifd =
        std::size_t(std::uint8_t(bytes[4])) | std::size_t(std::uint8_t(bytes[5])) << 8;
    // A directory is a 2-byte count followed by entries of 12 bytes, sorted by tag. With 11
    // entries the last one starts 2 + 120 bytes after ifd.
    const std::size_t last = ifd + 2 + 12 * (std::size_t(std::uint8_t(bytes[ifd])) - 1);
    EXPECT_EQ(std::uint8_t(bytes[last]) | std::uint8_t(bytes[last + 1]) << 8, 339);
    // 65000 is 0xfde8, stored low byte first. It is larger than 339, so the entries stay in
    // ascending order.
    bytes[last] = char(0xe8);
    bytes[last + 1] = char(0xfd);
    writeBytes(tiff, bytes);

    // APP0 "JFIF\0" at 6, the major version at 11.
    const std::string jpeg = dir.file("jfif-revision.jpg");
    vigra::exportImage(vigra::srcImageRange(rgb), vigra::ImageExportInfo(jpeg.c_str()));
    bytes = readBytes(jpeg);
    EXPECT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
    // The identifier follows the SOI marker, the APP0 marker and the segment length, 2 bytes each.
    // Its 5 bytes from offset 6 put the major version at 11.
    bytes[11] = 7;
    writeBytes(jpeg, bytes);
    return {{png, 3}, {tiff, 1}, {jpeg, 3}};
}

}  // namespace imgop_test
