// Rotation and affine warping against vigra::rotateImage and
// vigra::affineWarpImage on VIGRA's own spline views, bit for bit, every
// order, odd and prime sizes, angles including multiples of 90 degrees; and
// the spline prefilter and both warps' rows at each vector level, called
// directly.
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <vigra/affinegeometry.hxx>
#include <vigra/multi_array.hxx>
#include <vigra/splineimageview.hxx>

#include "bit_identity.hpp"
#include "geometry/resample_passes.hpp"
#include "geometry/warp_rows.hpp"
#include "imgop.h"
#include "sentinel.hpp"

using imgop::SimdLevel;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

using Matrix = std::array<double, 9>;  // column by column

// Wraps the row-major pixels in a view that owns nothing, so `src` only has to live through this
// call's read. Each order is a distinct VIGRA type, which is why callers need a compile-time
// ORDER.
template <int ORDER>
vigra::SplineImageView<ORDER, float> vigraSpline(const std::vector<float>& src, int w, int h) {
    // The view's constructor takes a mutable pointer; the cast only satisfies that, since
    // srcImageRange reads the pixels.
    vigra::BasicImageView<float> view(const_cast<float*>(src.data()), w, h);
    return vigra::SplineImageView<ORDER, float>(vigra::srcImageRange(view));
}

// VIGRA's result of warp(spline, dest view) over a sentinel-filled dest.
template <class Warp>
std::vector<float> vigraWarped(int order, const std::vector<float>& src, int w, int h, Warp warp) {
    // Pixels that map outside the source are not written by the warp. Both sides start from the
    // same sentinel, so the comparison also checks which pixels were written, not only their
    // values.
    std::vector<float> out = imgop_test::sentinelBuffer(src.size());
    vigra::BasicImageView<float> dest(out.data(), w, h);
    // Generic, because the spline's type changes with the order; the switch turns the run-time
    // order into the template argument.
    auto run = [&](auto spline) { warp(spline, dest); };
    switch (order) {
    case 0:
        run(vigraSpline<0>(src, w, h));
        break;
    case 1:
        run(vigraSpline<1>(src, w, h));
        break;
    case 2:
        run(vigraSpline<2>(src, w, h));
        break;
    case 3:
        run(vigraSpline<3>(src, w, h));
        break;
    default:
        // Order 4, and also whatever else is passed: callers must keep to 0 to 4.
        run(vigraSpline<4>(src, w, h));
    }
    return out;
}

// Sides from the smallest each order takes (6 for all) to more than a block
// of columns and of rows, odd, even and prime.
const int kSizes[][2] = {{6, 6}, {7, 9}, {13, 8}, {31, 17}, {64, 63}, {131, 37}, {29, 150}};

// Multiples of 90 include negative ones and 450, which is a full turn plus 90. The two tiny angles
// lie next to a multiple without being one, so an implementation that treats near-zero as zero
// would differ in bits.
const float kAngles[] = {0.0f,   30.0f,  -45.0f, 90.0f, 180.0f, 270.0f,
                         -90.0f, 360.0f, 12.5f,  1e-3f, 450.0f, -1e-4f};

// Elements 6 and 7 are the translation: the second matrix takes destination (x, y) from source (x
// + 2.5, y - 1.25). The last takes it from (12 - y, x), so on the 6 x 6 image, where 12 - y is at
// least 7, it writes nothing, while on 13 x 8 it lands inside.
const Matrix kMatrices[] = {
    {1, 0, 0, 0, 1, 0, 0, 0, 1},              // identity
    {1, 0, 0, 0, 1, 0, 2.5, -1.25, 1},        // translation
    {0.9, -0.15, 0, 0.2, 1.05, 0, 3, -2, 1},  // shear and scale
    {0.5, 0, 0, 0, 0.5, 0, 1, 1, 1},          // enlargement
    {2, 0.3, 0, -0.3, 2, 0, -4, 2, 1},        // reduction with a turn
    {0, 1, 0, -1, 0, 0, 12, 0, 1},            // quarter turn, mirrored in
};

// The centre lies between pixels when a side is even: a width of 6 gives 2.5. Widening the float
// angle to double is exact, so VIGRA turns by precisely the angle given to the code under test.
std::vector<float> vigraRotated(int order, const std::vector<float>& src, int w, int h,
                                float angle) {
    return vigraWarped(order, src, w, h, [&](const auto& spline, auto& dest) {
        vigra::rotateImage(spline, vigra::destImage(dest), double(angle),
                           vigra::TinyVector<double, 2>((w - 1.0) * 0.5, (h - 1.0) * 0.5));
    });
}

std::vector<float> vigraAffine(int order, const std::vector<float>& src, int w, int h,
                               const Matrix& m) {
    // VIGRA's first index varies fastest, so affine(row, column) reads m[row + 3 * column];
    // affine(0, 2), the x translation, is m[6]. The view matches the column-by-column layout
    // without a copy or a transpose.
    const vigra::MultiArrayView<2, double, vigra::UnstridedArrayTag> affine(
        vigra::Shape2(3, 3), const_cast<double*>(m.data()));
    return vigraWarped(order, src, w, h, [&](const auto& spline, auto& dest) {
        vigra::affineWarpImage(spline, vigra::destImageRange(dest), affine);
    });
}

