// Tensor construction (structure, boundary, gradient-energy tensors) through
// the public entry points.
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "test_support.hpp"

using imgop_test::kInf;
using imgop_test::kNaN;
using imgop_test::mirror;
using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

using Field = imgop_test::TensorField;

// A constructor with its parameters bound: (src, xx, xy, yy, width, height).
using Construct = std::function<int(const float*, float*, float*, float*, int, int)>;

const double kDerivative3[] = {0.5, 0.0, -0.5};
const double kSmoothing3[] = {0.2, 0.5, 0.3};

struct Constructor {
    const char* name;
    Construct run;
    int margin;  // border rows and columns where same-axis filter chains meet reflection
};

const Constructor kConstructors[] = {
    {"structure",
     [](const float* s, float* a, float* b, float* c, int w, int h) {
         return imgop_structuretensor_c(s, a, b, c, w, h, 1.0f, 1.5f);
     },
     0},
    {"boundary",
     [](const float* s, float* a, float* b, float* c, int w, int h) {
         return imgop_boundarytensor_c(s, a, b, c, w, h, 1.2f);
     },
     0},
    {"boundary1",
     [](const float* s, float* a, float* b, float* c, int w, int h) {
         return imgop_boundarytensor1_c(s, a, b, c, w, h, 1.2f);
     },
     0},
    {"gradientenergy",
     [](const float* s, float* a, float* b, float* c, int w, int h) {
         return imgop_gradientenergytensor_c(s, kDerivative3, kSmoothing3, a, b, c, w, h, 3, 3);
     },
     3},
};

float maxAbs(const std::vector<float>& v) {
    float m = 0.0f;
    for (float x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Transposing the image transposes the tensor field: xx and yy trade places,
// xy stays. Fails for a swapped band order or axes.
TEST(TensorConstruction, TransposedInputSwapsXxAndYy) {
    const int w = 23, h = 17;
    const std::vector<float> src = randomImage(w, h, 7);
    std::vector<float> transposed(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            transposed[std::size_t(x) * h + y] = src[std::size_t(y) * w + x];
    for (const Constructor& c : kConstructors) {
        SCOPED_TRACE(c.name);
        Field direct(src.size()), flipped(src.size());
        ASSERT_EQ(c.run(src.data(), direct.xx.data(), direct.xy.data(), direct.yy.data(), w, h),
                  IMGOP_OK);
        ASSERT_EQ(
            c.run(transposed.data(), flipped.xx.data(), flipped.xy.data(), flipped.yy.data(), h, w),
            IMGOP_OK);
        const float tol = 1e-4f * std::max({maxAbs(direct.xx), maxAbs(direct.yy), 1e-6f});
        for (int y = c.margin; y < h - c.margin; ++y)
            for (int x = c.margin; x < w - c.margin; ++x) {
                const std::size_t i = std::size_t(y) * w + x, t = std::size_t(x) * h + y;
                ASSERT_NEAR(direct.xx[i], flipped.yy[t], tol) << x << "," << y;
                ASSERT_NEAR(direct.xy[i], flipped.xy[t], tol) << x << "," << y;
                ASSERT_NEAR(direct.yy[i], flipped.xx[t], tol) << x << "," << y;
            }
    }
}

// Every constructor reads the whole source before it writes: any output may
// be the source buffer itself, also when the image is wide enough for the
// filters to work in several strips of columns (4099 x 40).
TEST(TensorConstruction, OutputMayBeTheSource) {
    const int sizes[][2] = {{15, 12}, {4099, 40}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const std::vector<float> src = randomImage(w, h, 3);
        for (const Constructor& c : kConstructors) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            Field expected(src.size());
            ASSERT_EQ(
                c.run(src.data(), expected.xx.data(), expected.xy.data(), expected.yy.data(), w, h),
                IMGOP_OK);
            for (int band = 0; band < 3; ++band) {
                SCOPED_TRACE(band);
                Field aliased(src.size());
                std::vector<float>* bands[3] = {&aliased.xx, &aliased.xy, &aliased.yy};
                *bands[band] = src;
                ASSERT_EQ(c.run(bands[band]->data(), aliased.xx.data(), aliased.xy.data(),
                                aliased.yy.data(), w, h),
                          IMGOP_OK);
                EXPECT_EQ(aliased.xx, expected.xx);
                EXPECT_EQ(aliased.xy, expected.xy);
                EXPECT_EQ(aliased.yy, expected.yy);
            }
        }
    }
}

TEST(TensorConstruction, EmptyOrNegativeSizeFailsUntouched) {
    const std::vector<float> src = randomImage(5, 5, 1);
    const int sizes[][2] = {{0, 5}, {5, 0}, {0, 0}, {-1, 5}, {5, -2}};
    for (const Constructor& c : kConstructors)
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size[0]) + "x" +
                         std::to_string(size[1]));
            Field out(src.size());
            EXPECT_EQ(
                c.run(src.data(), out.xx.data(), out.xy.data(), out.yy.data(), size[0], size[1]),
                IMGOP_FAILED);
            EXPECT_TRUE(out.untouched());
        }
}

