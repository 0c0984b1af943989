// Disc erosion and dilation against vigra::discErosion and vigra::discDilation
// on the same bytes, bit for bit, and the quantisation to bytes before them:
// through the entry points, and at each vector level the disc filter has row
// loops for (SSE2, AVX2, AVX-512), called directly rather than through the
// level the processor picks. Levels this processor lacks are skipped.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <vigra/flatmorphology.hxx>
#include <vigra/stdimage.hxx>

#include "passes/simd_level.hpp"
#include "segmentation/disc_filter.hpp"
#include "disc_table.hpp"
#include "test_support.hpp"

using imgop::DiscRank;
using imgop::SimdLevel;
using imgop_test::DiscRun;
using imgop_test::entryDisc;
using imgop_test::expectDiscTable;
using imgop_test::kInf;
using imgop_test::kNaN;
using imgop_test::sentinelBuffer;

namespace {

using Image = std::vector<float>;
using Filter = int (*)(const float*, float*, int, int, int);

// Whole numbers 0..255 whose minimum and maximum over a disc vary across the
// image: smooth waves with noise, and a few pixels pinned at 0 and 255.
Image wavyBytes(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-25, 25), rare(0, 400);
    Image image(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 128.0 + 70.0 * std::sin(x / 6.0 + seed) * std::cos(y / 9.0) + noise(rng);
            const int pick = rare(rng);
            v = pick == 0 ? 0.0 : pick == 1 ? 255.0 : std::min(255.0, std::max(0.0, v));
            image[std::size_t(y) * std::size_t(width) + std::size_t(x)] = float(int(v));
        }
    return image;
}

// The radii 0..64.
std::vector<int> radiiUpTo64() {
    std::vector<int> radii;
    for (int radius = 0; radius <= 64; ++radius)
        radii.push_back(radius);
    return radii;
}

// VIGRA's filter on the bytes of `src` (whole numbers 0..255).
Image vigraDisc(const Image& src, int width, int height, int radius, bool dilate) {
    vigra::BasicImage<unsigned char> in(width, height), out(width, height);
    for (std::size_t i = 0; i < src.size(); ++i)
        in.begin()[i] = (unsigned char)src[i];
    if (dilate)
        vigra::discDilation(vigra::srcImageRange(in), vigra::destImage(out), radius);
    else
        vigra::discErosion(vigra::srcImageRange(in), vigra::destImage(out), radius);
    return Image(out.begin(), out.end());
}

TEST(DiscMorphologyIdentity, MatchesVigraForRadiiUpTo64) {
    // Square, wide, tall, single rows and columns, and images smaller than
    // most of the discs.
    const std::vector<std::array<int, 2>> sizes = {{1, 1},   {1, 40}, {40, 1},  {2, 3},
                                                   {5, 4},   {9, 30}, {30, 9},  {17, 17},
                                                   {64, 48}, {3, 97}, {131, 70}};
    expectDiscTable(sizes, radiiUpTo64(), 3, wavyBytes, entryDisc, vigraDisc);
}

// An image larger than the caches: its output rows are streamed past them,
// from an odd width so rows start at every alignment, also over the source.
TEST(DiscMorphologyIdentity, MatchesVigraOnALargeImage) {
    const int width = 2051, height = 1030;
    const Image src = wavyBytes(width, height, 60);
    for (bool dilate : {false, true}) {
        const Image want = vigraDisc(src, width, height, 2, dilate);
        Image dest(src.size()), buffer = src;
        const Filter filter = dilate ? imgop_discdilation_c : imgop_discerosion_c;
        ASSERT_EQ(filter(src.data(), dest.data(), width, height, 2), IMGOP_OK);
        EXPECT_EQ(dest, want) << dilate;
        ASSERT_EQ(filter(buffer.data(), buffer.data(), width, height, 2), IMGOP_OK);
        EXPECT_EQ(buffer, want) << "in place " << dilate;
    }
}

// A radius beyond the image side is clipped to the image, whatever it is.
TEST(DiscMorphologyIdentity, MatchesVigraForRadiiBeyondTheImage) {
    const int width = 23, height = 11;
    const Image src = wavyBytes(width, height, 40);
    for (int radius : {65, 100, 200, 1000})
        for (bool dilate : {false, true}) {
            Image dest(src.size());
            const Filter filter = dilate ? imgop_discdilation_c : imgop_discerosion_c;
            ASSERT_EQ(filter(src.data(), dest.data(), width, height, radius), IMGOP_OK);
            EXPECT_EQ(dest, vigraDisc(src, width, height, radius, dilate)) << radius;
        }
}

