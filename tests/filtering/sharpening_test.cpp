// Simple and Gaussian sharpening.
#include <vector>

#include "imgop.h"
#include "reference.hpp"
#include "test_support.hpp"

using filtering_test::convolve;
using imgop_test::kInf;
using imgop_test::kNaN;
using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

// With factor 0 the centre weight is 1 and the other eight are 0, so the vectors are compared with
// == and no tolerance.
TEST(SimpleSharpening, FactorZeroCopiesExactly) {
    const auto src = randomImage(5, 4, 21, -50.0f, 50.0f);
    std::vector<float> dest(src.size());
    ASSERT_EQ(imgop_simplesharpening_c(src.data(), dest.data(), 5, 4, 0.0f), IMGOP_OK);
    EXPECT_EQ(dest, src);
}

// The 3x3 weights written out: centre 1 + 0.75f, edges -f/8, corners -f/16.
TEST(SimpleSharpening, MatchesTheThreeByThreeKernel) {
    const float f = 1.5f;
    // For f = 1.5 the corners are -0.09375, the edges -0.1875 and the centre 2.125. The sum is
    // 2.125 - 0.375 - 0.75 = 1.
    const double corner = -f / 16.0, edge = -f / 8.0, centre = 1.0 + 0.75 * f;
    const std::vector<double> kernel{corner, edge,   corner, edge,  centre,
                                     edge,   corner, edge,   corner};
    const auto src = randomImage(6, 5, 22);
    std::vector<float> dest(src.size());
    ASSERT_EQ(imgop_simplesharpening_c(src.data(), dest.data(), 6, 5, f), IMGOP_OK);
    // convolve flips the kernel, which changes nothing here because the weights are symmetric. It
    // mirrors the borders, so the loop below can compare the edge pixels too.
    const auto expected = convolve(src, 6, 5, kernel, 3, 3);
    for (std::size_t i = 0; i < src.size(); ++i)
        EXPECT_NEAR(dest[i], expected[i], 1e-5f) << i;
}

// Both operations have weights that sum to 1, so a flat image must come back flat at the borders
// as well, whatever the factor.
TEST(Sharpening, ConstantImageIsUnchanged) {
    // Seven is the shortest side the Gaussian operation accepts at scale 1.
    const std::vector<float> src(7 * 7, 42.0f);
    std::vector<float> simple(src.size()), gaussian(src.size());
    ASSERT_EQ(imgop_simplesharpening_c(src.data(), simple.data(), 7, 7, 3.0f), IMGOP_OK);
    ASSERT_EQ(imgop_gaussiansharpening_c(src.data(), gaussian.data(), 7, 7, 2.5f, 1.0f), IMGOP_OK);
    for (std::size_t i = 0; i < src.size(); ++i) {
        EXPECT_NEAR(simple[i], 42.0f, 1e-4f);
        EXPECT_NEAR(gaussian[i], 42.0f, 1e-4f);
    }
}

// Scale 0 means no smoothing, so (1 + f) src - f src gives back src up to rounding. Side 1 shows
// that no minimum size above one pixel applies at this scale.
TEST(GaussianSharpening, ScaleZeroReturnsTheInput) {
    for (int side : {1, 4}) {
        const auto src = randomImage(side, side, 23, 0.0f, 255.0f);
        std::vector<float> dest(src.size());
        ASSERT_EQ(imgop_gaussiansharpening_c(src.data(), dest.data(), side, side, 3.0f, 0.0f),
                  IMGOP_OK);
        for (std::size_t i = 0; i < src.size(); ++i)
            EXPECT_NEAR(dest[i], src[i], 1e-4f);
    }
}

