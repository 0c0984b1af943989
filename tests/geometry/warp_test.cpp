// imgop_rotateimage_c and imgop_affinewarpimage_c: spline views, borders,
// directions and the column-major matrix.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <vigra/affinegeometry.hxx>
#include <vigra/splineimageview.hxx>
#include <vigra/stdimage.hxx>

#include "test_support.hpp"

using imgop_test::randomImage;
using imgop_test::sameBits;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

using Matrix = std::array<double, 9>;  // column by column
const Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Matrix translation(double tx, double ty) { return {1, 0, 0, 0, 1, 0, tx, ty, 1}; }

// The two entry points behind one signature: rotation by `angle`, or the
// warp by `matrix`, so the size rules can be checked on both.
struct Warp {
    const char* name;
    int (*run)(const float* src, float* dest, int width, int height, int order);
};

int rotateBy30(const float* src, float* dest, int width, int height, int order) {
    return imgop_rotateimage_c(src, dest, width, height, 30.0f, order);
}
int warpBySmallShear(const float* src, float* dest, int width, int height, int order) {
    const Matrix m = {1, 0.1, 0, 0.2, 1, 0, -0.5, 0.25, 1};
    return imgop_affinewarpimage_c(src, dest, m.data(), width, height, order);
}
const Warp kWarps[] = {{"rotate", rotateBy30}, {"warp", warpBySmallShear}};

}  // namespace

TEST(Rotate, QuarterTurnWritesOnlyColumnsThatMapInside) {
    // 40 x 20 about (19.5, 9.5): destination column x reads source row x - 10.
    const int w = 40, h = 20;
    const std::vector<float> src = randomImage(w, h, 5);
    for (int order = 0; order <= 4; ++order) {
        std::vector<float> dest(w * h, -1.0f);
        ASSERT_EQ(imgop_rotateimage_c(src.data(), dest.data(), w, h, 90.0f, order), IMGOP_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= 10 && x <= 29;
                EXPECT_EQ(dest[y * w + x] != -1.0f, inside)
                    << "order " << order << " at (" << x << ", " << y << ")";
            }
    }
}

TEST(Rotate, PositiveAngleTurnsCounterClockwise) {
    // A bright pixel right of the centre (4, 4) ends up above it.
    const int n = 9;
    std::vector<float> src(n * n, 0.0f);
    src[4 * n + 6] = 1.0f;
    for (int order = 0; order <= 1; ++order) {
        std::vector<float> dest(n * n, 0.0f);
        ASSERT_EQ(imgop_rotateimage_c(src.data(), dest.data(), n, n, 90.0f, order), IMGOP_OK);
        for (int i = 0; i < n * n; ++i)
            EXPECT_EQ(dest[i], i == 2 * n + 4 ? 1.0f : 0.0f) << "order " << order << " at " << i;
    }
}

// vigra::rotateImage itself, cubic, about the image centre.
std::vector<float> vigraRotated(const std::vector<float>& src, int w, int h, double angle) {
    vigra::BasicImage<float> in(w, h), out(w, h, imgop_test::kSentinel);
    std::copy(src.begin(), src.end(), in.begin());
    const vigra::SplineImageView<3, float> spline(vigra::srcImageRange(in));
    vigra::rotateImage(spline, vigra::destImage(out), angle,
                       vigra::TinyVector<double, 2>((w - 1) * 0.5, (h - 1) * 0.5));
    return std::vector<float>(out.begin(), out.end());
}

std::vector<float> rotated(const std::vector<float>& src, int w, int h, float angle) {
    std::vector<float> dest = sentinelBuffer(src.size());
    EXPECT_EQ(imgop_rotateimage_c(src.data(), dest.data(), w, h, angle, 3), IMGOP_OK);
    return dest;
}

// Angles VIGRA computes itself give its result bit for bit (400 is not
// reduced to 40, which would change the last bits of sin and cos), up to
// just below 180 * 2^31 degrees.
TEST(Rotate, OrdinaryAnglesAreVigrasOwn) {
    const int w = 11, h = 8;
    const std::vector<float> src = randomImage(w, h, 41);
    for (float angle : {30.0f, 400.0f, -400.0f, 3.8e11f, -3.8e11f}) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(sameBits(rotated(src, w, h, angle), vigraRotated(src, w, h, double(angle))));
    }
}

