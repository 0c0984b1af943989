// Gaussian smoothing and Gaussian derivative filters.
#include <cmath>
#include <limits>
#include <vector>

#include "imgop.h"
#include "reference.hpp"
#include "test_support.hpp"

using filtering_test::at;
using filtering_test::imageOf;
using imgop_test::randomImage;
using imgop_test::sentinelBands;
using imgop_test::untouched;

namespace {

// The five filters behind one signature: out[k] is the k-th output buffer.
using Run = int (*)(const float* src, float* const* out, int w, int h, float scale);

struct GaussianFilter {
    const char* name;
    int outputs;
    Run run;
};

const GaussianFilter kSmoothing{"smoothing", 1,
                                [](const float* s, float* const* o, int w, int h, float sc) {
                                    return imgop_gaussiansmoothing_c(s, o[0], w, h, sc);
                                }};
const GaussianFilter kGradient{"gradient", 2,
                               [](const float* s, float* const* o, int w, int h, float sc) {
                                   return imgop_gaussiangradient_c(s, o[0], o[1], w, h, sc);
                               }};
const GaussianFilter kMagnitude{"gradient magnitude", 1,
                                [](const float* s, float* const* o, int w, int h, float sc) {
                                    return imgop_gaussiangradientmagnitude_c(s, o[0], w, h, sc);
                                }};
const GaussianFilter kLaplacian{"laplacian", 1,
                                [](const float* s, float* const* o, int w, int h, float sc) {
                                    return imgop_laplacianofgaussian_c(s, o[0], w, h, sc);
                                }};
const GaussianFilter kHessian{
    "hessian", 3, [](const float* s, float* const* o, int w, int h, float sc) {
        return imgop_hessianmatrixofgaussian_c(s, o[0], o[1], o[2], w, h, sc);
    }};

const GaussianFilter kAllFilters[] = {kSmoothing, kGradient, kMagnitude, kLaplacian, kHessian};
const GaussianFilter kDerivativeFilters[] = {kGradient, kMagnitude, kLaplacian, kHessian};

// Output buffers of n floats each, pre-filled with the sentinel.
struct Outputs {
    explicit Outputs(std::size_t n) : buffers(sentinelBands(3, n)) {
        for (int k = 0; k < 3; ++k)
            pointers[k] = buffers[std::size_t(k)].data();
    }
    bool allUntouched() const { return untouched(buffers); }
    imgop_test::Bands buffers;
    float* pointers[3];
};

// Runs `filter` on `src` and returns its status; outputs in `out`.
int apply(const GaussianFilter& filter, const std::vector<float>& src, Outputs& out, int w, int h,
          float scale) {
    return filter.run(src.data(), out.pointers, w, h, scale);
}

// Expects f(x, y) for every pixel at least `margin` pixels from the border.
template <class F>
void expectInterior(const std::vector<float>& image, int w, int h, int margin, F f,
                    float tolerance) {
    for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x)
            ASSERT_NEAR(at(image, w, x, y), f(x, y), tolerance) << "at (" << x << ", " << y << ")";
}

}  // namespace

TEST(GaussianSmoothing, ScaleZeroCopiesExactly) {
    for (int side : {1, 5}) {
        const auto src = randomImage(side, side + 1, 2, -100.0f, 100.0f);
        Outputs out(src.size());
        ASSERT_EQ(apply(kSmoothing, src, out, side, side + 1, 0.0f), IMGOP_OK);
        EXPECT_EQ(out.buffers[0], src);
    }
}

// An impulse spreads into a normalised, symmetric bump centred on it.
TEST(GaussianSmoothing, ImpulseGivesSymmetricNormalisedBump) {
    const int n = 15, c = 7;
    auto src = imageOf(n, n, [&](int x, int y) { return x == c && y == c ? 1.0 : 0.0; });
    Outputs out(src.size());
    ASSERT_EQ(apply(kSmoothing, src, out, n, n, 1.0f), IMGOP_OK);
    const auto& dest = out.buffers[0];
    double sum = 0.0;
    for (float v : dest)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_NEAR(at(dest, n, c, c), 1.0 / (2.0 * M_PI), 5e-3);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const float v = at(dest, n, c + dx, c + dy);
            EXPECT_NEAR(v, at(dest, n, c - dx, c + dy), 1e-7f);
            EXPECT_NEAR(v, at(dest, n, c + dy, c + dx), 1e-7f);
        }
    EXPECT_EQ(at(dest, n, c + 4, c), 0.0f);  // radius 3 at scale 1
}

// The smallest accepted side is the tap count of the longest kernel the
// filter applies, hand-computed from VIGRA's radius floor((3 + 0.5 k) s + 0.5):
// one pixel less in either direction is refused and nothing is written.
TEST(GaussianFilters, KernelSizeLimitsAtTheBoundary) {
    struct Limit {
        float scale;
        int taps;
    };
    struct Case {
        GaussianFilter filter;
        std::vector<Limit> limits;
    };
    const Case cases[] = {
        {kSmoothing, {{0.0f, 1}, {0.1f, 3}, {1.0f, 7}, {2.0f, 13}, {3.0f, 19}}},
        {kGradient, {{0.1f, 3}, {1.0f, 9}, {2.0f, 15}, {3.0f, 23}}},
        {kMagnitude, {{0.1f, 3}, {1.0f, 9}, {2.0f, 15}, {3.0f, 23}}},
        {kLaplacian, {{0.1f, 3}, {1.0f, 9}, {2.0f, 17}, {3.0f, 25}}},
        {kHessian, {{0.1f, 3}, {1.0f, 9}, {2.0f, 17}, {3.0f, 25}}},
    };
    for (const Case& c : cases)
        for (const Limit& l : c.limits) {
            SCOPED_TRACE(testing::Message() << c.filter.name << " scale " << l.scale);
            const int n = l.taps;
            const auto src = randomImage(n, n, 3);
            for (auto [w, h] : {std::pair{n - 1, n}, std::pair{n, n - 1}}) {
                Outputs out(src.size());
                EXPECT_EQ(apply(c.filter, src, out, w, h, l.scale), IMGOP_FAILED) << w << "x" << h;
                EXPECT_TRUE(out.allUntouched()) << w << "x" << h;
            }
            Outputs out(src.size());
            EXPECT_EQ(apply(c.filter, src, out, n, n, l.scale), IMGOP_OK);
        }
}