// (1 + f) src - f S, with S the smoothing of imgop_gaussiansmoothing_c.
TEST(GaussianSharpening, BlendsAgainstTheSmoothedImage) {
    // These give weights 1.75 on the source and -0.75 on the smoothed image. The smoothed image
    // comes from the library itself, so this test covers the blend and not the smoothing.
    const float f = 0.75f, scale = 1.5f;
    const auto src = randomImage(12, 11, 24, 0.0f, 255.0f);
    std::vector<float> smooth(src.size()), dest(src.size());
    ASSERT_EQ(imgop_gaussiansmoothing_c(src.data(), smooth.data(), 12, 11, scale), IMGOP_OK);
    ASSERT_EQ(imgop_gaussiansharpening_c(src.data(), dest.data(), 12, 11, f, scale), IMGOP_OK);
    for (std::size_t i = 0; i < src.size(); ++i)
        EXPECT_NEAR(dest[i], (1.0 + f) * src[i] - f * smooth[i], 1e-3) << i;
}

// Refusals of both sharpening operations: 1, dest untouched.
TEST(Sharpening, RefusedFactorsScalesAndSizes) {
    // The simple cases carry a scale of 0 that is never passed on; only the Gaussian loop reads
    // that field.
    struct Case {
        int w, h;
        float factor, scale;
        int expected;
    };
    // The limit is 3 on each side separately, hence both 2x5 and 5x2. A NaN factor is refused just
    // like a negative one.
    const Case simpleCases[] = {
        {2, 5, 1.0f, 0, IMGOP_FAILED},  {5, 2, 1.0f, 0, IMGOP_FAILED},
        {3, 3, 1.0f, 0, IMGOP_OK},      {5, 5, -1.0f, 0, IMGOP_FAILED},
        {5, 5, kNaN, 0, IMGOP_FAILED},  {0, 5, 1.0f, 0, IMGOP_FAILED},
        {5, 0, 1.0f, 0, IMGOP_FAILED},  {-3, 5, 1.0f, 0, IMGOP_FAILED},
        {5, -3, 1.0f, 0, IMGOP_FAILED},
    };
    // The shortest accepted side grows with the scale: 7 at scale 1 and 19 at scale 3, which fits
    // 6 * scale + 1. One pixel less on either side is refused.
    const Case gaussianCases[] = {
        {6, 7, 1.0f, 1.0f, IMGOP_FAILED},  {7, 6, 1.0f, 1.0f, IMGOP_FAILED},
        {7, 7, 1.0f, 1.0f, IMGOP_OK},      {18, 19, 1.0f, 3.0f, IMGOP_FAILED},
        {19, 19, 1.0f, 3.0f, IMGOP_OK},    {1, 1, 1.0f, 0.0f, IMGOP_OK},
        {7, 7, -1.0f, 1.0f, IMGOP_FAILED}, {7, 7, kNaN, 1.0f, IMGOP_FAILED},
        {7, 7, 1.0f, -1.0f, IMGOP_FAILED}, {7, 7, 1.0f, kNaN, IMGOP_FAILED},
        {7, 7, 1.0f, kInf, IMGOP_FAILED},  {7, 7, 1.0f, 1e9f, IMGOP_FAILED},
        {0, 7, 1.0f, 0.0f, IMGOP_FAILED},  {7, 0, 1.0f, 0.0f, IMGOP_FAILED},
        {-1, 7, 1.0f, 0.0f, IMGOP_FAILED},
    };
    // The source holds 19x19 pixels, enough for the largest accepted case; smaller cases read only
    // its beginning.
    const auto src = randomImage(19, 19, 25);
    for (const Case& c : simpleCases) {
        auto dest = sentinelBuffer(src.size());
        EXPECT_EQ(imgop_simplesharpening_c(src.data(), dest.data(), c.w, c.h, c.factor), c.expected)
            << "simple " << c.w << "x" << c.h << " factor " << c.factor;
        // This checks both directions: a refused call must leave every sentinel in place, and an
        // accepted one must have written to dest.
        EXPECT_EQ(untouched(dest), c.expected != IMGOP_OK);
    }
    for (const Case& c : gaussianCases) {
        auto dest = sentinelBuffer(src.size());
        EXPECT_EQ(imgop_gaussiansharpening_c(src.data(), dest.data(), c.w, c.h, c.factor, c.scale),
                  c.expected)
            << "gaussian " << c.w << "x" << c.h << " factor " << c.factor << " scale " << c.scale;
        EXPECT_EQ(untouched(dest), c.expected != IMGOP_OK);
    }
}
