// Rotation and affine warping against vigra::rotateImage and
// vigra::affineWarpImage on VIGRA's own spline views, bit for bit, every
// order, odd and prime sizes, angles including multiples of 90 degrees; and
// the spline prefilter at each vector level against the view's own.
#include <array>
#include <string>
#include <vector>

#include <vigra/affinegeometry.hxx>
#include <vigra/multi_array.hxx>
#include <vigra/splineimageview.hxx>

#include "bit_identity.hpp"
#include "geometry/resample_passes.hpp"
#include "imgop.h"
#include "sentinel.hpp"

using imgop::SimdLevel;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

using Matrix = std::array<double, 9>;  // column by column

template <int ORDER>
vigra::SplineImageView<ORDER, float> vigraSpline(const std::vector<float>& src, int w, int h) {
    vigra::BasicImageView<float> view(const_cast<float*>(src.data()), w, h);
    return vigra::SplineImageView<ORDER, float>(vigra::srcImageRange(view));
}

// VIGRA's result of warp(spline, dest view) over a sentinel-filled dest.
template <class Warp>
std::vector<float> vigraWarped(int order, const std::vector<float>& src, int w, int h,
                               Warp warp) {
    std::vector<float> out = imgop_test::sentinelBuffer(src.size());
    vigra::BasicImageView<float> dest(out.data(), w, h);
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
        run(vigraSpline<4>(src, w, h));
    }
    return out;
}

// Sides from the smallest each order takes (6 for all) to more than a block
// of columns and of rows, odd, even and prime.
const int kSizes[][2] = {{6, 6}, {7, 9}, {13, 8}, {31, 17}, {64, 63}, {131, 37}, {29, 150}};

TEST(WarpIdentity, RotationMatchesVigra) {
    const float angles[] = {0.0f, 30.0f, -45.0f, 90.0f, 180.0f, 270.0f, -90.0f, 360.0f,
                            12.5f, 1e-3f, 450.0f, -1e-4f};
    unsigned seed = 1;
    for (const auto& size : kSizes)
        for (int order = 0; order <= 4; ++order)
            for (float angle : angles)
                for (bool special : {false, true}) {
                    const int w = size[0], h = size[1];
                    const std::vector<float> src = mixedImage(w, h, seed++, special);
                    std::vector<float> got = imgop_test::sentinelBuffer(src.size());
                    ASSERT_EQ(imgop_rotateimage_c(src.data(), got.data(), w, h, angle, order),
                              IMGOP_OK);
                    const std::vector<float> want =
                        vigraWarped(order, src, w, h, [&](const auto& spline, auto& dest) {
                            vigra::rotateImage(
                                spline, vigra::destImage(dest), double(angle),
                                vigra::TinyVector<double, 2>((w - 1.0) * 0.5, (h - 1.0) * 0.5));
                        });
                    EXPECT_TRUE(sameBitsNaNsAlike(got, want))
                        << "order " << order << " " << w << "x" << h << " angle " << angle
                        << (special ? " with special values" : "");
                }
}

TEST(WarpIdentity, AffineWarpMatchesVigra) {
    const Matrix matrices[] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},            // identity
        {1, 0, 0, 0, 1, 0, 2.5, -1.25, 1},      // translation
        {0.9, -0.15, 0, 0.2, 1.05, 0, 3, -2, 1},  // shear and scale
        {0.5, 0, 0, 0, 0.5, 0, 1, 1, 1},        // enlargement
        {2, 0.3, 0, -0.3, 2, 0, -4, 2, 1},      // reduction with a turn
        {0, 1, 0, -1, 0, 0, 12, 0, 1},          // quarter turn, mirrored in
    };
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
                    const vigra::MultiArrayView<2, double, vigra::UnstridedArrayTag> affine(
                        vigra::Shape2(3, 3), const_cast<double*>(m.data()));
                    const std::vector<float> want =
                        vigraWarped(order, src, w, h, [&](const auto& spline, auto& dest) {
                            vigra::affineWarpImage(spline, vigra::destImageRange(dest), affine);
                        });
                    EXPECT_TRUE(sameBitsNaNsAlike(got, want))
                        << "order " << order << " " << w << "x" << h << " matrix " << m[0] << " "
                        << m[1] << " " << m[3] << " " << m[4] << " " << m[6] << " " << m[7]
                        << (special ? " with special values" : "");
                }
}

// ---- The spline prefilter at each vector level, called directly ----

class PrefilterLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (!imgop::processorHas(GetParam()))
            GTEST_SKIP() << "this processor does not report " << imgop::simdLevelName(GetParam());
    }
    template <int ORDER>
    void check(const std::vector<float>& src, int w, int h, const char* what) const {
        const auto spline = vigraSpline<ORDER>(src, w, h);
        std::vector<float> want(src.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                want[std::size_t(y) * w + x] = spline.image()(x, y);
        const vigra::ArrayVector<double>& poles =
            vigra::BSpline<ORDER, double>().prefilterCoefficients();
        std::vector<float> got(src.size(), 1.0f);
        imgop::splinePrefilter(GetParam(), std::vector<double>(poles.begin(), poles.end()),
                               src.data(), w, h, got.data());
        EXPECT_TRUE(sameBitsNaNsAlike(got, want))
            << "order " << ORDER << " " << w << "x" << h << " " << what;
        // In place, as the view's own filter runs.
        std::vector<float> inPlace = src;
        imgop::splinePrefilter(GetParam(), std::vector<double>(poles.begin(), poles.end()),
                               inPlace.data(), w, h, inPlace.data());
        EXPECT_TRUE(sameBitsNaNsAlike(inPlace, want))
            << "order " << ORDER << " " << w << "x" << h << " " << what << " in place";
    }
};

TEST_P(PrefilterLevel, MatchesTheSplineViewsOwn) {
    const int sizes[][2] = {{2, 2}, {6, 6}, {5, 17}, {17, 5}, {33, 16}, {129, 31}, {200, 140},
                            {257, 3}, {3, 257}};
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

INSTANTIATE_TEST_SUITE_P(Levels, PrefilterLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(imgop::simdLevelName(info.param));
                         });

}  // namespace
