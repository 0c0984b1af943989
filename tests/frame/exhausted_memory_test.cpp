// Exhausted memory: every entry point runs in a forked child whose address
// space is limited to what it already maps plus a little, so every temporary
// image of the test size fails to allocate. Each call must return its failure
// value (never crash) and, where it promises to, leave its outputs untouched;
// entry points that need no temporary image still succeed.
//
// Not under AddressSanitizer: its shadow mappings exceed any RLIMIT_AS.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "test_support.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IMGOP_ADDRESS_SPACE_LIMITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define IMGOP_ADDRESS_SPACE_LIMITS 0
#endif
#endif
#ifndef IMGOP_ADDRESS_SPACE_LIMITS
#define IMGOP_ADDRESS_SPACE_LIMITS 1
#endif

namespace {

using imgop_test::kSentinel;
using imgop_test::TempDir;
using imgop_test::untouched;

// 2048 x 2048: a float image is 16 MiB, a byte image 4 MiB; the child may map
// 2 MiB more than it has, enough for kernels and bookkeeping only.
constexpr int kSide = 2048;
constexpr std::size_t kPixels = std::size_t(kSide) * kSide;
constexpr long kHeadroomBytes = 2L << 20;

// (Both convolutions, the Gaussian filters and the structure tensor keep
// only rows of a strip between their passes, and the linear resize that
// does not shrink columns only blocks of rows: no temporary image, so they
// succeed under the limit.)

// Host buffers, all allocated before the limit: src (0..255) and six outputs
// pre-filled with the sentinel; out[0] is large enough for a crack-edge image.
struct Buffers {
    std::vector<float> src;
    std::vector<std::vector<float>> out;
    std::vector<double> kernel = std::vector<double>(9, 1.0 / 9.0);
    Buffers() : src(kPixels), out(imgop_test::sentinelBands(6, kPixels)) {
        out[0].resize(4 * kPixels, kSentinel);
        for (std::size_t i = 0; i < kPixels; ++i)
            src[i] = float((i * 7919) % 256);
    }
    float* o(int k) { return out[std::size_t(k)].data(); }
};

struct Call {
    const char* name;
    int expected;    // result under the limit
    int outputs;     // out[0 .. outputs-1] are written by the call
    bool untouched;  // they must still hold the sentinel afterwards (where the
                     // header promises it; VIGRA's Gaussian filters may fail
                     // after writing)
    std::function<int(Buffers&, const std::string& dir)> run;
};

// The bytes the process maps now (VmSize).
long mappedBytes() {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
        pages = -1;
    if (statm != nullptr)
        std::fclose(statm);
    return pages * sysconf(_SC_PAGESIZE);
}

// Runs the call in a child under the limit. Returns false when the child
// did not exit normally (a crash); else *result and *kept are its findings.
bool runLimited(const Call& call, Buffers& buffers, const std::string& dir, int* result,
                bool* kept) {
    struct Findings {
        int result, kept;
    };
    const auto child = imgop_test::runInChild([&] {
        // Big blocks straight from mmap, none kept in the heap for reuse.
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);
        malloc_trim(0);
        if (!imgop_test::setLimit(RLIMIT_AS, rlim_t(mappedBytes() + kHeadroomBytes)))
            _exit(imgop_test::kChildLimitRefused);
        Findings findings = {call.run(buffers, dir), 1};
        for (int k = 0; k < call.outputs; ++k)
            if (!untouched(buffers.out[std::size_t(k)]))
                findings.kept = 0;
        return findings;
    });
    *result = child.reported ? child.value.result : -99;
    *kept = child.value.kept != 0;
    return child.completed();
}

const int F = IMGOP_FAILED, OK = IMGOP_OK, R = IMGOP_REGIONS_FAILED;
const int n = kSide;

