// Disc erosion and dilation on quantised images.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

#include "disc_table.hpp"
#include "test_support.hpp"

using imgop_test::entryDisc;
using imgop_test::expectDiscTable;
using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

using Image = std::vector<float>;
using Filter = int (*)(const float*, float*, int, int, int);

// Half-width of the disc's row at offset i.
int discHalfWidth(int radius, int i) {
    // The centre row needs its own case: at i = 0 the formula below would take r = -0.5, and with
    // radius 0 that means the square root of -0.25, a NaN that cannot be converted to int.
    if (i == 0)
        return radius;
    // Measures to the edge of the row nearer the centre, half a pixel closer than its middle. For
    // radius 2, row 2 gives r = 1.5 and sqrt(4 - 2.25) = 1.32, which rounds to 1; row 1 gives
    // 1.94, which rounds to 2.
    const double r = std::abs(i) - 0.5;
    return int(std::sqrt(double(radius) * radius - r * r) + 0.5);
}

// Minimum (erosion) or maximum (dilation) under the disc, clipped at the
// border, of an image already made of whole numbers 0..255.
Image bruteForceDisc(const Image& src, int width, int height, int radius, bool dilate) {
    Image out(src.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Starts from the neutral value of each operation, which works only because the source
            // stays within 0..255. The centre pixel is always under the disc, so at least one real
            // value takes part.
            float best = dilate ? 0.0f : 255.0f;
            for (int i = -radius; i <= radius; ++i) {
                const int half = discHalfWidth(radius, i);
                for (int j = -half; j <= half; ++j) {
                    const int u = x + j, v = y + i;
                    // Pixels outside the image are left out rather than padded, so the border adds
                    // no value of its own to the minimum or maximum.
                    if (u < 0 || v < 0 || u >= width || v >= height)
                        continue;
                    const float value = src[v * width + u];
                    best = dilate ? std::max(best, value) : std::min(best, value);
                }
            }
            out[y * width + x] = best;
        }
    return out;
}

// The reference does no rounding of its own, so the source must already be whole numbers for it to
// agree with entry points that quantise first.
Image randomBytes(int width, int height, unsigned seed) {
    Image image = randomImage(width, height, seed, 0.0f, 256.0f);
    for (float& v : image)
        v = std::floor(v);
    return image;
}

}  // namespace

TEST(DiscMorphology, MatchesBruteForceDisc) {
    const std::vector<std::array<int, 2>> sizes = {{1, 1}, {1, 7},   {7, 1},
                                                   {6, 5}, {13, 11}, {24, 17}};
    // Radius 8 reaches past every side of the smaller images, so clipping on opposite borders at
    // once is covered too.
    expectDiscTable(sizes, {0, 1, 2, 3, 5, 8}, 21, randomBytes, entryDisc, bruteForceDisc);
}

TEST(DiscMorphology, DiscShapes) {
    // One bright pixel in the middle of a 7x7 image of zeros.
    const int n = 7;
    Image src(n * n, 0.0f);
    src[3 * n + 3] = 200.0f;
    struct Case {
        int radius, pixels;
    };
    // The pixel counts are sums of row widths: radius 2 has rows of 3, 5, 5, 5 and 3, which makes
    // 21. Radius 3 still fits the 7x7 image around its centre, so no count is reduced by clipping.
    for (Case c : {Case{0, 1}, Case{1, 9}, Case{2, 21}, Case{3, 45}}) {
        Image dest(src.size());
        ASSERT_EQ(imgop_discdilation_c(src.data(), dest.data(), n, n, c.radius), IMGOP_OK);
        EXPECT_EQ(std::count(dest.begin(), dest.end(), 200.0f), c.pixels) << c.radius;
        ASSERT_EQ(imgop_discerosion_c(src.data(), dest.data(), n, n, c.radius), IMGOP_OK);
        // Any radius above 0 puts a zero under the disc even at the bright pixel, so all 49
        // results are zero; radius 0 keeps that pixel and leaves 48.
        EXPECT_EQ(std::count(dest.begin(), dest.end(), 0.0f), c.radius == 0 ? n * n - 1 : n * n);
    }
    // Radius 2: the 5x5 square without its four corners.
    Image dest(src.size());
    ASSERT_EQ(imgop_discdilation_c(src.data(), dest.data(), n, n, 2), IMGOP_OK);
    EXPECT_EQ(dest[1 * n + 1], 0.0f);
    EXPECT_EQ(dest[1 * n + 2], 200.0f);
    EXPECT_EQ(dest[5 * n + 5], 0.0f);
    EXPECT_EQ(dest[3 * n + 1], 200.0f);
}