// The seed advances with every case, so each gets its own image and a rerun repeats them.
// Inserting a size, order or angle shifts the images of all cases after it.
TEST(WarpIdentity, RotationMatchesVigra) {
    const auto& angles = kAngles;
    unsigned seed = 1;
    for (const auto& size : kSizes)
        for (int order = 0; order <= 4; ++order)
            for (float angle : angles)
                for (bool special : {false, true}) {
                    const int w = size[0], h = size[1];
                    const std::vector<float> src = mixedImage(w, h, seed++, special);
                    std::vector<float> got = imgop_test::sentinelBuffer(src.size());
                    // A refused call ends the test here, before its untouched buffer could be
                    // reported as a pixel mismatch.
                    ASSERT_EQ(imgop_rotateimage_c(src.data(), got.data(), w, h, angle, order),
                              IMGOP_OK);
                    const std::vector<float> want = vigraRotated(order, src, w, h, angle);
                    EXPECT_TRUE(sameBitsNaNsAlike(got, want))
                        << "order " << order << " " << w << "x" << h << " angle " << angle
                        << (special ? " with special values" : "");
                }
}

TEST(WarpIdentity, AffineWarpMatchesVigra) {
    const auto& matrices = kMatrices;
    unsigned seed = 900;
    for (const auto& size : kSizes)
        for (int order = 0; order <= 4; ++order)
            for (const Matrix& m : matrices)
                for (bool special : {false, true}) {
                    const int w = size[0], h = size[1];
                    const std::vector<float> src = mixedImage(w, h, seed++, special);
                    std::vector<float> got = imgop_test::sentinelBuffer(src.size());
                    ASSERT_EQ(
                        imgop_affinewarpimage_c(src.data(), got.data(), m.data(), w, h, order),
                        IMGOP_OK);
                    const std::vector<float> want = vigraAffine(order, src, w, h, m);
                    // The message leaves out elements 2, 5 and 8, which are 0, 0 and 1 in every
                    // matrix of the table.
                    EXPECT_TRUE(sameBitsNaNsAlike(got, want))
                        << "order " << order << " " << w << "x" << h << " matrix " << m[0] << " "
                        << m[1] << " " << m[3] << " " << m[4] << " " << m[6] << " " << m[7]
                        << (special ? " with special values" : "");
                }
}

// ---- The spline prefilter at each vector level, called directly ----

class PrefilterLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    // A skip in SetUp keeps the test body from running, so instructions the processor lacks are
    // never executed.
    void SetUp() override {
        if (!imgop::processorHas(GetParam()))
            GTEST_SKIP() << "this processor does not report " << imgop::simdLevelName(GetParam());
    }
    // The expected coefficients are read from the image held inside VIGRA's view, which it
    // filtered on construction. The poles come from VIGRA too, so a difference can only arise in
    // the filter's arithmetic.
    template <int ORDER>
    void check(const std::vector<float>& src, int w, int h, const char* what) const {
        const auto spline = vigraSpline<ORDER>(src, w, h);
        std::vector<float> want(src.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                want[std::size_t(y) * w + x] = spline.image()(x, y);
        const vigra::ArrayVector<double>& poles =
            vigra::BSpline<ORDER, double>().prefilterCoefficients();
        // The starting 1.0 is not a meaningful value: the filter has to overwrite every element to
        // match.
        std::vector<float> got(src.size(), 1.0f);
        imgop::splinePrefilter(GetParam(), std::vector<double>(poles.begin(), poles.end()),
                               src.data(), w, h, got.data());
        EXPECT_TRUE(sameBitsNaNsAlike(got, want))
            << "order " << ORDER << " " << w << "x" << h << " " << what;
        // In place, as the view's own filter runs.
        std::vector<float> inPlace = src;
        // Source and destination are the same buffer, so a pass that reads a pixel after
        // overwriting it would show here and not above.
        imgop::splinePrefilter(GetParam(), std::vector<double>(poles.begin(), poles.end()),
                               inPlace.data(), w, h, inPlace.data());
        EXPECT_TRUE(sameBitsNaNsAlike(inPlace, want))
            << "order " << ORDER << " " << w << "x" << h << " " << what << " in place";
    }
};

// Orders 0 and 1 are absent because they interpolate the pixels directly and have no prefilter.
// The long thin sizes, 257 x 3 and 3 x 257, stress one direction of the filter at a time.
TEST_P(PrefilterLevel, MatchesTheSplineViewsOwn) {
    const int sizes[][2] = {{2, 2},    {6, 6},     {5, 17},  {17, 5}, {33, 16},
                            {129, 31}, {200, 140}, {257, 3}, {3, 257}};
    unsigned seed = 40;
    for (const auto& size : sizes)
        for (bool special : {false, true}) {
            const int w = size[0], h = size[1];
            const std::vector<float> src = mixedImage(w, h, seed++, special);
            const char* what = special ? "with special values" : "finite";
            check<2>(src, w, h, what);
            check<3>(src, w, h, what);
            check<4>(src, w, h, what);
        }
}