// Beyond that range (VIGRA would convert angle / 180 to int, undefined) an
// angle is the rotation by the angle reduced exactly to one turn.
TEST(Rotate, HugeAnglesAreReducedExactly) {
    const int w = 11, h = 8;
    const std::vector<float> src = randomImage(w, h, 42);
    for (float angle : {1e12f, -1e12f, 4e11f, 3.4e38f, -3.4e38f}) {
        SCOPED_TRACE(angle);
        const float reduced = float(std::fmod(double(angle), 360.0));  // a whole number, exact
        EXPECT_TRUE(sameBits(rotated(src, w, h, angle), rotated(src, w, h, reduced)));
    }
    // 1e12f is 999999995904 = 360 * 2777777766 + 144 degrees.
    EXPECT_TRUE(sameBits(rotated(src, w, h, 1e12f), rotated(src, w, h, 144.0f)));
}

TEST(Rotate, NonFiniteAngleIsRefusedUntouched) {
    const int w = 8, h = 8;
    const std::vector<float> src = randomImage(w, h, 43);
    for (float angle : {imgop_test::kNaN, imgop_test::kInf, -imgop_test::kInf})
        for (int order = 0; order <= 4; ++order) {
            std::vector<float> dest = sentinelBuffer(src.size());
            EXPECT_EQ(imgop_rotateimage_c(src.data(), dest.data(), w, h, angle, order),
                      IMGOP_FAILED)
                << angle << " order " << order;
            EXPECT_TRUE(untouched(dest));
        }
}

// VIGRA's warp compares every source position with the image bounds before
// using it, so a NaN or infinite element (outside the bottom row) maps every
// pixel outside (left as it was) and converts nothing to int.
TEST(Warp, NonFiniteElementsMapOutside) {
    const int w = 6, h = 5;
    const std::vector<float> src = randomImage(w, h, 44);
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf})
        for (int element : {0, 1, 3, 4, 6, 7}) {
            Matrix m = kIdentity;
            m[element] = bad;
            std::vector<float> dest = sentinelBuffer(src.size());
            ASSERT_EQ(imgop_affinewarpimage_c(src.data(), dest.data(), m.data(), w, h, 3),
                      IMGOP_OK);
            // Every position has a NaN or infinite coordinate (0 * inf is NaN).
            EXPECT_TRUE(untouched(dest)) << bad << " at " << element;
        }
}

TEST(RotateAndWarp, NoMotionReproducesTheInputExactly) {
    for (int size : {2, 7}) {
        const int w = size, h = size + 3;
        const std::vector<float> src = randomImage(w, h, 8, -5.0f, 5.0f);
        for (int order = 0; order <= 1; ++order) {
            std::vector<float> rotated = sentinelBuffer(src.size());
            std::vector<float> warped = sentinelBuffer(src.size());
            EXPECT_EQ(imgop_rotateimage_c(src.data(), rotated.data(), w, h, 0.0f, order), IMGOP_OK);
            EXPECT_EQ(
                imgop_affinewarpimage_c(src.data(), warped.data(), kIdentity.data(), w, h, order),
                IMGOP_OK);
            EXPECT_EQ(rotated, src) << "order " << order;
            EXPECT_EQ(warped, src) << "order " << order;
        }
    }
}

TEST(Warp, MatrixMapsDestinationToSourceColumnByColumn) {
    // Destination (x, y) takes source (x + 3, y + 1): the rightmost 3 columns
    // and the bottom row map outside and keep their values.
    const int w = 9, h = 7;
    const std::vector<float> src = randomImage(w, h, 6);
    const Matrix m = translation(3, 1);
    for (int order = 0; order <= 4; ++order) {
        std::vector<float> dest = sentinelBuffer(src.size());
        ASSERT_EQ(imgop_affinewarpimage_c(src.data(), dest.data(), m.data(), w, h, order),
                  IMGOP_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float got = dest[y * w + x];
                if (x + 3 < w && y + 1 < h) {  // the splines interpolate at grid points
                    EXPECT_NEAR(got, src[(y + 1) * w + x + 3], order <= 1 ? 0.0 : 1e-5)
                        << "order " << order << " at (" << x << ", " << y << ")";
                } else {
                    EXPECT_EQ(got, imgop_test::kSentinel) << "order " << order;
                }
            }
    }
}

