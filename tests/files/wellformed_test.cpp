// Well-formed files of every format and pixel type VIGRA writes, plus a few
// layouts it only reads, must read through the entry points with the values
// they hold: exactly the samples written for the lossless formats, and
// bitwise what plain VIGRA's importImage gives for every format.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "corpus.hpp"
#include "test_support.hpp"

namespace {

using imgop_test::Bands;
using imgop_test::CodecFile;
using imgop_test::codecFiles;
using imgop_test::sameBits;
using imgop_test::sentinelBands;
using imgop_test::sentinelBuffer;
using imgop_test::TempDir;
using imgop_test::untouched;

// A sample of band k at (x, y) that spans the type's range: integers for
// the integer types (negative ones for signed types), fractions for floats.
template <class T>
T sample(int x, int y, int k) {
    const int i = x * 37 + y * 101 + k * 53;
    if constexpr (std::is_floating_point_v<T>)
        return T(i % 97) * T(0.37) - T(11.5);
    else if constexpr (std::is_signed_v<T>)
        return T((i % 251) * 97 - 12000);
    else if constexpr (sizeof(T) == 1)
        return T(i % 256);
    else
        return T((i % 251) * 257 + 3);
}

// Writes a width x height image of `bands` bands (1 or 3) in pixel type T
// with VIGRA's encoder (no range mapping: the image already has the file's
// type) and returns the samples written, band by band.
template <class T>
Bands writeImage(const std::string& path, int w, int h, int bands, const char* pixelType) {
    Bands written(bands, std::vector<float>(std::size_t(w) * std::size_t(h)));
    vigra::ImageExportInfo info(path.c_str());
    info.setPixelType(pixelType);
    if (bands == 1) {
        vigra::BasicImage<T> image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                written[0][std::size_t(y * w + x)] = float(image(x, y) = sample<T>(x, y, 0));
        vigra::exportImage(vigra::srcImageRange(image), info);
    } else {
        vigra::BasicImage<vigra::RGBValue<T>> image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    written[k][std::size_t(y * w + x)] = float(image(x, y)[k] = sample<T>(x, y, k));
        vigra::exportImage(vigra::srcImageRange(image, vigra::RGBAccessor<vigra::RGBValue<T>>()),
                           info);
    }
    return written;
}

Bands writeByType(const std::string& path, int w, int h, int bands, const std::string& type) {
    if (type == "UINT8")
        return writeImage<vigra::UInt8>(path, w, h, bands, "UINT8");
    if (type == "UINT16")
        return writeImage<vigra::UInt16>(path, w, h, bands, "UINT16");
    if (type == "INT16")
        return writeImage<vigra::Int16>(path, w, h, bands, "INT16");
    if (type == "INT32")
        return writeImage<vigra::Int32>(path, w, h, bands, "INT32");
    if (type == "UINT32")
        return writeImage<vigra::UInt32>(path, w, h, bands, "UINT32");
    if (type == "FLOAT")
        return writeImage<float>(path, w, h, bands, "FLOAT");
    return writeImage<double>(path, w, h, bands, "DOUBLE");
}

// What plain VIGRA reads from the file, band by band.
Bands vigraRead(const std::string& path, int bands) {
    vigra::ImageImportInfo info(path.c_str());
    const int w = info.width(), h = info.height();
    Bands read(bands, std::vector<float>(std::size_t(w) * std::size_t(h)));
    if (bands == 1) {
        vigra::FImage image(w, h);
        vigra::importImage(info, vigra::destImage(image));
        std::memcpy(read[0].data(), &*image.begin(), read[0].size() * sizeof(float));
    } else {
        vigra::FRGBImage image(w, h);
        vigra::importImage(info, vigra::destImage(image));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    read[k][std::size_t(y * w + x)] = image(x, y)[k];
    }
    return read;
}

// Reads the file through the entry points (gray or colour by `bands`),
// after checking the queries and the refusal of the other kind.
Bands importThroughLibrary(const std::string& path, int w, int h, int bands) {
    EXPECT_EQ(get_width_c(path.c_str()), w);
    EXPECT_EQ(get_height_c(path.c_str()), h);
    EXPECT_EQ(get_numbands_c(path.c_str()), bands);
    const std::size_t n = std::size_t(w) * std::size_t(h);
    Bands got = sentinelBands(3, n);
    if (bands == 1) {
        EXPECT_EQ(
            imgop_importrgbimage_c(got[0].data(), got[1].data(), got[2].data(), w, h, path.c_str()),
            IMGOP_INVALID);
        EXPECT_TRUE(untouched(got[0]) && untouched(got[1]) && untouched(got[2]));
        EXPECT_EQ(imgop_importgrayimage_c(got[0].data(), w, h, path.c_str()), IMGOP_OK);
        got.resize(1);
    } else {
        EXPECT_EQ(imgop_importgrayimage_c(got[0].data(), w, h, path.c_str()), IMGOP_INVALID);
        EXPECT_TRUE(untouched(got[0]));
        EXPECT_EQ(
            imgop_importrgbimage_c(got[0].data(), got[1].data(), got[2].data(), w, h, path.c_str()),
            IMGOP_OK);
    }
    return got;
}

struct Case {
    const char* extension;
    const char* pixelType;
    int bands;
    bool lossless;  // the file holds exactly the samples written
};

const Case kCases[] = {
    {"bmp", "UINT8", 1, true},  {"bmp", "UINT8", 3, true},  {"gif", "UINT8", 1, true},
    {"gif", "UINT8", 3, false},  // colours quantised
    {"pgm", "UINT8", 1, true},  {"pgm", "UINT16", 1, true}, {"ppm", "UINT8", 3, true},
    {"ppm", "UINT16", 3, true}, {"ras", "UINT8", 1, true},  {"ras", "UINT8", 3, true},
    {"xv", "UINT8", 1, true},   {"xv", "INT32", 1, true},   {"xv", "FLOAT", 1, true},
    {"xv", "DOUBLE", 1, true},  {"xv", "UINT8", 3, true},   {"xv", "FLOAT", 3, true},
    {"tif", "UINT8", 1, true},  {"tif", "UINT16", 1, true}, {"tif", "INT16", 1, true},
    {"tif", "UINT32", 1, true}, {"tif", "FLOAT", 1, true},  {"tif", "DOUBLE", 1, true},
    {"tif", "UINT8", 3, true},  {"tif", "UINT16", 3, true}, {"tif", "FLOAT", 3, true},
    {"png", "UINT8", 1, true},  {"png", "UINT16", 1, true}, {"png", "UINT8", 3, true},
    {"png", "UINT16", 3, true}, {"jpg", "UINT8", 1, false}, {"jpg", "UINT8", 3, false},
    {"hdr", "FLOAT", 3, false},  // RGBE: 8-bit mantissas
};

struct Size {
    int width, height;
};
// 1 x 1, odd sizes, and one large enough for several TIFF strips.
const Size kSizes[] = {{1, 1}, {5, 3}, {2, 7}, {33, 9}, {301, 203}};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.extension << " " << c.pixelType << " " << c.bands << " band(s)";
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.extension) + "_" + info.param.pixelType + "_" +
           (info.param.bands == 1 ? "gray" : "rgb");
}