// Each value alone in a 1x1 image comes back as its byte: NaN and below 0
// give 0, above 255 gives 255, the rest rounds half up (in double, so
// 0.49999997 stays 0).
TEST(DiscMorphologyIdentity, QuantisationEdges) {
    struct Case {
        float value, byte;
    };
    const Case cases[] = {
        {-0.0f, 0},    {-1e-30f, 0},      {-FLT_MIN, 0},  {FLT_TRUE_MIN, 0},
        {1e-30f, 0},   {0.49999997f, 0},  {0.5f, 1},      {1.5f, 2},
        {2.5f, 3},     {127.49999f, 127}, {127.5f, 128},  {254.49998f, 254},
        {254.5f, 255}, {254.99998f, 255}, {255.0f, 255},  {255.00002f, 255},
        {255.5f, 255}, {256.0f, 255},     {FLT_MAX, 255}, {kInf, 255},
        {-kInf, 0},    {kNaN, 0},         {-kNaN, 0},     {-FLT_MAX, 0},
        {-0.5f, 0},    {-0.50001f, 0},    {100.0f, 100},  {99.999992f, 100},
    };
    for (const Case& c : cases)
        for (Filter filter : {imgop_discerosion_c, imgop_discdilation_c})
            for (int radius : {0, 3}) {
                float dest = imgop_test::kSentinel;
                ASSERT_EQ(filter(&c.value, &dest, 1, 1, radius), IMGOP_OK);
                EXPECT_EQ(dest, c.byte) << c.value << " radius " << radius;
            }
}

// Every half step from -1 to 256 and the floats on either side of it, each
// against floor(value + 0.5) worked out in double and clamped to 0..255.
TEST(DiscMorphologyIdentity, QuantisesHalfStepsAndTheirNeighbours) {
    Image src;
    for (int k = -2; k <= 512; ++k) {
        const float half = k / 2.0f;
        src.push_back(std::nextafter(half, -kInf));
        src.push_back(half);
        src.push_back(std::nextafter(half, kInf));
    }
    Image want;
    for (float v : src)
        want.push_back(float(std::min(255.0, std::max(0.0, std::floor(double(v) + 0.5)))));
    for (Filter filter : {imgop_discerosion_c, imgop_discdilation_c}) {
        Image dest(src.size());
        ASSERT_EQ(filter(src.data(), dest.data(), 1, int(src.size()), 0), IMGOP_OK);
        EXPECT_EQ(dest, want);
    }
}

