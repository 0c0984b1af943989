// Canny and difference-of-exponential edge images.
#include <cmath>
#include <vector>

#include "test_support.hpp"

using imgop_test::kSentinel;
using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

using Image = std::vector<float>;
using EdgeFn = int (*)(const float*, float*, int, int, float, float, float);

// Left half 0, right half 100: the step lies between columns w/2-1 and w/2.
Image verticalStep(int width, int height) {
    // Widening width first makes the whole product std::size_t, so it cannot overflow int.
    Image image(std::size_t(width) * height, 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image[y * width + x] = 100.0f;
    return image;
}

// Gives one entry per marked pixel, in row order and with repeats, so the result's size is the
// number of marks. With width 20, index 29 is row 1, column 9.
std::vector<int> markedColumns(const Image& dest, int width, float marker) {
    std::vector<int> columns;
    for (std::size_t i = 0; i < dest.size(); ++i)
        if (dest[i] == marker)
            columns.push_back(int(i % width));
    return columns;
}

// Compares exactly, which suits markers and fill values that are stored and never computed. A NaN
// value would count as 0.
int countOf(const Image& dest, float value) {
    int n = 0;
    for (float v : dest)
        n += v == value;
    return n;
}

}  // namespace

TEST(Canny, StepEdgeMarksTheColumnsBesideTheStep) {
    const int n = 20;
    // With n = 20 the columns 0 to 9 are dark and 10 to 19 are 100, so marks may lie in columns 9
    // and 10.
    const Image src = verticalStep(n, n);
    Image dest(src.size(), 0.0f);
    ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), dest.data(), n, n, 1.0f, 1.0f, 1.0f), IMGOP_OK);
    const std::vector<int> columns = markedColumns(dest, n, 1.0f);
    // Repeated columns count, so this is a total over all rows: at least 18 for n = 20.
    EXPECT_GE(columns.size(), std::size_t(n - 2));  // one per interior row at least
    for (int c : columns)
        EXPECT_TRUE(c == n / 2 - 1 || c == n / 2) << c;
    // The outermost rows must stay unmarked even though the step runs through them.
    for (int x = 0; x < n; ++x) {
        EXPECT_EQ(dest[x], 0.0f) << "first row, column " << x;
        EXPECT_EQ(dest[(n - 1) * n + x], 0.0f) << "last row, column " << x;
    }
    // Everything that is not an edge keeps the host's value.
    EXPECT_EQ(countOf(dest, 0.0f) + countOf(dest, 1.0f), n * n);
}

// Three calls build on one another: the first marks a sentinel buffer, the second must leave a
// copy of it alone, and the third must hit the same pixels with a new marker.
TEST(Canny, MarksAccumulateInAPrefilledDest) {
    const int n = 20;
    const Image src = verticalStep(n, n);
    Image first = sentinelBuffer(src.size());
    ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), first.data(), n, n, 1.0f, 1.0f, 7.0f), IMGOP_OK);
    const int marked = countOf(first, 7.0f);
    // Without a mark the later comparisons would hold trivially.
    ASSERT_GT(marked, 0);
    // Marks and sentinels together must make up all 400 pixels, so no third value was written.
    EXPECT_EQ(countOf(first, kSentinel), n * n - marked);

    // A second call at a threshold that marks nothing changes nothing.
    Image second = first;
    // The threshold is far beyond any gradient of a 0 to 100 step, so the call succeeds and writes
    // nothing.
    ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), second.data(), n, n, 1.0f, 1e9f, 9.0f), IMGOP_OK);
    EXPECT_EQ(second, first);
    // The same call with another marker overwrites exactly the marked pixels.
    ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), second.data(), n, n, 1.0f, 1.0f, 9.0f), IMGOP_OK);
    // Each 7 must have become 9 while the sentinels stay. A leftover 7 or a 9 elsewhere fails.
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(second[i], first[i] == 7.0f ? 9.0f : first[i]);
}

