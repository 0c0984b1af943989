// One table over all 40 entry points, guarding every faster path behind
// them: a call leaves its inputs (buffers, kernels, matrices and files) byte
// for byte as they were, a second call gives the same bits, and 8 threads
// calling at once on shared inputs each get the bits of one call alone.
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace {

using imgop_test::Bands;
using imgop_test::kSentinel;
using imgop_test::TempDir;

// Odd sides, neither a multiple of any vector width nor of a strip.
constexpr int W = 263, H = 151;
// One side is widened before the product so that it is computed in std::size_t: 263 * 151 = 39713.
constexpr std::size_t kPixels = std::size_t(W) * H;
constexpr int kThreads = 8;

// Everything a call reads. Images hold structure (a few smooth waves and
// noise, 0..255) so that edges, regions and distances all occur.
struct Inputs {
    // Each holds kPixels floats, row by row. The tensor calls read xx, xy and yy as the three
    // components of one symmetric tensor per pixel.
    std::vector<float> image, levels, xx, xy, yy;
    // The weights add up to 1 (4 * 0.0625 + 4 * 0.125 + 0.25), as do those of `smoothing` and
    // `kernel9`; those of `derivative` add up to 0.
    std::vector<double> kernel3x3 = {0.0625, 0.125,  0.0625, 0.125, 0.25,
                                     0.125,  0.0625, 0.125,  0.0625};
    std::vector<double> derivative = {0.5, 0.0, -0.5};
    std::vector<double> smoothing = {0.25, 0.5, 0.25};
    std::vector<double> kernel9 = {0.02, 0.05, 0.1, 0.15, 0.36, 0.15, 0.1, 0.05, 0.02};
    // Stored by columns: entries 2, 5 and 8 form the affine bottom row 0, 0, 1, and the shift
    // (3.5, -2.25) stands in entries 6 and 7.
    std::vector<double> matrix = {0.9, 0.2, 0.0, -0.15, 1.05, 0.0, 3.5, -2.25, 1.0};
    // These are paths, not contents; Snapshot reads the bytes behind them.
    std::string gray, rgb;  // files written by the library in the setup

    // Only names the two files. SetUpTestSuite writes them afterwards, because the pixels they
    // hold are computed here first.
    explicit Inputs(const TempDir& dir)
        : image(kPixels),
          levels(kPixels),
          xx(kPixels),
          xy(kPixels),
          yy(kPixels),
          gray(dir.file("gray.tif")),
          rgb(dir.file("rgb.tif")) {
        const auto noise = imgop_test::randomImage(W, H, 7u, -12.0f, 12.0f);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t i = std::size_t(y) * W + x;
                // The wave stays within 38..218, that is 128 plus or minus 90.
                const float wave = float(128.0 + 90.0 * std::sin(x / 9.0) * std::cos(y / 6.0));
                // The clamp is what bounds the levels below: 255 / 64 rounds down to 3, whereas a
                // value of 256 would open a fifth level.
                image[i] = std::fmin(255.0f, std::fmax(0.0f, wave + noise[i]));
                levels[i] = std::floor(image[i] / 64.0f);  // 0..3, 0 the background
                // xx grows with the image while yy falls, and neither goes below zero: a pixel of
                // 100 gives xx = 1.0 and yy = 3.1. xy follows the noise instead and so takes both
                // signs.
                xx[i] = image[i] * 0.01f;
                yy[i] = (255.0f - image[i]) * 0.02f;
                xy[i] = noise[i] * 0.1f;
            }
    }
};

// Everything a call produced: its result, its output buffers (six, big
// enough for a crack-edge image or a doubled size, pre-filled with the
// sentinel) and the bytes of every file it wrote into its own folder.
struct Outcome {
    // A placeholder until runOnce stores the result of the call.
    int result = -99;
    // The largest output, the crack-edge image, has (2W - 1) * (2H - 1) = 525 * 301 = 158025
    // pixels and fits into 4 * 39713 = 158852. The rest keeps the sentinel and is compared too, so
    // a stray write that differs between two runs shows up.
    Bands out = imgop_test::sentinelBands(6, 4 * kPixels);
    std::string file;
    float* o(int k) { return out[std::size_t(k)].data(); }
};

// A file that cannot be opened gives an empty string, which lets runOnce ask for files a call may
// not have written.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Buffers go through sameBits, because == on floats would take a NaN as different from itself and
// -0 as equal to 0. Both outcomes must have the same number of buffers, which the initializer in
// Outcome provides.
bool sameOutcome(const Outcome& a, const Outcome& b) {
    if (a.result != b.result || a.file != b.file)
        return false;
    for (std::size_t k = 0; k < a.out.size(); ++k)
        if (!imgop_test::sameBits(a.out[k], b.out[k]))
            return false;
    return true;
}