// Quantised neighbours meet in the filter: the extreme over a row of edge
// values is taken after each is rounded on its own.
TEST(DiscMorphologyIdentity, QuantisesEveryPixelBeforeTheExtreme) {
    const Image src = {0.49999997f, 254.5f, kNaN, 254.49998f, 0.5f, -kInf, 255.2f};
    Image dest(src.size());
    ASSERT_EQ(imgop_discerosion_c(src.data(), dest.data(), 7, 1, 1), IMGOP_OK);
    EXPECT_EQ(dest, (Image{0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(imgop_discdilation_c(src.data(), dest.data(), 7, 1, 1), IMGOP_OK);
    EXPECT_EQ(dest, (Image{255, 255, 255, 254, 254, 255, 255}));
}

// The output may be the input buffer: the filter reads a copy.
TEST(DiscMorphologyIdentity, InPlace) {
    const int width = 31, height = 19;
    const Image src = wavyBytes(width, height, 77);
    for (bool dilate : {false, true}) {
        Image buffer = src;
        const Filter filter = dilate ? imgop_discdilation_c : imgop_discerosion_c;
        ASSERT_EQ(filter(buffer.data(), buffer.data(), width, height, 4), IMGOP_OK);
        EXPECT_EQ(buffer, vigraDisc(src, width, height, 4, dilate)) << dilate;
    }
}

// Output rows are written while later source rows are still to be read: a
// dest that overlaps src a few rows or pixels further on or back must still
// see the source as it was (radius 3: rows more than 3 on are still unread).
TEST(DiscMorphologyIdentity, OverlappingBuffers) {
    const int width = 13, height = 21;
    const std::size_t n = std::size_t(width) * height;
    const Image src = wavyBytes(width, height, 91);
    for (std::ptrdiff_t shift : {-2 * width, -1, 1, 5, 4 * width + 1, 6 * width})
        for (bool dilate : {false, true}) {
            Image buffer(n + 8 * width, 0.0f);
            float* in = buffer.data() + 2 * width;
            std::copy(src.begin(), src.end(), in);
            float* out = in + shift;
            const Filter filter = dilate ? imgop_discdilation_c : imgop_discerosion_c;
            ASSERT_EQ(filter(in, out, width, height, 3), IMGOP_OK);
            EXPECT_EQ(Image(out, out + n), vigraDisc(src, width, height, 3, dilate))
                << "shift " << shift << (dilate ? " dilation" : " erosion");
        }
}

// ---- The disc filter at each vector level, called directly ----

class DiscLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (!imgop::processorHas(GetParam()))
            GTEST_SKIP() << "this processor does not report " << imgop::simdLevelName(GetParam());
    }
    // The filter at this level from src into dest.
    void filter(const float* src, float* dest, int width, int height, int radius,
                bool dilate) const {
        imgop::discFiltered(src, dest, width, height, radius,
                            dilate ? DiscRank::maximum : DiscRank::minimum, GetParam());
    }
    Image filtered(const Image& src, int width, int height, int radius, bool dilate) const {
        Image dest = sentinelBuffer(src.size());
        filter(src.data(), dest.data(), width, height, radius, dilate);
        return dest;
    }
};

// Besides the shapes above, rows just below, at and above one and two
// vectors of each level (16, 32, 64 bytes), so that every level runs its
// vector bodies and its tails.
TEST_P(DiscLevel, MatchesVigraForRadiiUpTo64) {
    const std::vector<std::array<int, 2>> sizes = {
        {1, 1},   {1, 40},  {40, 1}, {2, 3},    {5, 4},   {9, 30},  {30, 9},
        {17, 17}, {64, 48}, {3, 97}, {131, 70}, {15, 6},  {16, 7},  {31, 5},
        {33, 8},  {63, 9},  {65, 6}, {127, 4},  {128, 5}, {129, 3}, {200, 12}};
    const DiscRun ours = [this](const Image& src, int width, int height, int radius, bool dilate) {
        return filtered(src, width, height, radius, dilate);
    };
    expectDiscTable(sizes, radiiUpTo64(), 3, wavyBytes, ours, vigraDisc);
}

// Output rows streamed past the caches, at every row alignment, from src
// and in place.
TEST_P(DiscLevel, MatchesVigraOnALargeImage) {
    const int width = 2051, height = 1030;
    const Image src = wavyBytes(width, height, 60);
    for (bool dilate : {false, true}) {
        const Image want = vigraDisc(src, width, height, 2, dilate);
        EXPECT_EQ(filtered(src, width, height, 2, dilate), want) << dilate;
        Image buffer = src;
        filter(buffer.data(), buffer.data(), width, height, 2, dilate);
        EXPECT_EQ(buffer, want) << "in place " << dilate;
    }
}

TEST_P(DiscLevel, MatchesVigraForRadiiBeyondTheImage) {
    const int width = 70, height = 11;
    const Image src = wavyBytes(width, height, 40);
    for (int radius : {65, 100, 200, 1000})
        for (bool dilate : {false, true})
            EXPECT_EQ(filtered(src, width, height, radius, dilate),
                      vigraDisc(src, width, height, radius, dilate))
                << radius << (dilate ? " dilation" : " erosion");
}

// Every half step from -1 to 256, the floats on either side of it and the
// values that do not round (NaN, infinities, the largest floats), in one row
// so that they go through the level's vector quantisation, each against
// floor(value + 0.5) worked out in double and clamped to 0..255 (NaN to 0).
TEST_P(DiscLevel, QuantisesARowLikeDoubleRounding) {
    Image src = {kNaN, -kNaN, kInf, -kInf, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -0.0f};
    for (int k = -2; k <= 512; ++k) {
        const float half = k / 2.0f;
        src.push_back(std::nextafter(half, -kInf));
        src.push_back(half);
        src.push_back(std::nextafter(half, kInf));
    }
    Image want;
    for (float v : src)
        want.push_back(std::isnan(v)
                           ? 0.0f
                           : float(std::min(255.0, std::max(0.0, std::floor(double(v) + 0.5)))));
    const int width = int(src.size());
    for (bool dilate : {false, true})
        EXPECT_EQ(filtered(src, width, 1, 0, dilate), want) << dilate;
}

// A dest that overlaps src a few rows or pixels further on or back, with
// rows wider than every level's vectors.
TEST_P(DiscLevel, OverlappingBuffers) {
    const int width = 77, height = 21;
    const std::size_t n = std::size_t(width) * height;
    const Image src = wavyBytes(width, height, 91);
    for (std::ptrdiff_t shift : {-2 * width, -1, 1, 5, 4 * width + 1, 6 * width})
        for (bool dilate : {false, true}) {
            Image buffer(n + 8 * width, 0.0f);
            float* in = buffer.data() + 2 * width;
            std::copy(src.begin(), src.end(), in);
            float* out = in + shift;
            filter(in, out, width, height, 3, dilate);
            EXPECT_EQ(Image(out, out + n), vigraDisc(src, width, height, 3, dilate))
                << "shift " << shift << (dilate ? " dilation" : " erosion");
        }
}

INSTANTIATE_TEST_SUITE_P(Levels, DiscLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(imgop::simdLevelName(info.param));
                         });

}  // namespace
