// File queries, import and export through the public entry points.
#include <sys/stat.h>

#include <fstream>
#include <limits>

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "test_support.hpp"

using imgop_test::sentinelBuffer;
using imgop_test::TempDir;
using imgop_test::untouched;

namespace {

// 0..255 ramp with both ends present, so an 8-bit export maps it unchanged.
std::vector<float> byteRamp(int width, int height) {
    std::vector<float> image(std::size_t(width) * height);
    // 37 is odd and so shares no factor with 256: the first 256 pixels take 256 different values.
    // Pixel 7, for example, is 259 % 256 = 3.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = float((i * 37) % 256);
    // Needs at least two pixels. Pixel 1 would be 37 without the override. With 0 and 255 both
    // present the export's scale is 255 / (255 - 0) = 1, so values come back unchanged even from
    // images with fewer than 256 pixels.
    image[0] = 0.0f;
    image[1] = 255.0f;
    return image;
}

std::vector<float> importGray(const std::string& path, int width, int height) {
    std::vector<float> out(std::size_t(width) * height);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that has a result. After a failed import the test goes on with whatever the buffer
    // holds.
    EXPECT_EQ(imgop_importgrayimage_c(out.data(), width, height, path.c_str()), IMGOP_OK);
    return out;
}

// Three band buffers of n samples, filled with sentinels so that a refused import can be checked
// for writes in any of them.
struct Rgb {
    std::vector<float> r, g, b;
    explicit Rgb(std::size_t n)
        : r(sentinelBuffer(n)), g(sentinelBuffer(n)), b(sentinelBuffer(n)) {}
    bool untouched() const {
        // The qualified name is needed: a plain untouched here would find this member function and
        // not the helper for a single buffer.
        return imgop_test::untouched(r) && imgop_test::untouched(g) && imgop_test::untouched(b);
    }
};

bool exists(const std::string& path) {
    struct stat info;
    // Unlike lstat, stat follows links, so this asks whether the path leads to anything.
    return stat(path.c_str(), &info) == 0;
}

// GoogleTest builds a new fixture object for every test, so each one starts with a folder of its
// own and file names can repeat between tests.
class Files : public ::testing::Test {
protected:
    TempDir dir;

    // Returns the full path, so a call can be nested directly in an import. A failed export is
    // recorded but does not stop the test.
    std::string writeGray(const std::string& name, const std::vector<float>& image, int width,
                          int height) {
        std::string path = dir.file(name);
        EXPECT_EQ(imgop_exportgrayimage_c(image.data(), width, height, path.c_str()), IMGOP_OK);
        return path;
    }

    std::string writeRgb(const std::string& name, int width, int height) {
        std::size_t n = std::size_t(width) * height;
        std::vector<float> r(n, 10.0f), g(n, 20.0f), b(n, 30.0f);
        // The other pixels are (10, 20, 30). Only formats with float samples give these back: an
        // 8-bit export maps 10..255 onto 0..255, which turns 20 into 10 and 30 into 21. PNG files
        // made here therefore serve for size and band checks, and the test of values uses TIFF.
        r[n - 1] = 255.0f;  // span 10..255 so the image is not constant
        std::string path = dir.file(name);
        EXPECT_EQ(imgop_exportrgbimage_c(r.data(), g.data(), b.data(), width, height, path.c_str()),
                  IMGOP_OK);
        return path;
    }
};

}  // namespace

TEST_F(Files, QueriesReportSizeAndBands) {
    // Width and height differ, so swapped queries would be noticed.
    std::string gray = writeGray("gray.png", byteRamp(640, 480), 640, 480);
    EXPECT_EQ(get_width_c(gray.c_str()), 640);
    EXPECT_EQ(get_height_c(gray.c_str()), 480);
    EXPECT_EQ(get_numbands_c(gray.c_str()), 1);
    std::string rgb = writeRgb("rgb.png", 7, 5);
    for (int i = 0; i < 3; ++i) {  // repeated queries answer the same
        EXPECT_EQ(get_width_c(rgb.c_str()), 7);
        EXPECT_EQ(get_height_c(rgb.c_str()), 5);
        EXPECT_EQ(get_numbands_c(rgb.c_str()), 3);
    }
}

