// Tiny scales in the Gaussian family. VIGRA normalises its first-derivative
// kernel by the sum of x * k(x): below about 0.0259 it cannot (the taps beside
// the centre underflow to 0) and up to about 0.02634 the normalisation
// overflows (inf and NaN taps). Every filter that applies a first derivative
// refuses those scales with 1; the smoothing and second-derivative kernels
// stay finite at every scale above 0.
#include <cmath>
#include <functional>
#include <vector>

#include "reference.hpp"
#include "test_support.hpp"

using filtering_test::imageOf;
using imgop_test::allFinite;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

// Scales around the two limits: refused by VIGRA, non-finite taps, the
// smallest float with finite taps (0x1.af9dd4p-6), and an ordinary one.
const float kRefusedByVigra = 0.01f;
const float kOverflowing[] = {0x1.a8698ep-6f /* 0.0259040724 */, 0.0262f,
                              0x1.af9dd2p-6f /* just below the first usable */};
const float kFirstUsable = 0x1.af9dd4p-6f;  // 0.0263437815

struct Filter {
    const char* name;
    int outputs;
    std::function<int(const float*, std::vector<float>*, int, int, float)> run;
};

const Filter kFirstDerivativeFilters[] = {
    {"gradient", 2,
     [](const float* s, std::vector<float>* o, int w, int h, float scale) {
         return imgop_gaussiangradient_c(s, o[0].data(), o[1].data(), w, h, scale);
     }},
    {"gradient magnitude", 1,
     [](const float* s, std::vector<float>* o, int w, int h, float scale) {
         return imgop_gaussiangradientmagnitude_c(s, o[0].data(), w, h, scale);
     }},
    {"Hessian", 3,
     [](const float* s, std::vector<float>* o, int w, int h, float scale) {
         return imgop_hessianmatrixofgaussian_c(s, o[0].data(), o[1].data(), o[2].data(), w, h,
                                                scale);
     }},
    {"structure tensor (inner scale)", 3,
     [](const float* s, std::vector<float>* o, int w, int h, float scale) {
         return imgop_structuretensor_c(s, o[0].data(), o[1].data(), o[2].data(), w, h, scale,
                                        1.0f);
     }},
    {"Canny", 1,
     [](const float* s, std::vector<float>* o, int w, int h, float scale) {
         return imgop_cannyedgeimage_c(s, o[0].data(), w, h, scale, 1.0f, 1.0f);
     }},
};

}  // namespace

TEST(TinyScales, FirstDerivativeFiltersRefuseKernelsVigraCannotNormalise) {
    const int w = 9, h = 8;
    const auto src = imgop_test::randomImage(w, h, 61, 0.0f, 255.0f);
    for (const Filter& f : kFirstDerivativeFilters) {
        SCOPED_TRACE(f.name);
        std::vector<float> scales = {kRefusedByVigra};
        scales.insert(scales.end(), std::begin(kOverflowing), std::end(kOverflowing));
        for (float scale : scales) {
            std::vector<float> out[3] = {sentinelBuffer(src.size()), sentinelBuffer(src.size()),
                                         sentinelBuffer(src.size())};
            EXPECT_EQ(f.run(src.data(), out, w, h, scale), IMGOP_FAILED) << scale;
            for (int k = 0; k < f.outputs; ++k)
                EXPECT_TRUE(untouched(out[k])) << scale;
        }
        for (float scale : {kFirstUsable, 0.1f}) {
            std::vector<float> out[3] = {std::vector<float>(src.size()),
                                         std::vector<float>(src.size()),
                                         std::vector<float>(src.size())};
            EXPECT_EQ(f.run(src.data(), out, w, h, scale), IMGOP_OK) << scale;
            for (int k = 0; k < f.outputs; ++k)
                EXPECT_TRUE(allFinite(out[k])) << scale;
        }
    }
}

// At the smallest usable scale the first-derivative kernel is the symmetric
// difference (x[i+1] - x[i-1]) / 2 and the smoothing kernel the identity.
TEST(TinyScales, SmallestUsableGradientIsTheSymmetricDifference) {
    const int w = 6, h = 5;
    const auto src = imageOf(w, h, [](int x, int y) { return x * x + 3 * y; });
    std::vector<float> gx(src.size()), gy(src.size());
    ASSERT_EQ(imgop_gaussiangradient_c(src.data(), gx.data(), gy.data(), w, h, kFirstUsable),
              IMGOP_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
            EXPECT_FLOAT_EQ(gx[y * w + x], float(2 * x))
                << x << ", " << y;  // ((x+1)^2 - (x-1)^2) / 2
    EXPECT_FLOAT_EQ(gy[2 * w + 3], 3.0f);
}

// The Laplacian of Gaussian takes no first derivative: VIGRA builds finite
// kernels for every scale above 0, and at tiny scales they are the identity
// and the second difference, so the result is the five-point Laplacian.
TEST(TinyScales, LaplacianOfGaussianIsTheFivePointLaplacian) {
    const int w = 7, h = 6;
    const auto src = imgop_test::randomImage(w, h, 62, 0.0f, 255.0f);
    for (float scale : {1e-30f, kRefusedByVigra, kOverflowing[1]}) {
        SCOPED_TRACE(scale);
        std::vector<float> dest(src.size());
        ASSERT_EQ(imgop_laplacianofgaussian_c(src.data(), dest.data(), w, h, scale), IMGOP_OK);
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x) {
                const auto at = [&](int i, int j) { return double(src[j * w + i]); };
                const double expected =
                    at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) - 4.0 * at(x, y);
                EXPECT_NEAR(dest[y * w + x], expected, 1e-3) << x << ", " << y;
            }
    }
}
