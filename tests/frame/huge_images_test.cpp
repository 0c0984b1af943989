// Images of more than INT_MAX pixels, on sparse buffers (mmap with
// MAP_NORESERVE) that are read-only after their corner pixels are set: reads
// of the rest map the shared zero page and take no memory, and any write
// crashes. Each call runs in a forked child (with a timeout), so an entry
// point that wrote, or traversed the image instead of refusing it, fails the
// test without filling the machine's memory. Every entry point whose VIGRA
// iterators step between rows in int refuses such images with its failure
// value; just below the limit they work.
//
// Release build only: the sanitizers' shadow memory does not take mappings
// of this size. Skipped where the machine refuses the mapping.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "test_support.hpp"

namespace {

using imgop_test::sentinelBuffer;

// A zero-filled anonymous mapping of `count` floats that reserves no memory.
class SparseBuffer {
public:
    explicit SparseBuffer(std::size_t count) : bytes_(count * sizeof(float)) {
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<float*>(p);
    }
    ~SparseBuffer() {
        if (data_ != nullptr)
            munmap(data_, bytes_);
    }
    SparseBuffer(const SparseBuffer&) = delete;
    SparseBuffer& operator=(const SparseBuffer&) = delete;
    float* data() const { return data_; }
    // From now on every write to the buffer faults.
    bool makeReadOnly() { return mprotect(data_, bytes_, PROT_READ) == 0; }

private:
    std::size_t bytes_;
    float* data_;
};

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// 46341 x 46341 is the smallest square above INT_MAX pixels.
constexpr int kSide = 46341;
constexpr std::size_t kPixels = std::size_t(kSide) * kSide;
static_assert(kPixels > std::size_t(INT_MAX), "the test size must pass INT_MAX pixels");

// The four corner pixels of a width x height buffer.
std::vector<std::size_t> corners(std::int64_t width, std::int64_t height) {
    const auto at = [&](std::int64_t x, std::int64_t y) { return std::size_t(y * width + x); };
    return {at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1)};
}

// The result of run() in a forked child, or -99 when the child crashed
// (a write to a read-only buffer) or ran into the timeout.
template <class Run>
int inChild(Run run) {
    imgop_test::ChildOptions options;
    options.timeoutSeconds = 20;
    const auto child = imgop_test::runInChild([&] { return int(run()); }, options);
    return child.completed() ? child.value : -99;
}

// Sparse src and six outputs, all zero-filled; freeze() sets src's corners
// (of the widest test shapes) to 1..4 and makes every buffer read-only, so a
// write to an output faults.
struct Huge : ::testing::Test {
    std::vector<std::unique_ptr<SparseBuffer>> buffers;

    void SetUp() override {
        if (kSanitized)
            GTEST_SKIP() << "sanitizer shadow memory cannot cover sparse mappings this large";
        for (int i = 0; i < 7; ++i) {
            buffers.push_back(std::make_unique<SparseBuffer>(kPixels));
            if (buffers.back()->data() == nullptr)
                GTEST_SKIP() << "the machine refuses a sparse mapping of " << kPixels * 4
                             << " bytes";
        }
    }
    // Sets src's corners for a width x height image and freezes every buffer.
    void freeze(std::int64_t width, std::int64_t height) {
        const auto c = corners(width, height);
        for (std::size_t k = 0; k < c.size(); ++k)
            src()[c[k]] = float(k + 1);
        for (auto& buffer : buffers)
            ASSERT_TRUE(buffer->makeReadOnly());
    }
    float* src() { return buffers[0]->data(); }
    float* out(int k) { return buffers[std::size_t(k) + 1]->data(); }
};

using Run = std::function<int(const float* s, float* const* o, int w, int h)>;
struct Call {
    const char* name;
    int failure;
    Run run;
};

