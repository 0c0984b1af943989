// The distance transform against vigra::internalDistanceTransform, bit for
// bit, in all three norms: sparse and dense objects, NaN and -0.0 pixels, a
// background value other than 0, and images wide or tall enough that squared
// distances pass 2^22 (where the Euclidean sweeps compare square roots).
#include <random>
#include <vector>

#include <vigra/distancetransform.hxx>

#include "bit_identity.hpp"
#include "imgop.h"
#include "sentinel.hpp"

using imgop_test::identitySizes;
using imgop_test::sameBitsNaNsAlike;

namespace {

std::vector<float> vigraDistances(const std::vector<float>& src, int w, int h, float background,
                                  int norm) {
    std::vector<float> out(src.size());
    vigra::ConstImageIterator<float> ul(src.data(), w);
    const auto s = vigra::srcIterRange(ul, ul + vigra::Diff2D(w, h),
                                       vigra::StandardConstValueAccessor<float>());
    const auto d = vigra::destIter(vigra::ImageIterator<float>(out.data(), w),
                                   vigra::StandardValueAccessor<float>());
    if (norm == 0)
        vigra::internalDistanceTransform(s.first, s.second, s.third, d.first, d.second, background,
                                         vigra::InternalDistanceTransformLInifinityNormFunctor());
    else if (norm == 1)
        vigra::internalDistanceTransform(s.first, s.second, s.third, d.first, d.second, background,
                                         vigra::InternalDistanceTransformL1NormFunctor());
    else
        vigra::internalDistanceTransform(s.first, s.second, s.third, d.first, d.second, background,
                                         vigra::InternalDistanceTransformL2NormFunctor());
    return out;
}

// Objects (1, NaN or -0.0 when `special`) on a background of `background`,
// about `density` of the pixels; at least one object, at a random place.
std::vector<float> objects(int w, int h, double density, float background, unsigned seed,
                           bool special) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<float> image(std::size_t(w) * std::size_t(h), background);
    for (float& v : image)
        if (u(rng) < density)
            v = special && u(rng) < 0.3 ? (u(rng) < 0.5 ? imgop_test::kNaN : -0.0f) : 1.0f;
    image[std::uniform_int_distribution<std::size_t>(0, image.size() - 1)(rng)] = 1.0f;
    return image;
}

void expectSameAsVigra(const std::vector<float>& src, int w, int h, float background,
                       const char* what) {
    for (int norm : {0, 1, 2}) {
        std::vector<float> got = imgop_test::sentinelBuffer(src.size());
        ASSERT_EQ(imgop_distancetransform_c(src.data(), got.data(), w, h, background, norm),
                  IMGOP_OK);
        EXPECT_TRUE(sameBitsNaNsAlike(got, vigraDistances(src, w, h, background, norm)))
            << what << " " << w << "x" << h << " norm " << norm;
    }
}

TEST(DistanceIdentity, MatchesVigraAcrossSizesAndDensities) {
    unsigned seed = 3;
    for (auto [w, h] : identitySizes({2, 3}, 21u))
        for (double density : {0.0, 0.002, 0.05, 0.5, 0.97})
            for (bool special : {false, true}) {
                expectSameAsVigra(objects(w, h, density, 0.0f, seed++, special), w, h, 0.0f,
                                  "objects");
                expectSameAsVigra(objects(w, h, density, 7.5f, seed++, special), w, h, 7.5f,
                                  "background 7.5");
            }
}

// Squared distances and the start offsets (the image's width and height)
// beyond 2^22.
TEST(DistanceIdentity, MatchesVigraWhereSquaredDistancesAreLarge) {
    unsigned seed = 40;
    for (auto [w, h] : {std::pair{2900, 3}, std::pair{3, 2900}, std::pair{2100, 2100}}) {
        std::vector<float> corner(std::size_t(w) * std::size_t(h), 0.0f);
        corner.back() = 1.0f;
        expectSameAsVigra(corner, w, h, 0.0f, "last pixel");
        expectSameAsVigra(objects(w, h, 1e-6, 0.0f, seed++, false), w, h, 0.0f, "sparse");
    }
}

}  // namespace
