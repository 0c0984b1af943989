// imgop_resizeimage_c: the five interpolation methods and their size limits.
#include <algorithm>
#include <cmath>
#include <vector>

#include "test_support.hpp"

using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

struct Size {
    int width, height;
};

int resize(const std::vector<float>& src, Size from, std::vector<float>& dest, Size to,
           int method) {
    return imgop_resizeimage_c(src.data(), dest.data(), from.width, from.height, to.width,
                               to.height, method);
}

// Resizes a constant image and checks the status; a refusal must leave dest
// untouched.
std::size_t pixels(Size s) { return std::size_t(std::max(s.width, 1)) * std::max(s.height, 1); }

void expectResize(Size from, Size to, int method, int status) {
    const std::vector<float> src(pixels(from), 1.0f);
    std::vector<float> dest = sentinelBuffer(pixels(to));
    EXPECT_EQ(resize(src, from, dest, to, method), status)
        << from.width << "x" << from.height << " -> " << to.width << "x" << to.height << " method "
        << method;
    if (status != IMGOP_OK) {
        EXPECT_TRUE(untouched(dest));
    }
}

}  // namespace

TEST(Resize, ConstantStaysConstantForEveryMethod) {
    const Size pairs[][2] = {{{7, 5}, {13, 4}}, {{12, 9}, {5, 6}}, {{100, 50}, {40, 120}}};
    for (const auto& pair : pairs) {
        const Size from = pair[0], to = pair[1];
        const std::vector<float> src(std::size_t(from.width) * from.height, 3.25f);
        for (int method = 0; method <= 4; ++method) {
            std::vector<float> dest = sentinelBuffer(std::size_t(to.width) * to.height);
            ASSERT_EQ(resize(src, from, dest, to, method), IMGOP_OK) << "method " << method;
            for (float v : dest)
                ASSERT_NEAR(v, 3.25f, 1e-5) << "method " << method;
        }
    }
}

TEST(Resize, LinearRampStaysLinear) {
    // f(x, y) = 2x - 3y on a 9 x 6 grid, sampled at the corners-aligned
    // positions of a 17 x 11 grid: source x = X * 8/16, y = Y * 5/10.
    const Size from{9, 6}, to{17, 11};
    std::vector<float> src(from.width * from.height);
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x)
            src[y * from.width + x] = 2.0f * x - 3.0f * y;
    std::vector<float> dest(to.width * to.height);
    ASSERT_EQ(resize(src, from, dest, to, 1), IMGOP_OK);
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x)
            EXPECT_NEAR(dest[y * to.width + x], 2.0 * x * 0.5 - 3.0 * y * 0.5, 1e-5)
                << "at (" << x << ", " << y << ")";
}

TEST(Resize, NearestNeighbourCopiesSourceSamples) {
    // 3 columns to 5: positions 0, 0.5, 1, 1.5, 2 rounded half up.
    const std::vector<float> src = {1, 2, 3, 4, 5, 6};
    std::vector<float> dest(10);
    ASSERT_EQ(resize(src, {3, 2}, dest, {5, 2}, 0), IMGOP_OK);
    EXPECT_EQ(dest, (std::vector<float>{1, 2, 2, 3, 3, 4, 5, 5, 6, 6}));
}

TEST(Resize, InvalidMethodLeavesDestUntouched) {
    for (int method : {-1, 5, 99})
        expectResize({6, 6}, {4, 4}, method, IMGOP_INVALID);
    expectResize({0, 6}, {4, 4}, -1, IMGOP_INVALID);  // the code is checked first
}

TEST(Resize, SidesBelowTwoAreRefused) {
    const Size bad[] = {{1, 5}, {5, 1}, {0, 5}, {5, 0}, {-3, 5}, {5, -3}, {0, 0}};
    for (int method = 0; method <= 4; ++method)
        for (const Size& s : bad) {
            expectResize(s, {6, 6}, method, IMGOP_FAILED);
            expectResize({6, 6}, s, method, IMGOP_FAILED);
        }
    for (int method = 0; method <= 4; ++method)
        expectResize({6, 6}, {2, 2}, method, IMGOP_OK);
}

TEST(Resize, ExactDoublingNeedsASourceSideAboveTheOrder) {
    // Target side 2n - 1 from a side n < order + 1 is refused, on either axis.
    for (int order = 2; order <= 4; ++order) {
        const int n = order;  // the largest refused side
        expectResize({n, 6}, {2 * n - 1, 6}, order, IMGOP_FAILED);
        expectResize({6, n}, {6, 2 * n - 1}, order, IMGOP_FAILED);
        expectResize({n + 1, 6}, {2 * n + 1, 6}, order, IMGOP_OK);
        expectResize({6, n + 1}, {6, 2 * n + 1}, order, IMGOP_OK);
        // The same short side without the exact doubling is resized.
        expectResize({n, 6}, {2 * n, 6}, order, IMGOP_OK);
    }
    for (int method = 0; method <= 1; ++method)
        expectResize({2, 2}, {3, 3}, method, IMGOP_OK);
}

TEST(Resize, CubicAndQuarticRefuseASideOfTwo) {
    for (int order = 3; order <= 4; ++order) {
        expectResize({2, 6}, {5, 6}, order, IMGOP_FAILED);
        expectResize({6, 2}, {6, 5}, order, IMGOP_FAILED);
        expectResize({3, 6}, {4, 6}, order, IMGOP_OK);
    }
    expectResize({2, 6}, {5, 6}, 2, IMGOP_OK);
}

TEST(Resize, SplineAxisWhoseIndexArithmeticWouldOverflowIsRefused) {
    // 65537 -> 65536 columns: VIGRA's int mapping wraps and its result is wrong.
    for (int order = 2; order <= 4; ++order)
        expectResize({65537, 6}, {65536, 6}, order, IMGOP_FAILED);
    // Linear interpolation computes in double and resizes it correctly.
    std::vector<float> src(65537 * 2);
    for (int x = 0; x < 65537; ++x)
        src[x] = src[65537 + x] = float(x);
    std::vector<float> dest(65536 * 2);
    ASSERT_EQ(resize(src, {65537, 2}, dest, {65536, 2}, 1), IMGOP_OK);
    EXPECT_NEAR(dest[32768], 32768.5f, 0.01f);
    EXPECT_NEAR(dest[65535], 65536.0f, 1.0f);  // shrinking smooths the border a little
    // Halving the same width is cheap for the splines (a period of 2).
    expectResize({65537, 6}, {32769, 6}, 3, IMGOP_OK);
}