TEST_F(Files, UnreadablePathsQueryAsZeroAndImportAsFailure) {
    std::string text = dir.file("notes.png");
    // The name says PNG but the contents do not, so a query has to look into the file. The
    // temporary stream closes at once, which puts the text on disk before the queries run.
    std::ofstream(text) << "this is not an image\n";
    std::string fifo = dir.file("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening it would block
    for (const std::string& path :
         {dir.file("missing.png"), text, fifo, dir.path().string(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get_width_c(path.c_str()), 0);
        EXPECT_EQ(get_height_c(path.c_str()), 0);
        EXPECT_EQ(get_numbands_c(path.c_str()), 0);
        // Four samples match the requested 2 x 2, and the sentinels reveal a write that comes
        // before the failure is found.
        std::vector<float> out = sentinelBuffer(4);
        EXPECT_EQ(imgop_importgrayimage_c(out.data(), 2, 2, path.c_str()), IMGOP_FAILED);
        EXPECT_TRUE(untouched(out));
        Rgb rgb(4);
        EXPECT_EQ(
            imgop_importrgbimage_c(rgb.r.data(), rgb.g.data(), rgb.b.data(), 2, 2, path.c_str()),
            IMGOP_FAILED);
        EXPECT_TRUE(rgb.untouched());
    }
}

TEST_F(Files, EightBitGrayImportsByValue) {
    // 13 x 7 is 91 pixels, enough for the two ends that make the export an identity. All values
    // are whole numbers, so the float vectors can be compared exactly.
    std::vector<float> image = byteRamp(13, 7);
    std::string path = writeGray("ramp.pgm", image, 13, 7);
    EXPECT_EQ(importGray(path, 13, 7), image);
}

TEST_F(Files, SixteenBitGrayIsNotScaled) {
    // VIGRA fills a new image with zeros, so the three pixels not set below are 0 in the expected
    // result.
    vigra::UInt16Image image(3, 2);
    image(0, 0) = 0;
    image(1, 0) = 1000;
    // VIGRA indexes by (x, y): (2, 1) in an image 3 wide is sample 1 * 3 + 2 = 5, the last one.
    image(2, 1) = 65535;
    std::string path = dir.file("deep.tif");
    // Written with VIGRA directly, since the entry points take float samples only and could not
    // ask for a 16-bit file.
    vigra::exportImage(srcImageRange(image),
                       vigra::ImageExportInfo(path.c_str()).setPixelType("UINT16"));
    std::vector<float> out = importGray(path, 3, 2);
    EXPECT_EQ(out, (std::vector<float>{0, 1000, 0, 0, 0, 65535}));
}

TEST_F(Files, FloatTiffRoundTripIsBitExact) {
    std::vector<float> image = imgop_test::randomImage(9, 4, 7, -1e6f, 1e6f);
    // The special values sit among random ones: the smallest denormal, negative zero, NaN and
    // infinity. The 8-bit formats refuse the last two, as RefusedExportsCreateNoFile shows; float
    // formats must store them.
    image[3] = std::numeric_limits<float>::denorm_min();
    image[4] = -0.0f;
    image[5] = std::numeric_limits<float>::quiet_NaN();
    image[6] = std::numeric_limits<float>::infinity();
    for (const char* name : {"float.tif", "float.xv"}) {
        std::vector<float> out = importGray(writeGray(name, image, 9, 4), 9, 4);
        // Compared as bytes, because == would call NaN different from itself and accept 0.0 in
        // place of -0.0.
        EXPECT_EQ(std::memcmp(out.data(), image.data(), image.size() * sizeof(float)), 0) << name;
    }
}

TEST_F(Files, RgbPixelLandsInItsBands) {
    std::string path = writeRgb("rgb.tif", 4, 3);
    Rgb rgb(12);
    ASSERT_EQ(imgop_importrgbimage_c(rgb.r.data(), rgb.g.data(), rgb.b.data(), 4, 3, path.c_str()),
              IMGOP_OK);
    // TIFF keeps the float samples, so the values appear as writeRgb() set them, without
    // stretching. Sample 11 is the last of 4 x 3 and the one with red 255, which also tells the
    // last pixel from the first.
    EXPECT_EQ(rgb.r[0], 10.0f);
    EXPECT_EQ(rgb.g[0], 20.0f);
    EXPECT_EQ(rgb.b[0], 30.0f);
    EXPECT_EQ(rgb.r[11], 255.0f);
    EXPECT_EQ(rgb.g[11], 20.0f);
}

// Size mismatch (3) is found before the kind (2); nothing is written on either.
TEST_F(Files, ImportChecksSizeThenKind) {
    std::string gray = writeGray("gray.png", byteRamp(5, 4), 5, 4);
    std::string rgb = writeRgb("rgb.png", 5, 4);
    // The paths are references to gray and rgb above, which live until the end of the test. Each
    // file is tried at its true size with both import functions, then at wrong, empty and negative
    // sizes, where both must give the same status although only one fits the kind of file.
    struct Case {
        const std::string& path;
        int width, height, gray_status, rgb_status;
    } cases[] = {
        {gray, 5, 4, IMGOP_OK, IMGOP_INVALID},
        {rgb, 5, 4, IMGOP_INVALID, IMGOP_OK},
        {gray, 4, 4, IMGOP_SIZE_MISMATCH, IMGOP_SIZE_MISMATCH},
        {gray, 5, 5, IMGOP_SIZE_MISMATCH, IMGOP_SIZE_MISMATCH},
        {rgb, 4, 4, IMGOP_SIZE_MISMATCH, IMGOP_SIZE_MISMATCH},
        {rgb, 5, 3, IMGOP_SIZE_MISMATCH, IMGOP_SIZE_MISMATCH},
        {rgb, 0, 0, IMGOP_SIZE_MISMATCH, IMGOP_SIZE_MISMATCH},
        {rgb, -5, 4, IMGOP_SIZE_MISMATCH, IMGOP_SIZE_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        // 25 samples hold the largest size in the table, 5 x 5, so even an import that wrongly
        // went ahead there would stay inside the buffer.
        std::vector<float> out = sentinelBuffer(25);
        EXPECT_EQ(imgop_importgrayimage_c(out.data(), c.width, c.height, c.path.c_str()),
                  c.gray_status);
        // Sentinels are checked only for refused imports, as a successful one is meant to
        // overwrite them.
        if (c.gray_status != IMGOP_OK) {
            EXPECT_TRUE(untouched(out));
        }
        Rgb bands(25);
        EXPECT_EQ(imgop_importrgbimage_c(bands.r.data(), bands.g.data(), bands.b.data(), c.width,
                                         c.height, c.path.c_str()),
                  c.rgb_status);
        if (c.rgb_status != IMGOP_OK) {
            EXPECT_TRUE(bands.untouched());
        }
    }
}

// Formats without float samples map the image's range linearly onto 0..255,
// then round the double result half up (-1..1: 0 is exactly 127.5, 128).
TEST_F(Files, EightBitExportStretchesTheRange) {
    // The result is (value - min) * 255 / (max - min). For -1..1 the scale is 127.5. For 0..255 it
    // is 1 and nothing changes. For 0..100 it is 2.55 and takes 20 to 51.
    struct Case {
        std::vector<float> values, expected;
    } cases[] = {
        {{-1.0f, 0.0f, 1.0f}, {0.0f, 128.0f, 255.0f}},
        {{0.0f, 17.0f, 255.0f}, {0.0f, 17.0f, 255.0f}},
        {{0.0f, 20.0f, 100.0f}, {0.0f, 51.0f, 255.0f}},
        // 50 * (255.0 / 100) is 127.49999999999999 in double: no half, 127.
        {{0.0f, 50.0f, 100.0f}, {0.0f, 127.0f, 255.0f}},
    };
    for (const Case& c : cases)
        for (const char* name : {"m.png", "m.bmp", "m.pgm", "m.ras"})
            EXPECT_EQ(importGray(writeGray(name, c.values, 3, 1), 3, 1), c.expected) << name;
}

TEST_F(Files, ColourExportSharesOneMappingAcrossBands) {
    // The range over all three bands is 0..10, so 5 maps to 127.5 and rounds to 128. If each band
    // had its own range, the constant green and blue would come out as 0 instead, so this tells
    // the two apart.
    std::vector<float> red{0.0f, 10.0f}, five{5.0f, 5.0f};
    std::string path = dir.file("shared.png");
    ASSERT_EQ(imgop_exportrgbimage_c(red.data(), five.data(), five.data(), 2, 1, path.c_str()),
              IMGOP_OK);
    Rgb rgb(2);
    ASSERT_EQ(imgop_importrgbimage_c(rgb.r.data(), rgb.g.data(), rgb.b.data(), 2, 1, path.c_str()),
              IMGOP_OK);
    EXPECT_EQ(rgb.r, (std::vector<float>{0.0f, 255.0f}));
    EXPECT_EQ(rgb.g, (std::vector<float>{128.0f, 128.0f}));
    EXPECT_EQ(rgb.b, (std::vector<float>{128.0f, 128.0f}));
}

TEST_F(Files, RefusedExportsCreateNoFile) {
    // Six samples fit 2 x 3, the size used wherever the size is not itself the reason for the
    // refusal.
    std::vector<float> image(6, 1.0f);
    // A single bad sample is enough for a refusal, and it stands in the middle, so checking just
    // the first or last value would miss it.
    std::vector<float> with_nan{0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    std::vector<float> with_inf{0.0f, 1.0f, -std::numeric_limits<float>::infinity(), 0, 0, 0};
    struct Case {
        const char* name;
        const std::vector<float>& data;
        int width, height;
    } cases[] = {
        {"zero_width.png", image, 0, 3}, {"zero_height.gif", image, 2, 0},
        {"negative.png", image, -2, 3},  {"negative.tif", image, 2, -3},
        {"nan.png", with_nan, 2, 3},     {"inf.jpg", with_inf, 2, 3},
        {"unknown.xyz", image, 2, 3},    {"no_extension", image, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.name);
        EXPECT_EQ(imgop_exportgrayimage_c(c.data.data(), c.width, c.height, path.c_str()),
                  IMGOP_FAILED);
        // Only red carries the NaN or infinity while green and blue stay ordinary, so one bad band
        // must make the whole colour export fail.
        EXPECT_EQ(imgop_exportrgbimage_c(c.data.data(), image.data(), image.data(), c.width,
                                         c.height, path.c_str()),
                  IMGOP_FAILED);
        // One check after both exports is enough, as neither may leave a file under this name.
        EXPECT_FALSE(exists(path));
    }
}

TEST_F(Files, ExportFailuresReturnOne) {
    std::vector<float> image{1.0f, 2.0f};
    // Several levels of the path are missing, and the export must fail rather than create them.
    std::string in_missing_dir = dir.file("no/such/dir/x.png");
    EXPECT_EQ(imgop_exportgrayimage_c(image.data(), 2, 1, in_missing_dir.c_str()), IMGOP_FAILED);
    std::string exr = dir.file("three.exr");  // EXR takes neither one nor three bands
    EXPECT_EQ(imgop_exportrgbimage_c(image.data(), image.data(), image.data(), 2, 1, exr.c_str()),
              IMGOP_FAILED);
}

TEST_F(Files, NanIsKeptByFloatFormats) {
    std::vector<float> image{std::numeric_limits<float>::quiet_NaN(), 2.0f};
    std::vector<float> out = importGray(writeGray("nan.tif", image, 2, 1), 2, 1);
    // NaN is unequal to itself, so isnan takes the place of a comparison. The neighbour must still
    // be 2, which shows that the NaN did not disturb the other sample.
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 2.0f);
}