TEST(GaussianFilters, EightByEightAtScaleOneOnlySmoothes) {
    const auto src = randomImage(8, 8, 4);
    for (const GaussianFilter& f : kAllFilters) {
        Outputs out(src.size());
        const int expected = f.run == kSmoothing.run ? IMGOP_OK : IMGOP_FAILED;
        EXPECT_EQ(apply(f, src, out, 8, 8, 1.0f), expected) << f.name;
    }
}

// Refused scales and sizes: 1 before any kernel is built, outputs untouched.
TEST(GaussianFilters, RefusedScalesAndSizes) {
    const float inf = imgop_test::kInf;
    const float nan = imgop_test::kNaN;
    struct Case {
        int w, h;
        float scale;
    };
    const Case refusedByAll[] = {
        {9, 9, -1.0f}, {9, 9, nan},   {9, 9, inf},   {9, 9, -inf},  {9, 9, 1e9f},
        {9, 9, 2e6f},  {0, 9, 0.5f},  {9, 0, 0.5f},  {-1, 9, 0.5f}, {9, -4, 0.5f},
        {0, 0, 0.0f},  {40, 1, 0.1f}, {1, 40, 0.1f},
    };
    const auto src = randomImage(40, 9, 5);
    for (const GaussianFilter& f : kAllFilters)
        for (const Case& c : refusedByAll) {
            Outputs out(src.size());
            EXPECT_EQ(apply(f, src, out, c.w, c.h, c.scale), IMGOP_FAILED)
                << f.name << " " << c.w << "x" << c.h << " scale " << c.scale;
            EXPECT_TRUE(out.allUntouched()) << f.name;
        }
    for (const GaussianFilter& f : kDerivativeFilters) {
        Outputs out(src.size());
        EXPECT_EQ(apply(f, src, out, 9, 9, 0.0f), IMGOP_FAILED) << f.name;
        EXPECT_TRUE(out.allUntouched()) << f.name;
    }
}

// Which buffer gets which component: a ramp along x and the same ramp along
// y. Interior pixels are at least one derivative radius (4) from the border.
TEST(GaussianGradient, RampComponentsLandInTheirBuffers) {
    const int n = 20, margin = 5;
    struct Case {
        double ax, ay;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{3, -4}}) {
        SCOPED_TRACE(testing::Message() << "ramp " << c.ax << "x + " << c.ay << "y");
        const auto src = imageOf(n, n, [&](int x, int y) { return c.ax * x + c.ay * y; });
        Outputs grad(src.size()), magnitude(src.size()), hessian(src.size());
        ASSERT_EQ(apply(kGradient, src, grad, n, n, 1.0f), IMGOP_OK);
        ASSERT_EQ(apply(kMagnitude, src, magnitude, n, n, 1.0f), IMGOP_OK);
        ASSERT_EQ(apply(kHessian, src, hessian, n, n, 1.0f), IMGOP_OK);
        const auto constant = [](double v) { return [v](int, int) { return float(v); }; };
        expectInterior(grad.buffers[0], n, n, margin, constant(c.ax), 1e-3f);
        expectInterior(grad.buffers[1], n, n, margin, constant(c.ay), 1e-3f);
        expectInterior(magnitude.buffers[0], n, n, margin, constant(std::hypot(c.ax, c.ay)), 1e-3f);
        for (int k = 0; k < 3; ++k)
            expectInterior(hessian.buffers[std::size_t(k)], n, n, margin, constant(0.0), 1e-3f);
    }
}

// f = a u^2 + b u v + c v^2 (u, v centred coordinates): the Hessian is
// (2a, b, 2c) and the Laplacian 2a + 2c. The transposed quadratic swaps a and
// c, so a swap of the xx and yy buffers shows.
TEST(GaussianHessian, QuadraticComponentsLandInTheirBuffers) {
    const int n = 20, margin = 5;
    struct Case {
        double a, b, c;
    };
    for (const Case q : {Case{1, 3, -2}, Case{-2, 3, 1}, Case{0.5, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << q.a << " u^2 + " << q.b << " uv + " << q.c << " v^2");
        const auto src = imageOf(n, n, [&](int x, int y) {
            const double u = x - 10, v = y - 10;
            return q.a * u * u + q.b * u * v + q.c * v * v;
        });
        Outputs hessian(src.size()), laplacian(src.size());
        ASSERT_EQ(apply(kHessian, src, hessian, n, n, 1.0f), IMGOP_OK);
        ASSERT_EQ(apply(kLaplacian, src, laplacian, n, n, 1.0f), IMGOP_OK);
        const auto constant = [](double v) { return [v](int, int) { return float(v); }; };
        expectInterior(hessian.buffers[0], n, n, margin, constant(2 * q.a), 2e-3f);
        expectInterior(hessian.buffers[1], n, n, margin, constant(q.b), 2e-3f);
        expectInterior(hessian.buffers[2], n, n, margin, constant(2 * q.c), 2e-3f);
        expectInterior(laplacian.buffers[0], n, n, margin, constant(2 * q.a + 2 * q.c), 2e-3f);
    }
}