// The library's main, looked up by name (it is not declared in the header).
int libraryMain() {
    // The static is initialized once even when eight threads arrive together, and the handle is
    // never closed, so `main` stays callable. RTLD_LOCAL keeps the library's symbols out of the
    // global lookup.
    static void* const library = dlopen(IMGOP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // -98 and -97 differ from the 0 the table expects, so a failed comparison tells a library that
    // did not load from one without a `main`.
    if (library == nullptr)
        return -98;
    // Looking the name up through the handle finds the library's `main` and not the one of this
    // test program.
    auto run = reinterpret_cast<imgop_main_fn>(dlsym(library, "main"));
    return run == nullptr ? -97 : run();
}

// A call writes its file (if any) as `path`.
using Run = std::function<int(const Inputs&, Outcome&, const std::string& path)>;

// A row of the table. An `expected` of zero or more must be met exactly; a negative one marks a
// region count, of which the tests require only that it exceeds 1. `run` is called from several
// threads at once, so it may write only to the Outcome and path it is given.
struct Call {
    const char* name;
    int expected;
    Run run;
};

const int OK = IMGOP_OK;

// The array has no written size, so that TableCoversTheWholeInterface can count its rows; a new
// entry point needs a row here and a new count there.
const Call kCalls[] = {
    {"foo", 5,
     [](const Inputs&, Outcome& o, const std::string&) {
         // The array is local because the inputs are const and shared between threads, while foo
         // gets a pointer it may write through. All six values are copied to the outcome,
         // including the last, which lies beyond the length of 5 passed.
         std::vector<double> values = {1.5, -2.0, 0.25, 8.0, -0.0, 3.0};
         const int result = foo(values.data(), 5);
         for (std::size_t i = 0; i < values.size(); ++i)
             o.out[0][i] = float(values[i]);
         return result;
     }},
    {"main", 0, [](const Inputs&, Outcome&, const std::string&) { return libraryMain(); }},
    {"get_width_c", W,
     [](const Inputs& in, Outcome&, const std::string&) { return get_width_c(in.gray.c_str()); }},
    {"get_height_c", H,
     [](const Inputs& in, Outcome&, const std::string&) { return get_height_c(in.rgb.c_str()); }},
    {"get_numbands_c", 3,
     [](const Inputs& in, Outcome&, const std::string&) { return get_numbands_c(in.rgb.c_str()); }},
    {"importgrayimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_importgrayimage_c(o.o(0), W, H, in.gray.c_str());
     }},
    {"importrgbimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_importrgbimage_c(o.o(0), o.o(1), o.o(2), W, H, in.rgb.c_str());
     }},
    {"exportgrayimage", OK,
     [](const Inputs& in, Outcome&, const std::string& path) {
         // The suffix must be one of the two runOnce looks for, or the bytes written would never
         // be compared.
         return imgop_exportgrayimage_c(in.image.data(), W, H, (path + ".png").c_str());
     }},
    {"exportrgbimage", OK,
     [](const Inputs& in, Outcome&, const std::string& path) {
         return imgop_exportrgbimage_c(in.image.data(), in.levels.data(), in.xx.data(), W, H,
                                       (path + ".tif").c_str());
     }},
    {"convolveimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_convolveimage_c(in.image.data(), o.o(0), in.kernel3x3.data(), W, H, 3, 3);
     }},
    {"separableconvolveimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         // The lengths follow the order of the kernels: 9 for `kernel9`, 3 for `smoothing`.
         // Unequal lengths exercise the two directions with different reaches.
         return imgop_separableconvolveimage_c(in.image.data(), o.o(0), in.kernel9.data(),
                                               in.smoothing.data(), W, H, 9, 3);
     }},
    {"gaussiansmoothing", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_gaussiansmoothing_c(in.image.data(), o.o(0), W, H, 2.0f);
     }},
    {"gaussiangradient", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_gaussiangradient_c(in.image.data(), o.o(0), o.o(1), W, H, 1.5f);
     }},
    {"gaussiangradientmagnitude", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_gaussiangradientmagnitude_c(in.image.data(), o.o(0), W, H, 1.0f);
     }},
    {"laplacianofgaussian", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_laplacianofgaussian_c(in.image.data(), o.o(0), W, H, 1.0f);
     }},
    {"hessianmatrixofgaussian", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_hessianmatrixofgaussian_c(in.image.data(), o.o(0), o.o(1), o.o(2), W, H,
                                                1.2f);
     }},
    {"simplesharpening", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_simplesharpening_c(in.image.data(), o.o(0), W, H, 0.7f);
     }},
    {"gaussiansharpening", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_gaussiansharpening_c(in.image.data(), o.o(0), W, H, 0.8f, 1.5f);
     }},
    {"nonlineardiffusion", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_nonlineardiffusion_c(in.image.data(), o.o(0), W, H, 8.0f, 3.0f);
     }},
    {"structuretensor", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_structuretensor_c(in.image.data(), o.o(0), o.o(1), o.o(2), W, H, 1.0f, 3.0f);
     }},
    {"boundarytensor", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_boundarytensor_c(in.image.data(), o.o(0), o.o(1), o.o(2), W, H, 1.5f);
     }},
    {"boundarytensor1", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_boundarytensor1_c(in.image.data(), o.o(0), o.o(1), o.o(2), W, H, 1.5f);
     }},
    {"gradientenergytensor", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_gradientenergytensor_c(in.image.data(), in.derivative.data(),
                                             in.smoothing.data(), o.o(0), o.o(1), o.o(2), W, H, 3,
                                             3);
     }},
    {"tensoreigenrepresentation", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_tensoreigenrepresentation_c(in.xx.data(), in.xy.data(), in.yy.data(), o.o(0),
                                                  o.o(1), o.o(2), W, H);
     }},
    {"tensortrace", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_tensortrace_c(in.xx.data(), in.xy.data(), in.yy.data(), o.o(0), W, H);
     }},
    {"tensortoedgecorner", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_tensortoedgecorner_c(in.xx.data(), in.xy.data(), in.yy.data(), o.o(0), o.o(1),
                                           o.o(2), W, H);
     }},
    {"hourglassfilter", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_hourglassfilter_c(in.xx.data(), in.xy.data(), in.yy.data(), o.o(0), o.o(1),
                                        o.o(2), W, H, 1.0f, 0.4f);
     }},
    {"resizeimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         // Enlarges the columns and shrinks the rows: 263 x 151 becomes 523 x 76. These 39748
         // pixels are 35 more than the source has, so a buffer of kPixels would be too small.
         return imgop_resizeimage_c(in.image.data(), o.o(0), W, H, 2 * W - 3, H / 2 + 1, 3);
     }},
    {"rotateimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_rotateimage_c(in.image.data(), o.o(0), W, H, 33.0f, 3);
     }},
    {"affinewarpimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_affinewarpimage_c(in.image.data(), o.o(0), in.matrix.data(), W, H, 2);
     }},
    {"reflectimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_reflectimage_c(in.image.data(), o.o(0), W, H, 3);
     }},
    {"fouriertransform", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_fouriertransform_c(in.image.data(), o.o(0), o.o(1), W, H);
     }},
    {"labelimage", -1,  // the count, filled in by the test from one call
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_labelimage_c(in.levels.data(), o.o(0), W, H);
     }},
    {"watersheds", -1,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_watersheds_c(in.image.data(), o.o(0), W, H);
     }},
    {"regionimagetocrackedgeimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_regionimagetocrackedgeimage_c(in.levels.data(), o.o(0), W, H, -1.0f);
     }},
    {"distancetransform", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         // Three variants, selected by the last argument, each with a buffer of its own so that
         // none overwrites another. The first two are compared through their buffers; the returned
         // result is that of the third.
         imgop_distancetransform_c(in.levels.data(), o.o(1), W, H, 0.0f, 0);
         imgop_distancetransform_c(in.levels.data(), o.o(2), W, H, 0.0f, 1);
         return imgop_distancetransform_c(in.levels.data(), o.o(0), W, H, 0.0f, 2);
     }},
    {"discerosion", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_discerosion_c(in.image.data(), o.o(0), W, H, 3);
     }},
    {"discdilation", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_discdilation_c(in.image.data(), o.o(0), W, H, 2);
     }},
    {"cannyedgeimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_cannyedgeimage_c(in.image.data(), o.o(0), W, H, 1.5f, 4.0f, 255.0f);
     }},
    {"differenceofexponentialedgeimage", OK,
     [](const Inputs& in, Outcome& o, const std::string&) {
         return imgop_differenceofexponentialedgeimage_c(in.image.data(), o.o(0), W, H, 1.5f, 2.0f,
                                                         255.0f);
     }},
};

