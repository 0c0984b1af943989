// Nonlinear diffusion: the diffusivity and step order worked out by hand on
// 2 x 2 images, bit-identity with vigra::nonlinearDiffusion, and the refusals.
#include <algorithm>
#include <cmath>
#include <vector>

#include <vigra/nonlineardiffusion.hxx>
#include <vigra/stdimage.hxx>

#include "imgop.h"
#include "test_support.hpp"

using imgop_test::kInf;
using imgop_test::kNaN;
using imgop_test::randomImage;
using imgop_test::sameBits;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

// A 2 x 2 image with columns 0 and d has the gradient magnitude d at every
// pixel, so one diffusivity g everywhere. Scale 1 is a single step of time
// t = 1/2; the row pass shrinks the step to d / (1 + 4 t g), the column pass
// keeps it, and their mean is written: g follows from the step in dest.
TEST(NonlinearDiffusion, DiffusivityFromTheEdgeThreshold) {
    struct Case {
        double ratio, diffusivity;
    };
    const Case cases[] = {{1.0, 0.9637}, {1.5, 0.4805}, {2.0, 0.1871}, {3.0, 0.0401}, {0.25, 1.0}};
    const float threshold = 10.0f, t = 0.5f;
    for (const Case& c : cases)
        for (float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message()
                         << "gradient " << c.ratio << " x threshold " << sign * threshold);
            const float d = float(c.ratio * threshold);
            const std::vector<float> src{0, d, 0, d};
            std::vector<float> dest(4);
            ASSERT_EQ(
                imgop_nonlineardiffusion_c(src.data(), dest.data(), 2, 2, sign * threshold, 1.0f),
                IMGOP_OK);
            const double step = dest[1] - dest[0];
            EXPECT_NEAR(dest[3] - dest[2], step, 1e-4);
            EXPECT_NEAR(dest[0] + dest[1], d, 1e-4);  // the mean is kept
            const double rowStep = 2.0 * step - d;
            const double g = (d / rowStep - 1.0) / (4.0 * t);
            EXPECT_NEAR(g, c.diffusivity, 5e-4);
        }
}

// The step between the columns of the 2 x 2 image (0, d; 0, d) after one
// step of time t: the diffusivity g of the gradient d, the row pass's step
// d / (1 + 4 t g) and the column pass's d, averaged.
double stepAfter(double d, double t, double threshold) {
    const double m = d * d / (threshold * threshold);
    const double g = m == 0.0 ? 1.0 : 1.0 - std::exp(-3.315 / m / m);
    return 0.5 * d * (1.0 + 1.0 / (1.0 + 4.0 * t * g));
}

// The remainder step comes first, then the steps of 5 time units: scale 4
// diffuses for 8 units as 3 then 5 (5 then 3 would leave a step about 2 %
// smaller).
TEST(NonlinearDiffusion, RemainderStepComesFirst) {
    struct Case {
        float scale;
        std::vector<double> times;
    };
    const Case cases[] = {{4.0f, {3.0, 5.0}}, {5.0f, {2.5, 5.0, 5.0}}, {1.0f, {0.5}}};
    const double threshold = 10.0, d0 = 15.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        double expected = d0, reversed = d0;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            expected = stepAfter(expected, c.times[i], threshold);
            reversed = stepAfter(reversed, c.times[c.times.size() - 1 - i], threshold);
        }
        const std::vector<float> src{0, float(d0), 0, float(d0)};
        std::vector<float> dest(4);
        ASSERT_EQ(
            imgop_nonlineardiffusion_c(src.data(), dest.data(), 2, 2, float(threshold), c.scale),
            IMGOP_OK);
        EXPECT_NEAR(dest[1] - dest[0], expected, 2e-3);
        EXPECT_NEAR(dest[3] - dest[2], expected, 2e-3);
        if (c.times.size() > 1) {
            EXPECT_GT(std::abs(reversed - expected), 0.05);
        }
    }
}

