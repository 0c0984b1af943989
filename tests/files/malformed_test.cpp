// Malformed image files through the five file entry points: every call runs
// in a forked child, so that a crash or a hang fails the test instead of the
// test program.
//
// Bounds checked on every call:
//  - time: the child is killed by SIGALRM after kCallSeconds (a hang);
//  - memory: the child's peak resident set may grow by at most
//    kMaxGrowthBytes over the parent's (measured with wait4's ru_maxrss,
//    which works the same with and without AddressSanitizer, unlike
//    RLIMIT_AS, which ASan's shadow mappings exceed at once). A decoder that
//    fills gigabytes for a tiny file exceeds it long before the alarm.
#include <signal.h>
#include <sys/resource.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "corpus.hpp"
#include "test_support.hpp"

namespace {

using imgop_test::sentinelBuffer;
using imgop_test::untouched;

constexpr unsigned kCallSeconds = 20;  // generous for the sanitizer build
constexpr long kMaxGrowthBytes = 256L << 20;

// What one call did, as seen from the parent.
struct Outcome {
    bool exited = false;  // false: killed by a signal (crash, abort, alarm)
    int signal = 0;
    int result = -1;           // the entry point's result, when exited
    bool outputsKept = false;  // the outputs still hold the sentinel
    long growthBytes = 0;
};

// Runs call() in a child; call returns the entry point's result and sets
// *kept to whether its outputs are untouched.
template <class Call>
Outcome inChild(Call call) {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    struct Findings {
        int result, kept;
    };
    imgop_test::ChildOptions options;
    options.timeoutSeconds = kCallSeconds;
    const auto child = imgop_test::runInChild(
        [&] {
            bool kept = false;
            const int result = call(&kept);
            return Findings{result, kept ? 1 : 0};
        },
        options);
    Outcome outcome;
    outcome.exited = child.completed();
    outcome.signal = child.signal;
    outcome.result = child.reported ? child.value.result : -1;
    outcome.outputsKept = child.value.kept != 0;
    outcome.growthBytes = child.peakRssBytes - self.ru_maxrss * 1024L;
    return outcome;
}

struct Expected {
    const char* file;
    int width, height, bands;  // query results
    int gray, rgb;             // import results with the queried size
};

// Every file is refused (queries 0, imports 1) except those whose header is
// intact and whose pixel data is corrupt: the queries answer from the
// header, the imports of the file's kind give 1 with nothing written. The
// files come from earlier fuzzing of the import path, from the fuzz
// targets, and from cutting or corrupting valid files.
const Expected kFiles[] = {
    {"bmp_read_8bit_data_intoverflow_SEGV.bmp", 0, 0, 0, 1, 1},
    {"bmp_read_rle8_data_hang.bmp", 0, 0, 0, 1, 1},
    {"empty.png", 0, 0, 0, 1, 1},
    {"exr_header-attribute_1.5GB-alloc.exr", 0, 0, 0, 1, 1},
    {"gif_decodeGIF_SEGV_gray.gif", 0, 0, 0, 1, 1},
    {"gif_decodeGIF_heap-overflow-write_SEGV.gif", 0, 0, 0, 1, 1},
    {"huge_100k.pgm", 0, 0, 0, 1, 1},
    {"huge_100k_8.bmp", 0, 0, 0, 1, 1},
    {"huge_20kx20k_rgb8.tif", 0, 0, 0, 1, 1},
    {"pnm_skip_comment-at-EOF_hang.pnm", 0, 0, 0, 1, 1},
    {"pnm_truncated-header_uninit-size.pgm", 0, 0, 0, 1, 1},
    {"sun_scanline_heap-overread_rgb.ras", 0, 0, 0, 1, 1},
    {"sun_truncated-header_uninit-size.ras", 0, 0, 0, 1, 1},
    {"text.png", 0, 0, 0, 1, 1},
    {"tiff_init_2.5GB-alloc.tif", 0, 0, 0, 1, 1},
    {"tiff_scanline_heap-overread_rgb.tif", 0, 0, 0, 1, 1},
    {"trunc_png_half.png", 640, 480, 1, 1, 2},
    {"trunc_tif_100B.tif", 0, 0, 0, 1, 1},
    {"trunc_tif_half.tif", 0, 0, 0, 1, 1},
    {"viff_201M-bands_width0.xv", 0, 0, 0, 1, 1},
    // Layouts VIGRA's TIFF decoder cannot read: it returns uninitialised pixels.
    {"tiff_tiled_uninit-pixels.tif", 0, 0, 0, 1, 1},
    {"tiff_separate-planes_uninit-pixels_rgb.tif", 0, 0, 0, 1, 1},
    // An 800-byte progressive JPEG whose coefficient buffers fill 20 GB.
    {"jpeg_progressive_60000x60000_20GB.jpg", 0, 0, 0, 1, 1},
    // A 2-entry SUN colour map indexed by 200 and 255 (read past the map).
    {"sun_colour-map-index-beyond-map_overread.ras", 0, 0, 0, 1, 1},
    // Headers intact, pixel data corrupt: VIGRA ignores the decoder's error
    // and returns uninitialised pixels (found with valgrind over the fuzz
    // corpus). The TIFF headers still answer the queries.
    {"hdr_bad-run-length-row_uninit-pixels.hdr", 0, 0, 0, 1, 1},
    {"tiff_corrupt-lzw-strip_uninit-pixels.tif", 11, 2, 1, 1, 2},
    {"tiff_corrupt-strip_uninit-pixels_rgb.tif", 245, 1, 3, 2, 1},
    // Found by the fuzz targets in fuzz/.
    {"bmp_rle8_no-end-of-bitmap_hang.bmp", 0, 0, 0, 1, 1},
    {"exr_chlist-size-mismatch_800MB-alloc.exr", 0, 0, 0, 1, 1},
    {"gif_frame-ends-early_SEGV_rgb.gif", 0, 0, 0, 1, 1},
    {"gif_lzw-beyond-colour-table_SEGV.gif", 0, 0, 0, 1, 1},
    {"hdr_nul-in-header_4GB-alloc.hdr", 0, 0, 0, 1, 1},
    {"pnm_comment-ends-in-CR_hang.pgm", 0, 0, 0, 1, 1},
    {"sun_1bit_null-deref_SEGV.ras", 0, 0, 0, 1, 1},
    {"tiff_float-format-1bit_heap-overread.tif", 0, 0, 0, 1, 1},
    {"tiff_ycbcr-subsampled_heap-overread_rgb.tif", 0, 0, 0, 1, 1},
    // Pixel data a decoder reports only as a warning (libjpeg invents the
    // missing or corrupt blocks), or as an error after some rows: a 64 x 64
    // JPEG cut to 2/3 of its bytes, one with garbage in its entropy data, a
    // PNG with a wrong IDAT CRC, an LZW TIFF whose last strip is corrupt.
    {"jpeg_truncated-two-thirds_gray.jpg", 64, 64, 1, 1, 2},
    {"jpeg_truncated-two-thirds_rgb.jpg", 64, 64, 3, 2, 1},
    {"jpeg_corrupt-entropy_rgb.jpg", 64, 64, 3, 2, 1},
    {"png_bad-idat-crc_gray.png", 64, 64, 1, 1, 2},
    {"png_bad-idat-crc_rgb.png", 64, 64, 3, 2, 1},
    {"tiff_last-strip-corrupt_late-error.tif", 16, 12, 1, 1, 2},
    // Found by the fuzz targets after PNG, JPEG and TIFF moved to direct
    // decoding: a JPEG header libjpeg rejects (its state leaked).
    {"jpeg_bad-header_leak.jpg", 0, 0, 0, 1, 1},
    // A flat HDR row, then one VIGRA reads as run-length encoded and finds
    // broken (it printed "bad scanline data" and returned garbage).
    {"hdr_flat-then-bad-run-length-row_prints.hdr", 0, 0, 0, 1, 1},
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.file; }

class MalformedFile : public ::testing::TestWithParam<Expected> {
protected:
    std::string path() const {
        return std::string(IMGOP_TEST_DATA_DIR) + "/malformed/" + GetParam().file;
    }