// Thresholds at or below zero must act alike, and ones that no gradient can exceed must succeed
// with no marks. Neither group is an error.
TEST(Canny, ThresholdsBelowZeroAndNaN) {
    const int n = 24;
    const Image src = randomImage(n, n, 4, 0.0f, 100.0f);
    Image atZero(src.size(), 0.0f);
    ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), atZero.data(), n, n, 1.0f, 0.0f, 1.0f), IMGOP_OK);
    // Ensures the comparisons below are against an image that has edges.
    ASSERT_GT(countOf(atZero, 1.0f), 0);
    for (float threshold : {-1.0f, -0.0f, -INFINITY}) {
        Image dest(src.size(), 0.0f);
        ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), dest.data(), n, n, 1.0f, threshold, 1.0f),
                  IMGOP_OK);
        EXPECT_EQ(dest, atZero) << threshold;
    }
    // A comparison with NaN is false, so it marks nothing, just like an unreachable threshold.
    for (float threshold : {float(NAN), INFINITY, 1e9f}) {
        Image dest = sentinelBuffer(src.size());
        ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), dest.data(), n, n, 1.0f, threshold, 1.0f),
                  IMGOP_OK);
        EXPECT_TRUE(untouched(dest)) << threshold;
    }
    // A NaN threshold still needs a valid scale and size.
    Image dest = sentinelBuffer(src.size());
    // Scale 0 is refused although the threshold would mark nothing. The next call passes 8x8 for
    // the larger buffer, one pixel short of the 9 taps at scale 1.
    EXPECT_EQ(imgop_cannyedgeimage_c(src.data(), dest.data(), n, n, 0.0f, NAN, 1.0f), IMGOP_FAILED);
    EXPECT_EQ(imgop_cannyedgeimage_c(src.data(), dest.data(), 8, 8, 1.0f, NAN, 1.0f), IMGOP_FAILED);
    EXPECT_TRUE(untouched(dest));
}

// The image must hold the whole first-derivative kernel: 9 taps at scale 1,
// 3 taps at scale 0.1, 2 * (int)(3.5 * 2 + 0.5) + 1 = 15 at scale 2.
TEST(Canny, KernelMustFitTheImage) {
    struct Case {
        int width, height;
        float scale;
        int status;
    };
    // Status 0 is success and 1 is failure. The pairs sit on either side of the limit: 9x9 passes
    // at scale 1, while 9x8 and 8x9 fail, so width and height are both checked. At scale 2 a long
    // side does not help, as 14x30 still fails against 15 taps.
    const Case cases[] = {{8, 8, 1.0f, 1},   {9, 9, 1.0f, 0},   {9, 8, 1.0f, 1},
                          {8, 9, 1.0f, 1},   {2, 2, 0.1f, 1},   {3, 3, 0.1f, 0},
                          {14, 30, 2.0f, 1}, {15, 15, 2.0f, 0}, {40, 40, 1e6f, 1}};
    for (const Case& c : cases) {
        const Image src = randomImage(c.width, c.height, 9, 0.0f, 50.0f);
        Image dest = sentinelBuffer(src.size());
        EXPECT_EQ(
            imgop_cannyedgeimage_c(src.data(), dest.data(), c.width, c.height, c.scale, 0.5f, 1.0f),
            c.status)
            << c.width << "x" << c.height << " scale " << c.scale;
        // A successful call may write marks, so the sentinels are checked after a refusal only.
        if (c.status != 0) {
            EXPECT_TRUE(untouched(dest));
        }
    }
}

// VIGRA's edgel search would read far outside its images on a NaN gradient.
// The gradient is checked before the threshold is looked at: a threshold
// that marks nothing (NaN, +inf) fails the same way.
TEST(Canny, NonFiniteGradientFails) {
    const int n = 20;
    for (float bad : {float(NAN), INFINITY, -INFINITY})
        for (float threshold : {1.0f, float(NAN), -1.0f, INFINITY}) {
            // The image is rebuilt for each pair because the next line spoils one pixel, at row
            // 10, column 5. It lies inside the dark half, away from the step and the borders.
            Image src = verticalStep(n, n);
            src[10 * n + 5] = bad;
            Image dest = sentinelBuffer(src.size());
            EXPECT_EQ(imgop_cannyedgeimage_c(src.data(), dest.data(), n, n, 1.0f, threshold, 1.0f),
                      IMGOP_FAILED)
                << bad << " threshold " << threshold;
            EXPECT_TRUE(untouched(dest));
        }
}

// Checks the full grid, first and last rows included, where the Canny test expects no marks. For n
// = 20 the expected image is column 9 alone.
TEST(DifferenceOfExponential, StepEdgeMarksTheDarkSide) {
    const int n = 20;
    const Image src = verticalStep(n, n);
    Image dest(src.size(), 0.0f);
    ASSERT_EQ(
        imgop_differenceofexponentialedgeimage_c(src.data(), dest.data(), n, n, 1.0f, 1.0f, 1.0f),
        IMGOP_OK);
    // Only the pair (9, 10) of each row crosses zero; 9 has the smaller T.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            EXPECT_EQ(dest[y * n + x], x == n / 2 - 1 ? 1.0f : 0.0f) << x << "," << y;
}