// Every entry point except foo and main (which allocate nothing).
const Call kCalls[] = {
    {"get_width_c", n, 0, true,
     [](Buffers&, const std::string& d) { return get_width_c((d + "/gray.tif").c_str()); }},
    {"importgray (TIFF)", F, 1, false,
     [](Buffers& b, const std::string& d) {
         return imgop_importgrayimage_c(b.o(0), n, n, (d + "/gray.tif").c_str());
     }},
    {"importrgb (TIFF)", F, 3, true,
     [](Buffers& b, const std::string& d) {
         return imgop_importrgbimage_c(b.o(0), b.o(1), b.o(2), n, n, (d + "/rgb.tif").c_str());
     }},
    {"exportgray (PGM)", F, 0, true,
     [](Buffers& b, const std::string& d) {
         return imgop_exportgrayimage_c(b.src.data(), n, n, (d + "/out.pgm").c_str());
     }},
    {"exportrgb (TIFF)", F, 0, true,
     [](Buffers& b, const std::string& d) {
         const float* s = b.src.data();
         return imgop_exportrgbimage_c(s, s, s, n, n, (d + "/out.tif").c_str());
     }},
    {"convolveimage", OK, 0, false,
     [](Buffers& b, const std::string&) {
         return imgop_convolveimage_c(b.src.data(), b.o(0), b.kernel.data(), n, n, 3, 3);
     }},
    {"separableconvolveimage", OK, 1, false,
     [](Buffers& b, const std::string&) {
         return imgop_separableconvolveimage_c(b.src.data(), b.o(0), b.kernel.data(),
                                               b.kernel.data(), n, n, 3, 3);
     }},
    {"gaussiansmoothing", OK, 1, false,
     [](Buffers& b, const std::string&) {
         return imgop_gaussiansmoothing_c(b.src.data(), b.o(0), n, n, 1.0f);
     }},
    {"gaussiangradient", OK, 2, false,
     [](Buffers& b, const std::string&) {
         return imgop_gaussiangradient_c(b.src.data(), b.o(0), b.o(1), n, n, 1.0f);
     }},
    {"gaussiangradientmagnitude", OK, 1, false,
     [](Buffers& b, const std::string&) {
         return imgop_gaussiangradientmagnitude_c(b.src.data(), b.o(0), n, n, 1.0f);
     }},
    {"laplacianofgaussian", OK, 1, false,
     [](Buffers& b, const std::string&) {
         return imgop_laplacianofgaussian_c(b.src.data(), b.o(0), n, n, 1.0f);
     }},
    {"hessianmatrixofgaussian", OK, 3, false,
     [](Buffers& b, const std::string&) {
         return imgop_hessianmatrixofgaussian_c(b.src.data(), b.o(0), b.o(1), b.o(2), n, n, 1.0f);
     }},
    {"simplesharpening", OK, 0, false,
     [](Buffers& b, const std::string&) {
         return imgop_simplesharpening_c(b.src.data(), b.o(0), n, n, 1.0f);
     }},
    {"gaussiansharpening", OK, 1, false,
     [](Buffers& b, const std::string&) {
         return imgop_gaussiansharpening_c(b.src.data(), b.o(0), n, n, 1.0f, 1.0f);
     }},
    {"nonlineardiffusion", F, 1, true,
     [](Buffers& b, const std::string&) {
         return imgop_nonlineardiffusion_c(b.src.data(), b.o(0), n, n, 8.0f, 2.0f);
     }},
    {"structuretensor", OK, 3, false,
     [](Buffers& b, const std::string&) {
         return imgop_structuretensor_c(b.src.data(), b.o(0), b.o(1), b.o(2), n, n, 1.0f, 1.0f);
     }},
    {"boundarytensor", F, 3, true,
     [](Buffers& b, const std::string&) {
         return imgop_boundarytensor_c(b.src.data(), b.o(0), b.o(1), b.o(2), n, n, 1.0f);
     }},
    {"boundarytensor1", F, 3, true,
     [](Buffers& b, const std::string&) {
         return imgop_boundarytensor1_c(b.src.data(), b.o(0), b.o(1), b.o(2), n, n, 1.0f);
     }},
    {"gradientenergytensor", F, 3, true,
     [](Buffers& b, const std::string&) {
         return imgop_gradientenergytensor_c(b.src.data(), b.kernel.data(), b.kernel.data(), b.o(0),
                                             b.o(1), b.o(2), n, n, 3, 3);
     }},
    {"tensoreigenrepresentation", OK, 0, false,  // reads and writes the host buffers only
     [](Buffers& b, const std::string&) {
         const float* s = b.src.data();
         return imgop_tensoreigenrepresentation_c(s, s, s, b.o(0), b.o(1), b.o(2), n, n);
     }},
    {"tensortrace", OK, 0, false,
     [](Buffers& b, const std::string&) {
         const float* s = b.src.data();
         return imgop_tensortrace_c(s, s, s, b.o(0), n, n);
     }},
    {"tensortoedgecorner", OK, 0, false,  // reads and writes the host buffers only
     [](Buffers& b, const std::string&) {
         const float* s = b.src.data();
         return imgop_tensortoedgecorner_c(s, s, s, b.o(0), b.o(1), b.o(2), n, n);
     }},
    {"hourglassfilter", OK, 0, false,  // a result that cannot overflow goes straight out
     [](Buffers& b, const std::string&) {
         const float* s = b.src.data();
         return imgop_hourglassfilter_c(s, s, s, b.o(0), b.o(1), b.o(2), n, n, 1.0f, 0.4f);
     }},
    {"hourglassfilter in place", F, 3, true,  // reads a copy of the inputs
     [](Buffers& b, const std::string&) {
         return imgop_hourglassfilter_c(b.o(0), b.o(1), b.o(2), b.o(0), b.o(1), b.o(2), n, n, 1.0f,
                                        0.4f);
     }},
    {"resizeimage (linear)", F, 1, true,  // shrinking columns: a temporary image
     [](Buffers& b, const std::string&) {
         return imgop_resizeimage_c(b.src.data(), b.o(0), n, n, n - 1, n - 1, 1);
     }},
    {"resizeimage (linear, enlarging columns)", OK, 0, false,  // rows of a block only
     [](Buffers& b, const std::string&) {
         return imgop_resizeimage_c(b.src.data(), b.o(0), n, n, n - 1, n + 1, 1);
     }},
    {"resizeimage (cubic)", F, 1, true,
     [](Buffers& b, const std::string&) {
         return imgop_resizeimage_c(b.src.data(), b.o(0), n, n, n - 1, n + 1, 3);
     }},
    {"rotateimage", F, 1, true,
     [](Buffers& b, const std::string&) {
         return imgop_rotateimage_c(b.src.data(), b.o(0), n, n, 30.0f, 3);
     }},
    {"affinewarpimage", F, 1, true,
     [](Buffers& b, const std::string&) {
         const double m[9] = {1, 0, 0, 0, 1, 0, 0.5, 0.5, 1};
         return imgop_affinewarpimage_c(b.src.data(), b.o(0), m, n, n, 1);
     }},
    {"reflectimage", OK, 0, false,
     [](Buffers& b, const std::string&) {
         return imgop_reflectimage_c(b.src.data(), b.o(0), n, n, 3);
     }},
    {"fouriertransform", F, 2, true,
     [](Buffers& b, const std::string&) {
         return imgop_fouriertransform_c(b.src.data(), b.o(0), b.o(1), n, n);
     }},
    {"labelimage", R, 1, true,
     [](Buffers& b, const std::string&) { return imgop_labelimage_c(b.src.data(), b.o(0), n, n); }},
    {"watersheds", R, 1, true,
     [](Buffers& b, const std::string&) { return imgop_watersheds_c(b.src.data(), b.o(0), n, n); }},
    {"regionimagetocrackedgeimage", OK, 0, false,
     [](Buffers& b, const std::string&) {
         return imgop_regionimagetocrackedgeimage_c(b.src.data(), b.o(0), n, n, -1.0f);
     }},
    {"distancetransform", F, 1, true,
     [](Buffers& b, const std::string&) {
         return imgop_distancetransform_c(b.src.data(), b.o(0), n, n, 0.0f, 2);
     }},
    {"discerosion", OK, 0, false,  // rows within the radius only
     [](Buffers& b, const std::string&) {
         return imgop_discerosion_c(b.src.data(), b.o(0), n, n, 2);
     }},
    {"discdilation", OK, 0, false,
     [](Buffers& b, const std::string&) {
         return imgop_discdilation_c(b.src.data(), b.o(0), n, n, 2);
     }},
    {"discerosion overlapping", F, 1, true,  // reads a copy of the source
     [](Buffers& b, const std::string&) {
         return imgop_discerosion_c(b.o(0) + 1, b.o(0), n, n, 2);
     }},
    {"cannyedgeimage", F, 1, true,
     [](Buffers& b, const std::string&) {
         return imgop_cannyedgeimage_c(b.src.data(), b.o(0), n, n, 1.0f, 1.0f, 255.0f);
     }},
    {"differenceofexponentialedgeimage", F, 1, true,
     [](Buffers& b, const std::string&) {
         return imgop_differenceofexponentialedgeimage_c(b.src.data(), b.o(0), n, n, 1.0f, 1.0f,
                                                         255.0f);
     }},
};

}  // namespace

TEST(ExhaustedMemory, EveryEntryPointFailsCleanly) {
    if (!IMGOP_ADDRESS_SPACE_LIMITS)
        GTEST_SKIP() << "address-space limits do not work under this sanitizer";
    TempDir dir;
    Buffers buffers;
    const float* s = buffers.src.data();
    ASSERT_EQ(imgop_exportgrayimage_c(s, n, n, dir.file("gray.tif").c_str()), IMGOP_OK);
    ASSERT_EQ(imgop_exportrgbimage_c(s, s, s, n, n, dir.file("rgb.tif").c_str()), IMGOP_OK);
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        int result = 0;
        bool kept = false;
        if (!runLimited(call, buffers, dir.path().string(), &result, &kept)) {
            ADD_FAILURE() << "crashed or could not run";
            continue;
        }
        EXPECT_EQ(result, call.expected);
        if (call.untouched) {
            EXPECT_TRUE(kept);
        }
    }
}