    static void expectSafe(const Outcome& outcome, const char* call) {
        EXPECT_TRUE(outcome.exited) << call << " killed by signal " << outcome.signal
                                    << (outcome.signal == SIGALRM ? " (hang)" : "");
        EXPECT_LE(outcome.growthBytes, kMaxGrowthBytes) << call << " memory growth";
    }
};

TEST_P(MalformedFile, QueriesReturnTheDocumentedValue) {
    const std::string file = path();
    const Expected& e = GetParam();
    const struct {
        const char* name;
        int (*query)(const char*);
        int expected;
    } queries[] = {{"get_width_c", get_width_c, e.width},
                   {"get_height_c", get_height_c, e.height},
                   {"get_numbands_c", get_numbands_c, e.bands}};
    for (const auto& q : queries) {
        const Outcome outcome = inChild([&](bool* kept) {
            *kept = true;
            return q.query(file.c_str());
        });
        expectSafe(outcome, q.name);
        EXPECT_EQ(outcome.result, q.expected) << q.name;
    }
}

// The imports get the size the queries report, or 3 x 2 for a refused file
// (a refused file is unreadable, whatever size is passed).
int importWidth(const Expected& e) { return e.width > 0 ? e.width : 3; }
int importHeight(const Expected& e) { return e.height > 0 ? e.height : 2; }

TEST_P(MalformedFile, GrayImportFailsSafely) {
    const std::string file = path();
    const Expected& e = GetParam();
    const int w = importWidth(e), h = importHeight(e);
    const Outcome outcome = inChild([&](bool* kept) {
        std::vector<float> dest = sentinelBuffer(std::size_t(w) * std::size_t(h));
        const int result = imgop_importgrayimage_c(dest.data(), w, h, file.c_str());
        *kept = untouched(dest);
        return result;
    });
    expectSafe(outcome, "imgop_importgrayimage_c");
    EXPECT_EQ(outcome.result, e.gray);
    EXPECT_TRUE(outcome.outputsKept);  // nothing is written on failure
}

TEST_P(MalformedFile, RgbImportFailsSafely) {
    const std::string file = path();
    const Expected& e = GetParam();
    const int w = importWidth(e), h = importHeight(e);
    const Outcome outcome = inChild([&](bool* kept) {
        const std::size_t n = std::size_t(w) * std::size_t(h);
        std::vector<float> red = sentinelBuffer(n), green = red, blue = red;
        const int result =
            imgop_importrgbimage_c(red.data(), green.data(), blue.data(), w, h, file.c_str());
        *kept = untouched(red) && untouched(green) && untouched(blue);
        return result;
    });
    expectSafe(outcome, "imgop_importrgbimage_c");
    EXPECT_EQ(outcome.result, e.rgb);
    EXPECT_TRUE(outcome.outputsKept);  // the colour import writes only on success
}

std::string fileName(const ::testing::TestParamInfo<Expected>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedFile, ::testing::ValuesIn(kFiles), fileName);

// ------------------------------------------------------------ nothing printed

// Every file of the malformed corpus, and a well-formed one of every format
// and codec layout, through the five file entry points in a child whose
// fd 1 and 2 go to a file: the file stays empty. The child installs libtiff
// handlers of its own first, as a host may: they are still installed
// afterwards and were never called (the library's handlers are per handle).
std::vector<std::string> wellFormedCorpus(const imgop_test::TempDir& dir) {
    std::vector<std::string> paths;
    vigra::BRGBImage rgb(33, 9);
    vigra::BImage gray(33, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 33; ++x) {
            gray(x, y) = imgop_test::rasterByte(std::size_t(x), std::size_t(y));
            rgb(x, y) = vigra::RGBValue<unsigned char>(gray(x, y), 255 - gray(x, y), 7);
        }
    for (const char* extension : {"bmp", "gif", "pgm", "ppm", "ras", "xv", "tif", "png", "jpg"}) {
        for (const bool colour : {false, true}) {
            paths.push_back(dir.file(std::string(colour ? "rgb." : "gray.") + extension));
            const vigra::ImageExportInfo info(paths.back().c_str());
            if (colour)
                vigra::exportImage(vigra::srcImageRange(rgb), info);
            else
                vigra::exportImage(vigra::srcImageRange(gray), info);
        }
    }
    paths.push_back(dir.file("rgb.hdr"));
    vigra::FRGBImage hdr(33, 9, vigra::RGBValue<float>(0.5f, 1.5f, 2.5f));
    vigra::exportImage(vigra::srcImageRange(hdr), vigra::ImageExportInfo(paths.back().c_str()));
    paths.push_back(dir.file("rgba.exr"));
    vigra::BasicImage<vigra::TinyVector<float, 4>> rgba(5, 3);
    vigra::exportImage(vigra::srcImageRange(rgba), vigra::ImageExportInfo(paths.back().c_str()));
    for (const auto& file : imgop_test::metadataWarningFiles(dir, 33, 9))
        paths.push_back(file.first);
    for (const imgop_test::CodecFile& file : imgop_test::codecFiles()) {
        paths.push_back(dir.file(file.name));
        file.write(paths.back(), 33, 9);
    }
    return paths;
}

int hostTiffMessages = 0;
void hostTiffHandler(const char*, const char*, va_list) { ++hostTiffMessages; }

// All five entry points on one file, with buffers of the queried size.
void callEveryFileEntryPoint(const std::string& path) {
    int w = get_width_c(path.c_str()), h = get_height_c(path.c_str());
    get_numbands_c(path.c_str());
    if (w <= 0 || h <= 0 || long(w) * h > (16L << 20))
        w = h = 2;
    std::vector<float> a(std::size_t(w) * std::size_t(h)), b = a, c = a;
    imgop_importgrayimage_c(a.data(), w, h, path.c_str());
    imgop_importrgbimage_c(a.data(), b.data(), c.data(), w, h, path.c_str());
}

TEST(MalformedAndWellFormed, NothingPrintedHostTiffHandlersKept) {
    imgop_test::TempDir dir;
    std::vector<std::string> paths = wellFormedCorpus(dir);
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(IMGOP_TEST_DATA_DIR) + "/malformed"))
        paths.push_back(entry.path().string());
    imgop_test::ChildOptions options;
    options.timeoutSeconds = 10 * kCallSeconds;
    const auto child = imgop_test::runInChild(
        [&] {
            TIFFSetErrorHandler(hostTiffHandler);
            TIFFSetWarningHandler(hostTiffHandler);
            for (const std::string& path : paths)
                callEveryFileEntryPoint(path);
            const bool kept = TIFFSetErrorHandler(hostTiffHandler) == hostTiffHandler &&
                              TIFFSetWarningHandler(hostTiffHandler) == hostTiffHandler;
            return !kept ? 3 : hostTiffMessages != 0 ? 4 : 0;
        },
        options);
    ASSERT_TRUE(child.completed()) << "child killed by signal " << child.signal;
    EXPECT_NE(child.value, 3) << "the host's libtiff handlers were replaced";
    EXPECT_NE(child.value, 4) << "the host's libtiff handlers were called";
    EXPECT_EQ(child.value, 0);
    EXPECT_EQ(child.out + child.err, "") << "printed while reading " << paths.size() << " files";
}

// The harness itself: a child that hangs or crashes is reported, not waited
// for (so the checks above can fail).
TEST(MalformedHarness, ReportsCrashes) {
    const Outcome outcome = inChild([](bool*) -> int { std::abort(); });
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.signal, SIGABRT);
}

}  // namespace