// ---------------------------------------------------------------- structure

// Polynomials of degree <= 2 have an exact Gaussian gradient away from the
// border (the derivative kernel's moments are 0, -1, 0; the smoothing
// kernel's 1, 0): the tensor there is the products of that gradient, smoothed.
struct PolynomialCase {
    const char* name;
    std::function<float(int, int)> f;
    std::function<double(int, int)> gx, gy;
    float inner, outer;
    int margin;  // derivative radius plus smoothing radius
};

TEST(StructureTensor, InteriorIsProductsOfTheExactGradient) {
    const PolynomialCase cases[] = {
        // outer scale 0: unsmoothed products g_x^2, g_x g_y, g_y^2 pixel by pixel
        {"quadratic, outer 0", [](int x, int y) { return float(x * x + 3 * x * y + 2 * y * y); },
         [](int x, int y) { return 2.0 * x + 3.0 * y; },
         [](int x, int y) { return 3.0 * x + 4.0 * y; }, 1.0f, 0.0f, 4},
        // constant products stay constant under the outer smoothing
        {"ramp, outer 1.5", [](int x, int y) { return float(2 * x - 3 * y); },
         [](int, int) { return 2.0; }, [](int, int) { return -3.0; }, 1.0f, 1.5f, 9},
    };
    const int w = 30, h = 24;
    for (const PolynomialCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> src(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src[std::size_t(y) * w + x] = c.f(x, y);
        Field out(src.size());
        ASSERT_EQ(imgop_structuretensor_c(src.data(), out.xx.data(), out.xy.data(), out.yy.data(),
                                          w, h, c.inner, c.outer),
                  IMGOP_OK);
        for (int y = c.margin; y < h - c.margin; ++y)
            for (int x = c.margin; x < w - c.margin; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                const double gx = c.gx(x, y), gy = c.gy(x, y);
                const double tol = 1e-4 * (gx * gx + gy * gy) + 1e-4;
                ASSERT_NEAR(out.xx[i], gx * gx, tol) << x << "," << y;
                ASSERT_NEAR(out.xy[i], gx * gy, tol) << x << "," << y;
                ASSERT_NEAR(out.yy[i], gy * gy, tol) << x << "," << y;
            }
    }
}

// Outer scale 0 leaves the gradient products unsmoothed: pixel by pixel, with
// the gradient of the gradient entry point at the inner scale.
TEST(StructureTensor, OuterScaleZeroIsTheGradientProducts) {
    const int w = 20, h = 16;
    const std::vector<float> src = randomImage(w, h, 21, 0.0f, 255.0f);
    std::vector<float> gx(src.size()), gy(src.size());
    ASSERT_EQ(imgop_gaussiangradient_c(src.data(), gx.data(), gy.data(), w, h, 1.3f), IMGOP_OK);
    Field out(src.size());
    ASSERT_EQ(imgop_structuretensor_c(src.data(), out.xx.data(), out.xy.data(), out.yy.data(), w, h,
                                      1.3f, 0.0f),
              IMGOP_OK);
    for (std::size_t i = 0; i < src.size(); ++i) {
        const float tol = 1e-6f * (gx[i] * gx[i] + gy[i] * gy[i]) + 1e-6f;
        ASSERT_NEAR(out.xx[i], gx[i] * gx[i], tol) << i;
        ASSERT_NEAR(out.xy[i], gx[i] * gy[i], tol) << i;
        ASSERT_NEAR(out.yy[i], gy[i] * gy[i], tol) << i;
    }
}

// Kernels longer than a side fail before anything is written; as long as a
// side is accepted. Scale 1: derivative kernel 9 taps; outer 2: 13 taps;
// inner 0.1: 3 taps.
TEST(StructureTensor, ScalesAndKernelLimits) {
    struct Case {
        int w, h;
        float inner, outer;
        int status;
    };
    const Case cases[] = {
        {9, 9, 1.0f, 0.0f, IMGOP_OK},       {8, 9, 1.0f, 0.0f, IMGOP_FAILED},
        {9, 8, 1.0f, 0.0f, IMGOP_FAILED},   {13, 13, 1.0f, 2.0f, IMGOP_OK},
        {12, 13, 1.0f, 2.0f, IMGOP_FAILED}, {13, 12, 1.0f, 2.0f, IMGOP_FAILED},
        {3, 3, 0.1f, 0.1f, IMGOP_OK},       {2, 3, 0.1f, 0.1f, IMGOP_FAILED},
        {9, 9, 0.0f, 0.0f, IMGOP_FAILED},   {9, 9, -0.0f, 0.0f, IMGOP_FAILED},
        {9, 9, -1.0f, 0.0f, IMGOP_FAILED},  {9, 9, kNaN, 0.0f, IMGOP_FAILED},
        {9, 9, kInf, 0.0f, IMGOP_FAILED},   {9, 9, 1e30f, 0.0f, IMGOP_FAILED},
        {9, 9, 1.0f, -0.0f, IMGOP_OK},      {9, 9, 1.0f, -0.5f, IMGOP_FAILED},
        {9, 9, 1.0f, kNaN, IMGOP_FAILED},   {9, 9, 1.0f, kInf, IMGOP_FAILED},
        {9, 9, 1.0f, 1e30f, IMGOP_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.w << "x" << c.h << " inner " << c.inner << " outer " << c.outer);
        const std::vector<float> src = randomImage(c.w, c.h, 5);
        Field out(src.size());
        EXPECT_EQ(imgop_structuretensor_c(src.data(), out.xx.data(), out.xy.data(), out.yy.data(),
                                          c.w, c.h, c.inner, c.outer),
                  c.status);
        EXPECT_EQ(out.untouched(), c.status != IMGOP_OK);
    }
}

// ----------------------------------------------------------------- boundary

using BoundaryTensor = int (*)(const float*, float*, float*, float*, int, int, float);

// Polar filters of radius (int)(4 * scale + 0.5), no minimum: scale 0.12 is
// one tap, 0.125 three, 1 nine.
TEST(BoundaryTensor, ScalesAndKernelLimits) {
    struct Case {
        int w, h;
        float scale;
        int status;
    };
    const Case cases[] = {
        {1, 1, 0.12f, IMGOP_OK},      {3, 3, 0.125f, IMGOP_OK},   {2, 3, 0.125f, IMGOP_FAILED},
        {3, 2, 0.125f, IMGOP_FAILED}, {9, 9, 1.0f, IMGOP_OK},     {9, 8, 1.0f, IMGOP_FAILED},
        {8, 9, 1.0f, IMGOP_FAILED},   {9, 9, 0.0f, IMGOP_FAILED}, {9, 9, -0.0f, IMGOP_FAILED},
        {9, 9, -1.0f, IMGOP_FAILED},  {9, 9, kNaN, IMGOP_FAILED}, {9, 9, kInf, IMGOP_FAILED},
        {9, 9, 1e30f, IMGOP_FAILED},
    };
    const std::pair<const char*, BoundaryTensor> variants[] = {
        {"boundary", imgop_boundarytensor_c}, {"boundary1", imgop_boundarytensor1_c}};
    for (const auto& [name, run] : variants)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << name << " " << c.w << "x" << c.h << " scale " << c.scale);
            const std::vector<float> src = randomImage(c.w, c.h, 9);
            Field out(src.size());
            EXPECT_EQ(
                run(src.data(), out.xx.data(), out.xy.data(), out.yy.data(), c.w, c.h, c.scale),
                c.status);
            EXPECT_EQ(out.untouched(), c.status != IMGOP_OK);
        }
}