class WellFormedFile : public ::testing::TestWithParam<Case> {};

TEST_P(WellFormedFile, ReadsTheSamplesVigraReads) {
    const Case& c = GetParam();
    TempDir dir;
    for (const Size& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::string path = dir.file(std::string("image.") + c.extension);
        const Bands written = writeByType(path, size.width, size.height, c.bands, c.pixelType);
        const Bands got = importThroughLibrary(path, size.width, size.height, c.bands);
        const Bands vigra = vigraRead(path, c.bands);
        for (int k = 0; k < c.bands; ++k) {
            EXPECT_TRUE(sameBits(got[k], vigra[k])) << "band " << k;
            if (c.lossless) {
                EXPECT_TRUE(sameBits(got[k], written[k])) << "band " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WellFormedFile, ::testing::ValuesIn(kCases), caseName);

// What importImage reads, or false when it refuses the file.
bool vigraReads(const std::string& path, int bands, Bands* read) {
    try {
        *read = vigraRead(path, bands);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Layouts made with libpng, libtiff and libjpeg: the queries answer what
// ImageImportInfo answers; a file of one colour band (gray, gray+alpha) or
// three reads bitwise what importImage reads (of the reference file where
// VIGRA misreads it), and is refused (outputs
// untouched) where importImage refuses it (8-bit signed TIFF); any other
// (RGBA, CMYK) is refused by both imports, as importImage refuses it.
TEST(WellFormedCodecLayouts, ReadBitwiseAsVigra) {
    TempDir dir;
    for (const CodecFile& file : codecFiles())
        for (const Size& size : kSizes) {
            const int w = size.width, h = size.height;
            SCOPED_TRACE(file.name + " " + std::to_string(w) + "x" + std::to_string(h));
            const std::string path = dir.file(file.name);
            file.write(path, w, h);
            const vigra::ImageImportInfo info(path.c_str());
            EXPECT_EQ(get_width_c(path.c_str()), w);
            EXPECT_EQ(get_height_c(path.c_str()), h);
            EXPECT_EQ(get_numbands_c(path.c_str()), info.numBands());
            const int colour = info.numBands() - info.numExtraBands();
            const int bands = colour == 1 ? 1 : 3;
            Bands vigra, got(3, sentinelBuffer(std::size_t(w) * std::size_t(h)));
            const std::string reference = dir.file("reference-" + file.name);
            if (file.reference)
                file.reference(reference, w, h);
            const bool read = vigraReads(file.reference ? reference : path, bands, &vigra);
            const int status = bands == 1
                                   ? imgop_importgrayimage_c(got[0].data(), w, h, path.c_str())
                                   : imgop_importrgbimage_c(got[0].data(), got[1].data(),
                                                            got[2].data(), w, h, path.c_str());
            EXPECT_EQ(status == IMGOP_OK, read) << "status " << status;
            for (int k = 0; k < bands; ++k)
                EXPECT_TRUE(read ? sameBits(got[std::size_t(k)], vigra[std::size_t(k)])
                                 : untouched(got[std::size_t(k)]))
                    << "band " << k;
        }
}

// A palette with transparency reads as the palette's RGB colours. (VIGRA's
// decoder lets libpng expand it to RGBA rows and reads them as RGB rows:
// shuffled colours.)
TEST(WellFormedCodecLayouts, TransparentPaletteReadsItsColours) {
    TempDir dir;
    const std::string path = dir.file("palette-transparent.png");
    const int w = 7, h = 3;
    imgop_test::writePng(path, w, h, {8, PNG_COLOR_TYPE_PALETTE, false, true});
    const Bands got = importThroughLibrary(path, w, h, 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned index = imgop_test::rasterByte(std::size_t(x), std::size_t(y));
            const std::size_t i = std::size_t(y * w + x);
            EXPECT_EQ(got[0][i], float(index));
            EXPECT_EQ(got[1][i], float(255 - index));
            EXPECT_EQ(got[2][i], float((3 * index) & 0xff));
        }
}

// Files whose decoder warns about metadata only read as VIGRA reads them
// (the warnings are listed in corpus.hpp).
TEST(WellFormedMetadataWarnings, DoNotRefuseTheFile) {
    TempDir dir;
    const int w = 9, h = 4;
    for (const auto& [path, bands] : imgop_test::metadataWarningFiles(dir, w, h)) {
        SCOPED_TRACE(path);
        const Bands got = importThroughLibrary(path, w, h, bands);
        const Bands vigra = vigraRead(path, bands);
        for (int k = 0; k < bands; ++k)
            EXPECT_TRUE(sameBits(got[std::size_t(k)], vigra[std::size_t(k)])) << "band " << k;
    }
}

// A constant image is the most compressible file: PNG (deflate) reaches
// about 1000:1 and LZW TIFF about 500:1 here, under the 4096:1 refused as
// implausible.
TEST(WellFormedCompressed, ConstantImagesStillRead) {
    TempDir dir;
    const int w = 1500, h = 1500;
    for (const char* extension : {"png", "tif", "jpg"}) {
        SCOPED_TRACE(extension);
        const std::string path = dir.file(std::string("flat.") + extension);
        vigra::BImage image(w, h);
        image.init(9);
        vigra::exportImage(vigra::srcImageRange(image), vigra::ImageExportInfo(path.c_str()));
        std::vector<float> dest = sentinelBuffer(std::size_t(w) * h);
        ASSERT_EQ(imgop_importgrayimage_c(dest.data(), w, h, path.c_str()), IMGOP_OK);
        EXPECT_EQ(dest, std::vector<float>(dest.size(), 9.0f));
    }
}

// Layouts VIGRA reads but does not write, made by hand.
struct HandMade {
    const char* name;
    std::string bytes;
    int width, height, bands;
    std::vector<float> firstBand;  // expected samples of band 0
};

// A BMP of the given header size, depth and compression, with a gray
// colour map of 2^bits entries (entry i is gray i) for depths up to 8.
std::string bmpFile(int width, int height, int bits, int compression, unsigned infoSize,
                    const std::string& data) {
    std::string b = "BM";
    auto le32 = [&](unsigned v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [&](unsigned v) {
        b.push_back(char(v & 0xff));
        b.push_back(char(v >> 8));
    };
    const unsigned mapBytes = bits <= 8 ? 4u << bits : 0;
    const unsigned offset = 14 + infoSize + mapBytes;
    le32(unsigned(offset + data.size()));
    le32(0);
    le32(offset);
    le32(infoSize);
    le32(unsigned(width));
    le32(unsigned(height));
    le16(1);
    le16(unsigned(bits));
    le32(unsigned(compression));
    le32(unsigned(data.size()));
    le32(0);
    le32(0);
    le32(0);
    le32(0);
    b.append(infoSize - 40, '\0');
    for (unsigned i = 0; i < mapBytes / 4; ++i) {
        b.append(3, char(i));
        b.push_back(0);
    }
    return b + data;
}

// 4 x 2, RLE8: bottom row a run of four 7s; top row an absolute block 1 2 3 4.
const std::string kRle8Stream("\x04\x07\x00\x00\x00\x04\x01\x02\x03\x04\x00\x00\x00\x01", 14);
// 3 x 2, 8 bits, rows padded to 4 bytes, bottom row first.
const std::string kRows8("\x04\x05\x06\x00\x01\x02\x03\x00", 8);

// An uncompressed 8-bit gray TIFF of 5 x 5 in strips of 2 rows (3 strips,
// the last one short), pixel (x, y) = 10 y + x. VIGRA writes LZW in one strip.
std::string stripTiff() {
    std::string b("II*\0", 4);
    auto put = [&](unsigned v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.push_back(char((v >> (8 * i)) & 0xff));
    };
    const unsigned entries = 10, arrays = 8 + 2 + 12 * entries + 4, pixels = arrays + 24;
    put(8, 4);
    put(entries, 2);
    const unsigned tags[entries][4] = {{256, 3, 1, 5}, {257, 3, 1, 5}, {258, 3, 1, 8},
                                       {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 3, arrays},
                                       {277, 3, 1, 1}, {278, 3, 1, 2}, {279, 4, 3, arrays + 12},
                                       {284, 3, 1, 1}};
    for (const auto& t : tags) {
        put(t[0], 2);
        put(t[1], 2);
        put(t[2], 4);
        put(t[3], 4);
    }
    put(0, 4);
    for (unsigned strip = 0; strip < 3; ++strip)
        put(pixels + strip * 10, 4);
    for (unsigned strip = 0; strip < 3; ++strip)
        put(strip < 2 ? 10 : 5, 4);
    for (int i = 0; i < 25; ++i)
        b.push_back(char(10 * (i / 5) + i % 5));
    return b;
}

std::vector<float> stripTiffPixels() {
    std::vector<float> v;
    for (int i = 0; i < 25; ++i)
        v.push_back(float(10 * (i / 5) + i % 5));
    return v;
}

// A 3 x 2 8-bit SUN raster with a 2-entry colour map (black, white).
std::string mappedSun() {
    std::string b;
    for (unsigned v : {0x59a66a95u, 3u, 2u, 8u, 6u, 1u, 1u, 6u})
        for (int i = 3; i >= 0; --i)
            b.push_back(char((v >> (8 * i)) & 0xff));
    const unsigned char rest[] = {0, 255, 0, 255, 0, 255, 0, 1, 1, 0, 1, 0};
    return b + std::string(reinterpret_cast<const char*>(rest), sizeof rest);
}

// An 8 x 2 RGBE file: a flat row, then a run-length row of four runs of 8
// (VIGRA's reader tells each row apart by its first bytes).
std::string mixedRowsHdr() {
    std::string b = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
    for (int x = 0; x < 8; ++x)
        b += std::string("\x64\x32\x19\x80", 4);
    return b + std::string("\x02\x02\x00\x08\x88\x64\x88\x32\x88\x19\x88\x80", 12);
}

const HandMade kHandMade[] = {
    {"mapped.ras", mappedSun(), 3, 2, 3, {0, 255, 255, 0, 255, 0}},
    {"strips.tif", stripTiff(), 5, 5, 1, stripTiffPixels()},
    {"ascii.pgm",
     "P2\n# two rows\n3 2\n255\n0 1 2\n250 251 255\n",
     3,
     2,
     1,
     {0, 1, 2, 250, 251, 255}},
    {"ascii.ppm", "P3 2 1 255 1 2 3 200 5 6\n", 2, 1, 3, {1, 200}},
    {"ascii.pbm", "P1\n3 2\n0 1 0\n1 0 1\n", 3, 2, 1, {0, 255, 0, 255, 0, 255}},
    {"rle8.bmp", bmpFile(4, 2, 8, 1, 40, kRle8Stream), 4, 2, 1, {1, 2, 3, 4, 7, 7, 7, 7}},
    {"v5header.bmp", bmpFile(3, 2, 8, 0, 124, kRows8), 3, 2, 1, {1, 2, 3, 4, 5, 6}},
    {"v4header.bmp", bmpFile(3, 2, 8, 0, 108, kRows8), 3, 2, 1, {1, 2, 3, 4, 5, 6}},
    {"mixed-rows.hdr", mixedRowsHdr(), 8, 2, 3, {}},
};

TEST(WellFormedHandMade, ReadLikeVigra) {
    TempDir dir;
    for (const HandMade& file : kHandMade) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.file(file.name);
        std::ofstream(path, std::ios::binary) << file.bytes;
        const Bands got = importThroughLibrary(path, file.width, file.height, file.bands);
        const Bands vigra = vigraRead(path, file.bands);
        for (int k = 0; k < file.bands; ++k)
            EXPECT_TRUE(sameBits(got[k], vigra[k])) << "band " << k;
        if (!file.firstBand.empty()) {
            EXPECT_EQ(got[0], file.firstBand);
        }
    }
}

// Layouts whose decoder returns uninitialised memory or wrong pixels are
// refused like unreadable files: raw PBM, text PNM above 8 bits, 4-bit BMP.
TEST(WellFormedRefused, LayoutsVigraMisreads) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"raw.pbm", std::string("P4\n3 2\n\x40\xa0", 9)},
                 {"ascii16.pgm", "P2\n3 2\n65535\n1 2 3 4 5 6\n"},
                 {"4bit.bmp", bmpFile(3, 2, 4, 0, 40, std::string("\x12\x30\0\0\x45\x60\0\0", 8))}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.file(file.name);
        std::ofstream(path, std::ios::binary) << file.bytes;
        EXPECT_EQ(get_width_c(path.c_str()), 0);
        std::vector<float> dest = sentinelBuffer(3 * 2);
        EXPECT_EQ(imgop_importgrayimage_c(dest.data(), 3, 2, path.c_str()), IMGOP_FAILED);
        EXPECT_TRUE(untouched(dest));
    }
}

// EXR files hold four bands (RGBA): the queries read them; the gray import
// finds the wrong kind, the colour import the wrong band count, as with
// plain VIGRA's ImageImportInfo and importImage.
TEST(WellFormedExr, QueriesReadFourBandsImportsRefuse) {
    TempDir dir;
    const std::string path = dir.file("rgba.exr");
    vigra::BasicImage<vigra::TinyVector<float, 4>> rgba(3, 2);
    rgba.init(vigra::TinyVector<float, 4>(0.5f, 0.25f, 1.0f, 1.0f));
    vigra::exportImage(vigra::srcImageRange(rgba), vigra::ImageExportInfo(path.c_str()));
    EXPECT_EQ(get_width_c(path.c_str()), 3);
    EXPECT_EQ(get_height_c(path.c_str()), 2);
    EXPECT_EQ(get_numbands_c(path.c_str()), 4);
    Bands got = sentinelBands(3, 6);
    EXPECT_EQ(imgop_importgrayimage_c(got[0].data(), 3, 2, path.c_str()), IMGOP_INVALID);
    EXPECT_EQ(
        imgop_importrgbimage_c(got[0].data(), got[1].data(), got[2].data(), 3, 2, path.c_str()),
        IMGOP_FAILED);
    EXPECT_TRUE(untouched(got[0]) && untouched(got[1]) && untouched(got[2]));
}

}  // namespace
