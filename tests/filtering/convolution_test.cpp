// Explicit 2-D and separable convolution.
#include <vector>

#include "imgop.h"
#include "reference.hpp"
#include "test_support.hpp"

using filtering_test::convolve;
using filtering_test::outerProduct;
using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

// Takes the images and the kernel as vectors so that a test can pass the taps as a braced list.
// The kernel holds kh rows of kw taps. Nothing here compares w, h, kw or kh with the vector
// lengths, so a caller has to supply enough elements for every size the entry point accepts.
int convolve2d(const std::vector<float>& src, std::vector<float>& dest,
               const std::vector<double>& kernel, int w, int h, int kw, int kh) {
    return imgop_convolveimage_c(src.data(), dest.data(), kernel.data(), w, h, kw, kh);
}

// The lengths lx and ly travel apart from the vectors, which lets the status test claim a length
// of 4, 0 or -3 while kx and ky still hold five taps each.
int convolveSeparable(const std::vector<float>& src, std::vector<float>& dest,
                      const std::vector<double>& kx, const std::vector<double>& ky, int w, int h,
                      int lx, int ly) {
    return imgop_separableconvolveimage_c(src.data(), dest.data(), kx.data(), ky.data(), w, h, lx,
                                          ly);
}

// Draws the taps as an image of n x 1 floats and widens each to double, which is exact. The taps
// have mixed signs and are not normalised.
std::vector<double> randomKernel(std::size_t n, unsigned seed) {
    std::vector<double> kernel;
    for (float v : randomImage(int(n), 1, seed, -1.0f, 1.0f))
        kernel.push_back(double(v));
    return kernel;
}

void expectNear(const std::vector<float>& expected, const std::vector<float>& actual,
                float tolerance) {
    // A fatal failure leaves only this helper and the calling test goes on. It has to come before
    // the loop, which indexes both vectors by the length of expected.
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "at element " << i;
}

}  // namespace