// At the centre of a round blob the odd filters cancel and the even responses
// are isotropic: the full boundary tensor sees the blob (t_xx = t_yy > 0),
// boundarytensor1's even part (which adds one value to xx and yy and nothing
// to xy, built from the anisotropy of the even responses) does not.
TEST(BoundaryTensor, OnlyTheFullTensorSeesABlobCentre) {
    const int n = 33, c = 16;
    std::vector<float> blob(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            blob[std::size_t(y) * n + x] =
                float(std::exp(-((x - c) * (x - c) + (y - c) * (y - c)) / 8.0));
    Field full(blob.size()), variant1(blob.size());
    ASSERT_EQ(imgop_boundarytensor_c(blob.data(), full.xx.data(), full.xy.data(), full.yy.data(), n,
                                     n, 1.5f),
              IMGOP_OK);
    ASSERT_EQ(imgop_boundarytensor1_c(blob.data(), variant1.xx.data(), variant1.xy.data(),
                                      variant1.yy.data(), n, n, 1.5f),
              IMGOP_OK);
    const std::size_t centre = std::size_t(c) * n + c;
    const float strength = full.xx[centre];
    ASSERT_GT(strength, 1e-3f);
    EXPECT_NEAR(full.yy[centre], strength, 1e-5f * strength);
    EXPECT_NEAR(full.xy[centre], 0.0f, 1e-5f * strength);
    EXPECT_NEAR(variant1.xx[centre], 0.0f, 1e-5f * strength);
    EXPECT_NEAR(variant1.xy[centre], 0.0f, 1e-5f * strength);
    EXPECT_NEAR(variant1.yy[centre], 0.0f, 1e-5f * strength);
}

// ---------------------------------------------------------- gradient energy

// A kernel as taps at locations -radius..radius.
struct Taps {
    std::vector<double> values;
    int radius() const { return int(values.size() / 2); }
    double at(int location) const { return values[std::size_t(location + radius())]; }
};

using Plane = std::vector<double>;

// Separable convolution with reflective borders: out(x) = sum_k k(k) in(x - k).
Plane convolve(const Plane& in, int w, int h, const Taps& kx, const Taps& ky) {
    Plane rows(in.size()), out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0.0;
            for (int k = -kx.radius(); k <= kx.radius(); ++k)
                sum += kx.at(k) * in[std::size_t(y) * w + mirror(x - k, w)];
            rows[std::size_t(y) * w + x] = sum;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0.0;
            for (int k = -ky.radius(); k <= ky.radius(); ++k)
                sum += ky.at(k) * rows[std::size_t(mirror(y - k, h)) * w + x];
            out[std::size_t(y) * w + x] = sum;
        }
    return out;
}