// No minimum size applies here, unlike Canny, which refuses images smaller than its kernel. Even
// 1x1 must succeed; the marks themselves are not checked.
TEST(DifferenceOfExponential, SmallImages) {
    const int sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}};
    for (const auto& s : sizes) {
        const Image src = randomImage(s[0], s[1], 2, 0.0f, 100.0f);
        Image dest(src.size(), 0.0f);
        EXPECT_EQ(imgop_differenceofexponentialedgeimage_c(src.data(), dest.data(), s[0], s[1],
                                                           1.0f, 0.5f, 1.0f),
                  IMGOP_OK)
            << s[0] << "x" << s[1];
    }
}

// In each pair of scale and threshold one value is bad and the other is 1, so a failure points at
// one argument. A threshold of 0 or below is refused here, whereas Canny accepts it.
TEST(DifferenceOfExponential, RejectsThresholdAndScaleNotAboveZero) {
    const int n = 12;
    const Image src = verticalStep(n, n);
    const float bad[][2] = {{1.0f, 0.0f},  {1.0f, -1.0f}, {1.0f, NAN},     {0.0f, 1.0f},
                            {-1.0f, 1.0f}, {NAN, 1.0f},   {INFINITY, 1.0f}};
    for (const auto& b : bad) {
        Image dest = sentinelBuffer(src.size());
        EXPECT_EQ(imgop_differenceofexponentialedgeimage_c(src.data(), dest.data(), n, n, b[0],
                                                           b[1], 1.0f),
                  IMGOP_FAILED)
            << "scale " << b[0] << " threshold " << b[1];
        EXPECT_TRUE(untouched(dest));
    }
}

TEST(DifferenceOfExponential, HugeScalesAreRefusedBeforeVigraConvertsTheirWidthToInt) {
    // log(1e-5) / log(exp(-1 / scale)) is VIGRA's int kernel width: 186528048 is the
    // largest float scale where it fits an int, the next float is refused, and so is
    // 2^54, where exp(-1 / scale) rounds to 1.
    const int n = 12;
    const Image src = verticalStep(n, n);
    // Floats near 186528048 are 16 apart, so the next one is 186528064. The width then grows by
    // about 184, from about 2147483510 to about 2147483700, which crosses the int limit of
    // 2147483647.
    const struct {
        float scale;
        int status;
    } cases[] = {{186528048.0f, IMGOP_OK},
                 {std::nextafter(186528048.0f, INFINITY), IMGOP_FAILED},
                 {1e9f, IMGOP_FAILED},
                 {18014398509481984.0f, IMGOP_FAILED}};
    for (const auto& c : cases) {
        Image dest = sentinelBuffer(src.size());
        EXPECT_EQ(imgop_differenceofexponentialedgeimage_c(src.data(), dest.data(), n, n, c.scale,
                                                           1.0f, 1.0f),
                  c.status)
            << c.scale;
        // The accepted scale may write to dest, so the sentinel check applies to the refused ones.
        if (c.status != IMGOP_OK) {
            EXPECT_TRUE(untouched(dest)) << c.scale;
        }
    }
}

// Both entry points share the EdgeFn signature, so one loop covers them. A flat image is valid
// input: the status is success, and with no edge to mark the sentinels remain.
TEST(EdgeImages, FlatImageLeavesDestAsItWas) {
    const Image src(16 * 12, 0.0f);
    for (EdgeFn edges : {imgop_cannyedgeimage_c, imgop_differenceofexponentialedgeimage_c}) {
        Image dest = sentinelBuffer(src.size());
        EXPECT_EQ(edges(src.data(), dest.data(), 16, 12, 1.0f, 0.5f, 1.0f), IMGOP_OK);
        EXPECT_TRUE(untouched(dest));
    }
}

TEST(EdgeImages, BadSizesTouchNothing) {
    const Image src(64, 1.0f);
    // The positive sides are 12, long enough for the 9 taps Canny needs at scale 1, so the zero or
    // negative side is what gets refused.
    const int sizes[][2] = {{0, 12}, {12, 0}, {-1, 12}, {12, -1}, {0, 0}};
    for (EdgeFn edges : {imgop_cannyedgeimage_c, imgop_differenceofexponentialedgeimage_c})
        for (const auto& s : sizes) {
            // A fresh buffer per size keeps a stray write from one call out of the next check.
            Image dest = sentinelBuffer(64);
            EXPECT_EQ(edges(src.data(), dest.data(), s[0], s[1], 1.0f, 0.5f, 1.0f), IMGOP_FAILED)
                << s[0] << "x" << s[1];
            EXPECT_TRUE(untouched(dest));
        }
}
