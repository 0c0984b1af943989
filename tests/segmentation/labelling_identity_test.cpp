// Labelling against vigra::labelImage (eight neighbours, std::equal_to on
// floats), bit for bit, with the same region count: images of few values
// where regions branch, merge late and wind (the cases that exercise the
// union-find), noise, equal floats of different bits, NaN, every size.
#include <functional>
#include <random>
#include <vector>

#include <vigra/labelimage.hxx>
#include <vigra/stdimage.hxx>

#include "bit_identity.hpp"
#include "imgop.h"
#include "sentinel.hpp"

using imgop_test::identitySizes;
using imgop_test::sameBitsNaNsAlike;

namespace {

std::vector<float> vigraLabels(const std::vector<float>& src, int w, int h, int* count) {
    vigra::BasicImage<unsigned int> labels(w, h);
    vigra::ConstImageIterator<float> ul(src.data(), w);
    *count = int(vigra::labelImage(ul, ul + vigra::Diff2D(w, h),
                                   vigra::StandardConstValueAccessor<float>(), labels.upperLeft(),
                                   labels.accessor(), true, std::equal_to<float>()));
    return std::vector<float>(labels.begin(), labels.end());
}

// Each pixel one of `levels` values; `special` swaps some for -0.0 (equal to
// 0.0) and NaN (equal to nothing).
std::vector<float> levelImage(int w, int h, int levels, unsigned seed, bool special) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(0, levels - 1), rare(0, 19);
    std::vector<float> image(std::size_t(w) * std::size_t(h));
    for (float& v : image) {
        v = float(level(rng));
        if (special && rare(rng) == 0)
            v = rare(rng) < 10 ? -0.0f : imgop_test::kNaN;
    }
    return image;
}

// Shapes that join only far from where they start: a comb (teeth joined at
// the bottom row), a spiral, diagonal stripes (joined through corners only)
// and a V (two arms meeting at the last row).
std::vector<std::vector<float>> shapes(int w, int h) {
    std::vector<std::vector<float>> images(4, std::vector<float>(std::size_t(w) * h, 0.0f));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            images[0][i] = (x % 2 == 0 || y == h - 1) ? 1.0f : 0.0f;
            const int ring = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            images[1][i] = (ring % 2 == 0 && !(x == ring && y == ring + 1)) ? 1.0f : 0.0f;
            images[2][i] = ((x + y) % 3 == 0) ? 5.0f : float((x + 2 * y) % 7);
            images[3][i] = (x == y || x == w - 1 - y) ? 2.0f : 0.0f;
        }
    return images;
}

void expectSameAsVigra(const std::vector<float>& src, int w, int h, const char* what) {
    std::vector<float> got = imgop_test::sentinelBuffer(src.size());
    int want_count = 0;
    const std::vector<float> want = vigraLabels(src, w, h, &want_count);
    EXPECT_EQ(imgop_labelimage_c(src.data(), got.data(), w, h), want_count)
        << what << " " << w << "x" << h;
    EXPECT_TRUE(sameBitsNaNsAlike(got, want)) << what << " " << w << "x" << h;
}

TEST(LabellingIdentity, RegionImagesMatchVigraAcrossSizes) {
    unsigned seed = 1;
    for (auto [w, h] : identitySizes({2, 3, 16, 17}, 11u)) {
        for (int levels : {1, 2, 3, 50})
            for (bool special : {false, true})
                expectSameAsVigra(levelImage(w, h, levels, seed++, special), w, h, "levels");
        expectSameAsVigra(imgop_test::mixedImage(w, h, seed++, true), w, h, "noise");
        for (const auto& shape : shapes(w, h))
            expectSameAsVigra(shape, w, h, "shape");
    }
}

// Labelling in place: the source is read before the first label is written.
TEST(LabellingIdentity, InPlaceGivesTheSameLabels) {
    const int w = 37, h = 23;
    const std::vector<float> src = levelImage(w, h, 2, 5u, false);
    int want_count = 0;
    const std::vector<float> want = vigraLabels(src, w, h, &want_count);
    std::vector<float> buffer = src;
    EXPECT_EQ(imgop_labelimage_c(buffer.data(), buffer.data(), w, h), want_count);
    EXPECT_TRUE(imgop_test::sameBitsNaNsAlike(buffer, want));
}

}  // namespace