// The rows of both warps at each level, from coefficients made at that level.
class WarpRowsLevel : public PrefilterLevel {
protected:
    // Linear interpolation uses the pixels themselves as coefficients. Orders 2 and 3 have one
    // pole and order 4 has two, passed in VIGRA's sequence because the filter runs pole after pole
    // and rounding depends on it.
    std::vector<float> coefficients(int order, const std::vector<float>& src, int w, int h) const {
        if (order == 1)
            return src;
        std::vector<double> poles;
        if (order == 2)
            poles = {vigra::BSpline<2, double>().prefilterCoefficients()[0]};
        else if (order == 3)
            poles = {vigra::BSpline<3, double>().prefilterCoefficients()[0]};
        else
            poles = {vigra::BSpline<4, double>().prefilterCoefficients()[0],
                     vigra::BSpline<4, double>().prefilterCoefficients()[1]};
        std::vector<float> out(src.size());
        imgop::splinePrefilter(GetParam(), poles, src.data(), w, h, out.data());
        return out;
    }
};

// Order 0 is left to the entry-point test, as `coefficients` handles 1 to 4. One set of
// coefficients serves every angle and matrix. If this fails together with
// MatchesTheSplineViewsOwn, look at the prefilter first.
TEST_P(WarpRowsLevel, RotationAndAffineWarpMatchVigra) {
    unsigned seed = 3000;
    for (const auto& size : kSizes)
        for (int order = 1; order <= 4; ++order)
            for (bool special : {false, true}) {
                const int w = size[0], h = size[1];
                const std::vector<float> src = mixedImage(w, h, seed++, special);
                const std::vector<float> c = coefficients(order, src, w, h);
                for (float angle : kAngles) {
                    std::vector<float> got = imgop_test::sentinelBuffer(src.size());
                    imgop::rotateWithSpline(GetParam(), order, c.data(), w, h, got.data(),
                                            double(angle));
                    EXPECT_TRUE(sameBitsNaNsAlike(got, vigraRotated(order, src, w, h, angle)))
                        << "order " << order << " " << w << "x" << h << " angle " << angle;
                }
                for (const Matrix& m : kMatrices) {
                    std::vector<float> got = imgop_test::sentinelBuffer(src.size());
                    imgop::warpWithSpline(GetParam(), order, c.data(), w, h, got.data(), m.data());
                    EXPECT_TRUE(sameBitsNaNsAlike(got, vigraAffine(order, src, w, h, m)))
                        << "order " << order << " " << w << "x" << h << " matrix " << m[0];
                }
            }
}

// The cubic weights, computed in lanes, against VIGRA's spline bit for bit
// in double (a last-bit difference there rarely survives the float sums, so
// the warps' own tables would seldom show it).
TEST_P(WarpRowsLevel, CubicWeightsAreVigrasSpline) {
    // Fractions at the edges of [0, 1), where rounding matters most. The largest double below 1
    // becomes exactly 2 once 1 is added, and 1e-17 vanishes in the same sum.
    std::vector<double> offsets = {0.0,
                                   1e-300,
                                   1e-17,
                                   0.25,
                                   0.5,
                                   0.75,
                                   std::nextafter(1.0, 0.0),
                                   1.0 - 1e-16,
                                   std::nextafter(0.5, 0.0),
                                   std::nextafter(0.5, 1.0)};
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 4000; ++i)
        offsets.push_back(unit(rng));
    // 4010 offsets: not a multiple of 4 or 8, so lanes of four or eight doubles leave a remainder
    // to be handled.
    const int n = int(offsets.size());
    // Stored weight by weight: weight i of offset p is at i * n + p, so the second weight of
    // offset 2 is element 4012.
    std::vector<double> k(std::size_t(4) * n);
    imgop::cubicWeights(GetParam(), offsets.data(), n, k.data());
    const vigra::BSpline<3, double> spline;
    int differing = 0;
    for (int p = 0; p < n; ++p)
        for (int i = 0; i < 4; ++i) {
            // Offset 0.25 is evaluated at 1.25, 0.25, -0.75 and -1.75. Adding 1 before subtracting
            // i is part of the expected result: for offsets near 0 or 1 another grouping rounds
            // differently.
            const double want = spline((offsets[std::size_t(p)] + 1) - i);
            // memcmp distinguishes 0.0 from -0.0, which == would not. Counting gives one failure
            // instead of up to 16040.
            differing += std::memcmp(&want, &k[std::size_t(i) * n + p], sizeof want) != 0;
        }
    EXPECT_EQ(differing, 0);
}

// The fixture inherits SetUp from PrefilterLevel but not its tests, so each suite is instantiated
// separately. The level's name becomes the test's suffix, which must be letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Levels, WarpRowsLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(imgop::simdLevelName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Levels, PrefilterLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(imgop::simdLevelName(info.param));
                         });

}  // namespace