// One call in a folder of its own; the bytes of the file it wrote, if any.
Outcome runOnce(const Call& call, const Inputs& in) {
    // A folder per call keeps threads running the same row from writing to one path. The file must
    // be read back before `dir` goes out of scope.
    TempDir dir;
    Outcome outcome;
    const std::string path = dir.file("out");
    outcome.result = call.run(in, outcome, path);
    // A row writes at most one file, so the joined string is that file's bytes, or empty if there
    // was none.
    for (const char* ext : {".png", ".tif"})
        outcome.file += fileBytes(path + ext);
    return outcome;
}

// The same call on kThreads threads at once, all released together.
std::vector<Outcome> runConcurrently(const Call& call, const Inputs& in) {
    // Sized before any thread starts and never resized, so each thread can store into its own
    // element without a lock.
    std::vector<Outcome> outcomes(kThreads);
    // Counts down from 8 as the threads arrive, and the last arrival releases them all. Without
    // it, a short call could finish on the first thread before the next had started, and nothing
    // would overlap.
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    // `t` is captured by value because the loop goes on changing it. The other captures are
    // references to locals and parameters, which hold because every thread is joined before the
    // return.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            // Yielding lets the remaining threads arrive even on a machine with fewer cores than
            // threads.
            while (waiting.load() > 0)
                std::this_thread::yield();
            outcomes[std::size_t(t)] = runOnce(call, in);
        });
    for (std::thread& thread : threads)
        thread.join();
    return outcomes;
}