TEST(Warp, NonAffineMatrixIsRefusedUntouched) {
    const int w = 6, h = 6;
    const std::vector<float> src = randomImage(w, h, 7);
    const Matrix rowByRow = {1, 0, 3, 0, 1, 2, 0, 0, 1};  // the translation (3, 2) written by rows
    Matrix scaled = kIdentity;
    scaled[8] = 2.0;
    Matrix nan = kIdentity;
    nan[5] = std::nan("");
    for (const Matrix& m : {rowByRow, scaled, nan}) {
        std::vector<float> dest = sentinelBuffer(src.size());
        EXPECT_EQ(imgop_affinewarpimage_c(src.data(), dest.data(), m.data(), w, h, 1),
                  IMGOP_FAILED);
        EXPECT_TRUE(untouched(dest));
    }
}

TEST(RotateAndWarp, SourceMayBeTheDestination) {
    // A quarter turn of a square maps every pixel inside, so in place equals
    // out of place exactly.
    const int n = 9;
    const std::vector<float> src = randomImage(n, n, 10);
    const Matrix quarter = {0, 1, 0, -1, 0, 0, 8, 0, 1};  // source (8 - y, x)
    for (int order = 0; order <= 4; ++order) {
        std::vector<float> apart(src.size()), inPlace = src;
        ASSERT_EQ(imgop_rotateimage_c(src.data(), apart.data(), n, n, 90.0f, order), IMGOP_OK);
        ASSERT_EQ(imgop_rotateimage_c(inPlace.data(), inPlace.data(), n, n, 90.0f, order),
                  IMGOP_OK);
        EXPECT_EQ(inPlace, apart) << "rotate, order " << order;
        inPlace = src;
        ASSERT_EQ(imgop_affinewarpimage_c(src.data(), apart.data(), quarter.data(), n, n, order),
                  IMGOP_OK);
        ASSERT_EQ(
            imgop_affinewarpimage_c(inPlace.data(), inPlace.data(), quarter.data(), n, n, order),
            IMGOP_OK);
        EXPECT_EQ(inPlace, apart) << "warp, order " << order;
    }
}

TEST(RotateAndWarp, InvalidOrderLeavesDestUntouched) {
    const std::vector<float> src = randomImage(8, 8, 11);
    for (const Warp& warp : kWarps)
        for (int order : {-1, 5, 1000}) {
            std::vector<float> dest = sentinelBuffer(src.size());
            EXPECT_EQ(warp.run(src.data(), dest.data(), 8, 8, order), IMGOP_INVALID)
                << warp.name << " order " << order;
            EXPECT_TRUE(untouched(dest));
        }
}

TEST(RotateAndWarp, SmallestSideOfEachOrder) {
    // Below these sides VIGRA's spline views read outside the image.
    const int smallest[5] = {1, 2, 4, 4, 6};
    const std::vector<float> src = randomImage(8, 8, 12);
    for (const Warp& warp : kWarps)
        for (int order = 0; order <= 4; ++order) {
            const int m = smallest[order];
            struct Case {
                int width, height, status;
            };
            const Case cases[] = {
                {m, m, IMGOP_OK},         {m, m + 1, IMGOP_OK},  {m - 1, m, IMGOP_FAILED},
                {m, m - 1, IMGOP_FAILED}, {-m, m, IMGOP_FAILED}, {m, -m, IMGOP_FAILED},
                {0, 0, IMGOP_FAILED},
            };
            for (const Case& c : cases) {
                std::vector<float> dest = sentinelBuffer(src.size());
                EXPECT_EQ(warp.run(src.data(), dest.data(), c.width, c.height, order), c.status)
                    << warp.name << " order " << order << " " << c.width << "x" << c.height;
                if (c.status != IMGOP_OK) {
                    EXPECT_TRUE(untouched(dest));
                }
            }
        }
}