// The gradient energy tensor from its definition: with g the gradient, H the
// Hessian and L the Laplacian, xx = Hxx^2 + Hxy^2 - gx Lx, yy = Hxy^2 + Hyy^2 -
// gy Ly, and VIGRA's xy = -Hxy (Hxx + Hyy) + (gx Ly + gy Lx) / 2 (the sign
// convention of its polar-filter tensors).
std::array<Plane, 3> gradientEnergyReference(const Plane& f, int w, int h, const Taps& d,
                                             const Taps& s) {
    const Plane gx = convolve(f, w, h, d, s), gy = convolve(f, w, h, s, d);
    const Plane hxx = convolve(gx, w, h, d, s), hxy = convolve(gx, w, h, s, d),
                hyy = convolve(gy, w, h, s, d);
    Plane laplacian(f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        laplacian[i] = hxx[i] + hyy[i];
    const Plane lx = convolve(laplacian, w, h, d, s), ly = convolve(laplacian, w, h, s, d);
    std::array<Plane, 3> t{Plane(f.size()), Plane(f.size()), Plane(f.size())};
    for (std::size_t i = 0; i < f.size(); ++i) {
        t[0][i] = hxx[i] * hxx[i] + hxy[i] * hxy[i] - gx[i] * lx[i];
        t[1][i] = -hxy[i] * (hxx[i] + hyy[i]) + 0.5 * (gx[i] * ly[i] + gy[i] * lx[i]);
        t[2][i] = hxy[i] * hxy[i] + hyy[i] * hyy[i] - gy[i] * ly[i];
    }
    return t;
}

// Host arrays become kernels tap by tap: element i at location i - n/2, an
// even count gains a zero tap on the right, counts 0 and -1 are the one tap
// 1.0 and their array is never read (null here).
TEST(GradientEnergyTensor, KernelsAreBuiltTapByTap) {
    struct Case {
        const char* name;
        std::vector<double> derivative;
        int derivative_size;
        Taps derivative_taps;
        std::vector<double> smoothing;
        int smoothing_size;
        Taps smoothing_taps;
    };
    const Case cases[] = {
        {"odd counts",
         {0.5, 0.0, -0.5},
         3,
         {{0.5, 0.0, -0.5}},
         {0.2, 0.5, 0.3},
         3,
         {{0.2, 0.5, 0.3}}},
        {"even counts",
         {0.3, -0.7, 0.1, 0.2},
         4,
         {{0.3, -0.7, 0.1, 0.2, 0.0}},
         {0.6, 0.4},
         2,
         {{0.6, 0.4, 0.0}}},
        {"derivative count 0",
         {},
         0,
         {{1.0}},
         {0.05, 0.2, 0.4, 0.25, 0.1},
         5,
         {{0.05, 0.2, 0.4, 0.25, 0.1}}},
        {"smoothing count -1",
         {-0.1, -0.3, 0.05, 0.3, 0.05},
         5,
         {{-0.1, -0.3, 0.05, 0.3, 0.05}},
         {},
         -1,
         {{1.0}}},
    };
    const int w = 11, h = 9;
    const std::vector<float> src = randomImage(w, h, 11);
    const Plane f(src.begin(), src.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field out(src.size());
        ASSERT_EQ(imgop_gradientenergytensor_c(
                      src.data(), c.derivative.empty() ? nullptr : c.derivative.data(),
                      c.smoothing.empty() ? nullptr : c.smoothing.data(), out.xx.data(),
                      out.xy.data(), out.yy.data(), w, h, c.derivative_size, c.smoothing_size),
                  IMGOP_OK);
        const auto expected = gradientEnergyReference(f, w, h, c.derivative_taps, c.smoothing_taps);
        const std::vector<float>* bands[] = {&out.xx, &out.xy, &out.yy};
        for (int b = 0; b < 3; ++b) {
            double scale = 1e-6;
            for (double v : expected[b])
                scale = std::max(scale, std::fabs(v));
            for (std::size_t i = 0; i < f.size(); ++i)
                ASSERT_NEAR((*bands[b])[i], expected[b][i], 1e-4 * scale)
                    << "band " << b << " pixel " << i;
        }
    }
}

// A kernel with more taps than the image has columns or rows fails before
// anything is written; as many taps as a side is accepted. Counts of -2 and
// below fail; a huge count fails without reading its array.
TEST(GradientEnergyTensor, KernelLimits) {
    struct Case {
        int derivative_size, smoothing_size, w, h, status;
    };
    const Case cases[] = {
        {7, 3, 7, 7, IMGOP_OK},           {7, 3, 6, 7, IMGOP_FAILED},
        {7, 3, 7, 6, IMGOP_FAILED},       {3, 9, 5, 5, IMGOP_FAILED},
        {9, 3, 9, 9, IMGOP_OK},           {4, 3, 5, 5, IMGOP_OK},
        {4, 3, 4, 5, IMGOP_FAILED},       {3, 4, 5, 4, IMGOP_FAILED},
        {-2, 3, 5, 5, IMGOP_FAILED},      {3, -3, 5, 5, IMGOP_FAILED},
        {INT_MAX, 3, 5, 5, IMGOP_FAILED}, {3, INT_MAX - 1, 5, 5, IMGOP_FAILED},
        {INT_MIN, 3, 5, 5, IMGOP_FAILED}, {0, -1, 1, 1, IMGOP_OK},
    };
    const double derivative[9] = {0.1, -0.2, 0.3, 0.5, 0.0, -0.5, -0.3, 0.2, -0.1};
    const double smoothing[9] = {0.05, 0.1, 0.1, 0.15, 0.2, 0.15, 0.1, 0.1, 0.05};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sizes " << c.derivative_size << ", "
                                          << c.smoothing_size << " on " << c.w << "x" << c.h);
        const std::vector<float> src = randomImage(c.w, c.h, 13);
        Field out(src.size());
        EXPECT_EQ(imgop_gradientenergytensor_c(src.data(), derivative, smoothing, out.xx.data(),
                                               out.xy.data(), out.yy.data(), c.w, c.h,
                                               c.derivative_size, c.smoothing_size),
                  c.status);
        EXPECT_EQ(out.untouched(), c.status != IMGOP_OK);
    }
}

}  // namespace