TEST(DiscMorphology, QuantisesBeforeFiltering) {
    const Image src = {-3.7f,  -0.4f,     12.49f,   12.5f, 254.6f, 255.0f, 255.2f,
                       300.0f, -INFINITY, INFINITY, NAN,   0.5f,   127.0f};
    const Image bytes = {0, 0, 12, 13, 255, 255, 255, 255, 0, 255, 0, 1, 127};
    for (Filter filter : {imgop_discerosion_c, imgop_discdilation_c}) {
        Image dest = sentinelBuffer(src.size());
        // With radius 0 the disc is a single pixel, so both filters must return just the quantised
        // input: halves round up (0.5 to 1, 12.5 to 13), values outside 0..255 are clamped and NaN
        // becomes 0.
        ASSERT_EQ(filter(src.data(), dest.data(), int(src.size()), 1, 0), IMGOP_OK);
        EXPECT_EQ(dest, bytes);
    }
}

TEST(DiscMorphology, HugeRadiusCoversTheImage) {
    Image src = randomImage(9, 6, 5, 20.0f, 200.0f);
    // These two become the only minimum and maximum, 3 and 251 after rounding, since the other
    // samples are drawn between 20 and 200.
    src[17] = 3.2f;
    src[40] = 250.7f;
    // Within 9x6 pixels no offset exceeds 8 columns and 5 rows, which radius 15 already covers.
    // INT_MAX checks a radius that cannot be squared or doubled in int.
    for (int radius : {15, 1000, INT_MAX}) {
        Image dest(src.size());
        ASSERT_EQ(imgop_discerosion_c(src.data(), dest.data(), 9, 6, radius), IMGOP_OK);
        EXPECT_EQ(dest, Image(src.size(), 3.0f)) << radius;
        ASSERT_EQ(imgop_discdilation_c(src.data(), dest.data(), 9, 6, radius), IMGOP_OK);
        EXPECT_EQ(dest, Image(src.size(), 251.0f)) << radius;
    }
}

// Whole numbers pass the quantisation unchanged, so an opening chains
// through host buffers: erosion, then dilation of its result.
TEST(DiscMorphology, OpeningThroughHostBuffers) {
    const int width = 20, height = 15;
    const Image src = randomBytes(width, height, 8);
    Image eroded(src.size()), opened(src.size());
    ASSERT_EQ(imgop_discerosion_c(src.data(), eroded.data(), width, height, 2), IMGOP_OK);
    ASSERT_EQ(imgop_discdilation_c(eroded.data(), opened.data(), width, height, 2), IMGOP_OK);
    EXPECT_EQ(opened,
              bruteForceDisc(bruteForceDisc(src, width, height, 2, false), width, height, 2, true));
    // The disc is symmetric, so each erosion value that reaches pixel i in the dilation is a
    // minimum over a disc containing i, and hence at most src[i].
    for (std::size_t i = 0; i < src.size(); ++i)
        EXPECT_LE(opened[i], src[i]);  // an opening never brightens
}

TEST(DiscMorphology, FailuresTouchNothing) {
    const Image src(64, 9.0f);
    // Width, height and radius. The last row has a valid radius, so only its empty size can cause
    // the refusal; INT_MIN is a radius that cannot be negated in int.
    const int cases[][3] = {{8, 8, -1}, {8, 8, INT_MIN}, {0, 8, 1}, {8, 0, 1},
                            {-1, 8, 1}, {8, -2, 1},      {0, 0, 0}};
    for (Filter filter : {imgop_discerosion_c, imgop_discdilation_c})
        for (const auto& c : cases) {
            Image dest = sentinelBuffer(64);
            EXPECT_EQ(filter(src.data(), dest.data(), c[0], c[1], c[2]), IMGOP_FAILED)
                << c[0] << "x" << c[1] << " radius " << c[2];
            EXPECT_TRUE(untouched(dest));
        }
}