// Bit for bit what vigra::nonlinearDiffusion gives, for total times
// scale^2 / 2 that are a remainder only (0.5, 4.5), one step of 5 and a
// rounding-sized remainder (float sqrt(10)), whole steps without remainder
// (50), one step plus a remainder (8) and several steps plus one (24.5).
TEST(NonlinearDiffusion, EqualsVigraBitForBit) {
    const int w = 32, h = 24;
    const auto src = randomImage(w, h, 28, 0.0f, 255.0f);
    for (float scale : {1.0f, 3.0f, std::sqrt(10.0f), 10.0f, 4.0f, 7.0f})
        for (float threshold : {8.0f, 30.0f}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " threshold " << threshold);
            vigra::BasicImage<float> in(w, h), out(w, h);
            std::copy(src.begin(), src.end(), in.begin());
            vigra::nonlinearDiffusion(vigra::srcImageRange(in), vigra::destImage(out),
                                      vigra::DiffusivityFunctor<float>(threshold), double(scale));
            const std::vector<float> expected(out.begin(), out.end());
            std::vector<float> dest(src.size());
            ASSERT_EQ(imgop_nonlineardiffusion_c(src.data(), dest.data(), w, h, threshold, scale),
                      IMGOP_OK);
            EXPECT_TRUE(sameBits(dest, expected));
        }
}

TEST(NonlinearDiffusion, ConstantImageIsUnchanged) {
    const std::vector<float> src(6 * 5, 7.0f);
    std::vector<float> dest(src.size());
    ASSERT_EQ(imgop_nonlineardiffusion_c(src.data(), dest.data(), 6, 5, 3.0f, 5.0f), IMGOP_OK);
    for (float v : dest)
        EXPECT_NEAR(v, 7.0f, 1e-4f);
}

TEST(NonlinearDiffusion, NegativeThresholdActsLikeItsAbsoluteValue) {
    const auto src = randomImage(9, 7, 26, 0.0f, 100.0f);
    std::vector<float> positive(src.size()), negative(src.size());
    ASSERT_EQ(imgop_nonlineardiffusion_c(src.data(), positive.data(), 9, 7, 12.0f, 4.0f), IMGOP_OK);
    ASSERT_EQ(imgop_nonlineardiffusion_c(src.data(), negative.data(), 9, 7, -12.0f, 4.0f),
              IMGOP_OK);
    EXPECT_TRUE(sameBits(positive, negative));
}

// Refusals: 1, dest untouched. A side of 1 would be read and written out of
// bounds; a threshold whose float square is 0 or NaN would make the result
// NaN; a scale above about 146543 overflows the int step count.
TEST(NonlinearDiffusion, RefusedSizesThresholdsAndScales) {
    struct Case {
        int w, h;
        float threshold, scale;
        int expected;
    };
    const Case cases[] = {
        {1, 5, 1.0f, 1.0f, IMGOP_FAILED},      {5, 1, 1.0f, 1.0f, IMGOP_FAILED},
        {2, 2, 1.0f, 1.0f, IMGOP_OK},          {0, 5, 1.0f, 1.0f, IMGOP_FAILED},
        {5, 0, 1.0f, 1.0f, IMGOP_FAILED},      {-2, 5, 1.0f, 1.0f, IMGOP_FAILED},
        {5, -2, 1.0f, 1.0f, IMGOP_FAILED},     {5, 5, 0.0f, 1.0f, IMGOP_FAILED},
        {5, 5, -0.0f, 1.0f, IMGOP_FAILED},     {5, 5, kNaN, 1.0f, IMGOP_FAILED},
        {5, 5, 1e-30f, 1.0f, IMGOP_FAILED},    {5, 5, 1e-20f, 1.0f, IMGOP_OK},
        {5, 5, 1.0f, 0.0f, IMGOP_FAILED},      {5, 5, 1.0f, -1.0f, IMGOP_FAILED},
        {5, 5, 1.0f, kNaN, IMGOP_FAILED},      {5, 5, 1.0f, kInf, IMGOP_FAILED},
        {5, 5, 1.0f, 146543.0f, IMGOP_FAILED}, {5, 5, 1.0f, 3e38f, IMGOP_FAILED},
    };
    const auto src = randomImage(5, 5, 27, 0.0f, 10.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " threshold " << c.threshold << " scale " << c.scale);
        auto dest = sentinelBuffer(src.size());
        EXPECT_EQ(
            imgop_nonlineardiffusion_c(src.data(), dest.data(), c.w, c.h, c.threshold, c.scale),
            c.expected);
        EXPECT_EQ(untouched(dest), c.expected != IMGOP_OK);
        if (c.expected == IMGOP_OK) {
            for (float v : dest)
                EXPECT_TRUE(std::isfinite(v));
        }
    }
}