const Call kCalls[] = {
    {"convolveimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         const double k[1] = {1.0};
         return imgop_convolveimage_c(s, o[0], k, w, h, 1, 1);
     }},
    {"separableconvolveimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         const double k[1] = {1.0};
         return imgop_separableconvolveimage_c(s, o[0], k, k, w, h, 1, 1);
     }},
    {"gaussiansmoothing", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_gaussiansmoothing_c(s, o[0], w, h, 0.0f);
     }},
    {"gaussiangradient", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_gaussiangradient_c(s, o[0], o[1], w, h, 1.0f);
     }},
    {"gaussiangradientmagnitude", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_gaussiangradientmagnitude_c(s, o[0], w, h, 1.0f);
     }},
    {"laplacianofgaussian", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_laplacianofgaussian_c(s, o[0], w, h, 1.0f);
     }},
    {"hessianmatrixofgaussian", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_hessianmatrixofgaussian_c(s, o[0], o[1], o[2], w, h, 1.0f);
     }},
    {"simplesharpening", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_simplesharpening_c(s, o[0], w, h, 1.0f);
     }},
    {"gaussiansharpening", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_gaussiansharpening_c(s, o[0], w, h, 1.0f, 0.0f);
     }},
    {"nonlineardiffusion", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_nonlineardiffusion_c(s, o[0], w, h, 1.0f, 1.0f);
     }},
    {"structuretensor", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_structuretensor_c(s, o[0], o[1], o[2], w, h, 1.0f, 0.0f);
     }},
    {"boundarytensor", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_boundarytensor_c(s, o[0], o[1], o[2], w, h, 0.1f);
     }},
    {"boundarytensor1", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_boundarytensor1_c(s, o[0], o[1], o[2], w, h, 0.1f);
     }},
    {"gradientenergytensor", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_gradientenergytensor_c(s, nullptr, nullptr, o[0], o[1], o[2], w, h, 0, 0);
     }},
    {"tensoreigenrepresentation", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_tensoreigenrepresentation_c(s, s, s, o[0], o[1], o[2], w, h);
     }},
    {"tensortoedgecorner", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_tensortoedgecorner_c(s, s, s, o[0], o[1], o[2], w, h);
     }},
    {"hourglassfilter", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_hourglassfilter_c(s, s, s, o[0], o[1], o[2], w, h, 1.0f, 0.4f);
     }},
    {"resizeimage (from)", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_resizeimage_c(s, o[0], w, h, 4, 4, 0);
     }},
    {"resizeimage (to)", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_resizeimage_c(s, o[0], 4, 4, w, h, 1);
     }},
    {"rotateimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_rotateimage_c(s, o[0], w, h, 30.0f, 1);
     }},
    {"affinewarpimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         const double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
         return imgop_affinewarpimage_c(s, o[0], m, w, h, 1);
     }},
    {"reflectimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_reflectimage_c(s, o[0], w, h, 1);
     }},
    {"fouriertransform", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_fouriertransform_c(s, o[0], o[1], w, h);
     }},
    {"labelimage", IMGOP_REGIONS_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_labelimage_c(s, o[0], w, h);
     }},
    {"watersheds", IMGOP_REGIONS_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_watersheds_c(s, o[0], w, h);
     }},
    {"regionimagetocrackedgeimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_regionimagetocrackedgeimage_c(s, o[0], w, h, 1.0f);
     }},
    {"distancetransform", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_distancetransform_c(s, o[0], w, h, 0.0f, 0);
     }},
    {"discerosion", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_discerosion_c(s, o[0], w, h, 1);
     }},
    {"discdilation", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_discdilation_c(s, o[0], w, h, 1);
     }},
    {"cannyedgeimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_cannyedgeimage_c(s, o[0], w, h, 1.0f, 1.0f, 1.0f);
     }},
    {"differenceofexponentialedgeimage", IMGOP_FAILED,
     [](const float* s, float* const* o, int w, int h) {
         return imgop_differenceofexponentialedgeimage_c(s, o[0], w, h, 1.0f, 1.0f, 1.0f);
     }},
};

}  // namespace

// Each size passes INT_MAX pixels (in the image, or in dest for crack edges)
// and fits the sparse buffers.
TEST_F(Huge, EveryViewedImageAboveIntMaxPixelsIsRefusedUntouched) {
    freeze(kSide, kSide);
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{kSide, kSide}, {65536, 32768}, {INT_MAX / 2 + 1, 2}};
    float* outs[6] = {out(0), out(1), out(2), out(3), out(4), out(5)};
    for (const Size& size : sizes)
        for (const Call& call : kCalls) {
            SCOPED_TRACE(std::string(call.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            EXPECT_EQ(inChild([&] { return call.run(src(), outs, size.width, size.height); }),
                      call.failure);
        }
    // 23171 x 23171 is below the limit, but its crack-edge image is not.
    EXPECT_EQ(inChild([&] {
                  return imgop_regionimagetocrackedgeimage_c(src(), out(0), 23171, 23171, 1.0f);
              }),
              IMGOP_FAILED);
}

TEST_F(Huge, ExportsAboveIntMaxPixelsCreateNoFile) {
    freeze(kSide, kSide);
    imgop_test::TempDir dir;
    const std::string path = dir.file("huge.tif");
    EXPECT_EQ(inChild([&] { return imgop_exportgrayimage_c(src(), kSide, kSide, path.c_str()); }),
              IMGOP_FAILED);
    EXPECT_EQ(inChild([&] {
                  return imgop_exportrgbimage_c(src(), src(), src(), kSide, kSide, path.c_str());
              }),
              IMGOP_FAILED);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Just below the limit: nearest-neighbour resizing reads a few rows of the
// 46340 x 46340 source and maps its corners onto dest's corners.
TEST_F(Huge, ResizeJustBelowTheLimitWorks) {
    const int side = kSide - 1;
    freeze(side, side);
    std::vector<float> dest = sentinelBuffer(16);
    ASSERT_EQ(imgop_resizeimage_c(src(), dest.data(), side, side, 4, 4, 0), IMGOP_OK);
    const auto dc = corners(4, 4);
    for (std::size_t k = 0; k < dc.size(); ++k)
        EXPECT_EQ(dest[dc[k]], float(k + 1));
}