TEST(Convolution, OneTapKernelsScaleOrCopy) {
    const auto src = randomImage(5, 4, 1);
    std::vector<float> dest(src.size());
    ASSERT_EQ(convolve2d(src, dest, {1.0}, 5, 4, 1, 1), IMGOP_OK);
    // Exact equality holds because a float times 1.0 in double converts back unchanged. Doubling
    // below is exact too, as it only raises the exponent.
    EXPECT_EQ(dest, src);
    ASSERT_EQ(convolve2d(src, dest, {2.0}, 5, 4, 1, 1), IMGOP_OK);
    for (std::size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(dest[i], 2.0f * src[i]);
    // dest still holds the doubled image here, so a separable call that wrote nothing would not
    // pass as a copy.
    ASSERT_EQ(convolveSeparable(src, dest, {1.0}, {1.0}, 5, 4, 1, 1), IMGOP_OK);
    EXPECT_EQ(dest, src);
}

// A tap one column right of the centre moves the image right: each pixel
// takes its left neighbour, the first takes the mirrored column 1.
TEST(Convolution, OffCentreTapShiftsRight) {
    const std::vector<float> row{1, 2, 3, 4};
    std::vector<float> dest(4);
    // Column -1 reads column 1, which gives the leading 2. Repeating the edge pixel would give 1,
    // 1, 2, 3 and a correlation 2, 3, 4, 3.
    ASSERT_EQ(convolve2d(row, dest, {0, 0, 1}, 4, 1, 3, 1), IMGOP_OK);
    EXPECT_EQ(dest, (std::vector<float>{2, 1, 2, 3}));
    ASSERT_EQ(convolveSeparable(row, dest, {0, 0, 1}, {1}, 4, 1, 3, 1), IMGOP_OK);
    EXPECT_EQ(dest, (std::vector<float>{2, 1, 2, 3}));
}

// Non-symmetric kernels of unequal sides, up to the full image size, against
// the naive mirrored convolution: catches a correlation, a swapped kernel
// axis and reflection off by one at the borders.
TEST(Convolution, MatchesNaiveReference) {
    struct Case {
        int w, h, kw, kh;
    };
    // No kernel side exceeds its image side. In the 5 x 5 case the radius is 2, so the window at
    // column 0 reads columns 2, 1, 0, 1, 2 after mirroring. The last two cases have a single row
    // or a single column.
    for (const Case c : {Case{7, 6, 3, 5}, Case{6, 7, 5, 3}, Case{5, 5, 5, 5}, Case{9, 1, 7, 1},
                         Case{1, 8, 1, 7}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kernel " << c.kw << "x" << c.kh);
        const auto src = randomImage(c.w, c.h, 7);
        const auto kernel = randomKernel(std::size_t(c.kw * c.kh), 11);
        std::vector<float> dest(src.size());
        ASSERT_EQ(convolve2d(src, dest, kernel, c.w, c.h, c.kw, c.kh), IMGOP_OK);
        expectNear(convolve(src, c.w, c.h, kernel, c.kw, c.kh), dest, 1e-5f);

        // The two factors come from different seeds, so exchanging them shows even when both have
        // five taps. The reference applies their outer product in one pass and shares no
        // intermediate image with the separable call.
        const auto kx = randomKernel(std::size_t(c.kw), 13);
        const auto ky = randomKernel(std::size_t(c.kh), 17);
        ASSERT_EQ(convolveSeparable(src, dest, kx, ky, c.w, c.h, c.kw, c.kh), IMGOP_OK);
        expectNear(convolve(src, c.w, c.h, outerProduct(kx, ky), c.kw, c.kh), dest, 1e-5f);
    }
}

TEST(Convolution, SeparablePairEqualsOuterProductKernel) {
    const auto src = randomImage(8, 6, 3, 0.0f, 255.0f);
    std::vector<float> separable(src.size()), full(src.size());
    ASSERT_EQ(convolveSeparable(src, separable, {1, 2, 1}, {1, 2, 1}, 8, 6, 3, 3), IMGOP_OK);
    // The outer product of 1, 2, 1 with itself, row by row, with 2 * 2 = 4 at the centre. The taps
    // add up to 16, so values reach 16 * 255 = 4080, where neighbouring floats are about 0.00024
    // apart; hence the wider tolerance.
    ASSERT_EQ(convolve2d(src, full, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 8, 6, 3, 3), IMGOP_OK);
    expectNear(full, separable, 1e-3f);
}

// Every refusal leaves dest untouched. Buffers are large enough for every
// size that is accepted; refused sizes are never read.
struct StatusCase {
    // In the separable test kw and kh carry the lengths of kx and ky.
    int w, h, kw, kh, expected;
};

TEST(Convolution, StatusCodesOfTheTwoDimensionalKernel) {
    // An even kernel side, zero and negative ones included, decides the status before the image
    // size does: -3 x 4 with a side of 4 is invalid, whereas -1 x 4 with odd sides fails. A kernel
    // as large as the image is accepted, one pixel more is not.
    const StatusCase cases[] = {
        {4, 4, 2, 1, IMGOP_INVALID},  {4, 4, 1, 4, IMGOP_INVALID}, {4, 4, 3, 0, IMGOP_INVALID},
        {4, 4, -2, 1, IMGOP_INVALID}, {0, 0, 0, 1, IMGOP_INVALID}, {-3, 4, 4, 1, IMGOP_INVALID},
        {2, 2, 3, 3, IMGOP_FAILED},   {3, 3, 3, 3, IMGOP_OK},      {4, 6, 5, 1, IMGOP_FAILED},
        {5, 6, 5, 1, IMGOP_OK},       {6, 4, 1, 5, IMGOP_FAILED},  {6, 5, 1, 5, IMGOP_OK},
        {4, 4, -1, 1, IMGOP_FAILED},  {4, 4, -1, 3, IMGOP_FAILED}, {4, 4, 1, -3, IMGOP_FAILED},
        {0, 4, 1, 1, IMGOP_FAILED},   {4, 0, 1, 1, IMGOP_FAILED},  {-1, 4, 1, 1, IMGOP_FAILED},
        {4, -3, 1, 1, IMGOP_FAILED},  {1, 1, 1, 1, IMGOP_OK},
    };
    const auto src = randomImage(6, 6, 5);
    const std::vector<double> kernel(25, 0.5);
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kernel " << c.kw << "x" << c.kh);
        // A new buffer for each case, so that output from an accepted size cannot be mistaken for
        // a write by a later refusal.
        auto dest = sentinelBuffer(36);
        EXPECT_EQ(convolve2d(src, dest, kernel, c.w, c.h, c.kw, c.kh), c.expected);
        if (c.expected != IMGOP_OK) {
            EXPECT_TRUE(untouched(dest));
        }
    }
}

// The separable entry point builds its intermediate image first: a negative
// size is 1 even with an even length; width 0 with an even length is 2.
TEST(Convolution, StatusCodesOfTheSeparableKernels) {
    // The row -1 x 4 with length 4 fails here, while the 2-D test expects a negative width with an
    // even side to be invalid. Keep the two tables apart for that reason.
    const StatusCase cases[] = {
        {4, 4, 4, 1, IMGOP_INVALID}, {0, 4, 4, 1, IMGOP_INVALID},  {4, 0, 1, 2, IMGOP_INVALID},
        {4, 4, 1, 0, IMGOP_INVALID}, {4, 4, -2, 1, IMGOP_INVALID}, {-1, 4, 4, 1, IMGOP_FAILED},
        {4, -2, 1, 0, IMGOP_FAILED}, {4, 6, 5, 1, IMGOP_FAILED},   {5, 6, 5, 1, IMGOP_OK},
        {6, 4, 1, 5, IMGOP_FAILED},  {6, 5, 1, 5, IMGOP_OK},       {4, 4, -1, 1, IMGOP_FAILED},
        {4, 4, 1, -3, IMGOP_FAILED}, {0, 4, 1, 1, IMGOP_FAILED},   {4, 0, 1, 1, IMGOP_FAILED},
        {0, 0, 1, 1, IMGOP_FAILED},  {1, 1, 1, 1, IMGOP_OK},
    };
    const auto src = randomImage(6, 6, 5);
    // Five taps cover the longest length that is accepted in the table.
    const std::vector<double> kx(5, 0.5), ky(5, 0.25);
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " lengths " << c.kw << ", " << c.kh);
        auto dest = sentinelBuffer(36);
        EXPECT_EQ(convolveSeparable(src, dest, kx, ky, c.w, c.h, c.kw, c.kh), c.expected);
        if (c.expected != IMGOP_OK) {
            EXPECT_TRUE(untouched(dest));
        }
    }
}