// Every input, bit for bit, input files included.
struct Snapshot {
    std::vector<std::vector<float>> images;
    std::vector<std::vector<double>> arrays;
    std::string gray, rgb;
    // Copies the arrays and reads both files from disk again, so each Snapshot shows the state at
    // the moment it is made.
    explicit Snapshot(const Inputs& in)
        : images{in.image, in.levels, in.xx, in.xy, in.yy},
          arrays{in.kernel3x3, in.derivative, in.smoothing, in.kernel9, in.matrix},
          gray(fileBytes(in.gray)),
          rgb(fileBytes(in.rgb)) {}
    bool operator==(const Snapshot& other) const {
        if (gray != other.gray || rgb != other.rgb || arrays != other.arrays)
            return false;
        for (std::size_t k = 0; k < images.size(); ++k)
            if (!imgop_test::sameBits(images[k], other.images[k]))
                return false;
        return true;
    }
};

// The inputs are built once for the whole suite and shared by its tests, which therefore must not
// change them; later tests would otherwise start from different data.
class EveryEntryPoint : public ::testing::Test {
protected:
    // The order matters: the folder first, then the inputs that take their paths from it, then the
    // files. The get_ and import rows read these files, so they depend on both exports having
    // succeeded.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        inputs_ = new Inputs(*dir_);
        const Inputs& in = *inputs_;
        ASSERT_EQ(imgop_exportgrayimage_c(in.image.data(), W, H, in.gray.c_str()), OK);
        // The bands are three different images, so the file has the 3 bands get_numbands_c is
        // expected to report.
        ASSERT_EQ(imgop_exportrgbimage_c(in.image.data(), in.levels.data(), in.xx.data(), W, H,
                                         in.rgb.c_str()),
                  OK);
    }
    static void TearDownTestSuite() {
        delete inputs_;
        delete dir_;
    }
    static TempDir* dir_;
    static Inputs* inputs_;
};

// Null until the setup has run; deleting a null pointer does nothing, so the teardown also copes
// with a setup that stopped early.
TempDir* EveryEntryPoint::dir_ = nullptr;
Inputs* EveryEntryPoint::inputs_ = nullptr;

TEST_F(EveryEntryPoint, TableCoversTheWholeInterface) {
    EXPECT_EQ(sizeof kCalls / sizeof kCalls[0], 40u);
}

TEST_F(EveryEntryPoint, LeavesInputsAsTheyWere) {
    // Taken once and compared after each row. A changed input keeps failing for the rows that
    // follow, so the first name reported is the call that changed it.
    const Snapshot before(*inputs_);
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        runOnce(call, *inputs_);
        EXPECT_TRUE(Snapshot(*inputs_) == before);
    }
}

TEST_F(EveryEntryPoint, SecondCallGivesTheSameBits) {
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        const Outcome first = runOnce(call, *inputs_);
        // A region count is not known beforehand. It must exceed 1, and sameOutcome below then
        // requires the second call to return the same count.
        if (call.expected >= 0)
            EXPECT_EQ(first.result, call.expected);
        else
            EXPECT_GT(first.result, 1);  // several regions
        EXPECT_TRUE(sameOutcome(runOnce(call, *inputs_), first));
    }
}

TEST_F(EveryEntryPoint, EightThreadsGiveTheBitsOfOne) {
    const Snapshot before(*inputs_);
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        // The reference comes from a call made before the threads start, so each of the eight is
        // held against a run without competition.
        const Outcome alone = runOnce(call, *inputs_);
        const std::vector<Outcome> together = runConcurrently(call, *inputs_);
        for (int t = 0; t < kThreads; ++t)
            EXPECT_TRUE(sameOutcome(together[std::size_t(t)], alone)) << "thread " << t;
    }
    // One comparison after all rows, so a failure here does not name the call;
    // LeavesInputsAsTheyWere does that for calls made singly.
    EXPECT_TRUE(Snapshot(*inputs_) == before);
}

}  // namespace
