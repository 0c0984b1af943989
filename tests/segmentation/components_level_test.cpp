// The labelling at each vector level, called directly, against
// vigra::labelImage (eight neighbours, std::equal_to<float>): labels bit for
// bit and the same count, on images whose runs, merges and values reach
// every path of the scan (runs within one 64-column window and longer,
// widths around each level's vectors, roots that must stay the smaller
// label, values that are equal with different bits or equal to nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <vigra/labelimage.hxx>
#include <vigra/stdimage.hxx>

#include "bit_identity.hpp"
#include "passes/simd_level.hpp"
#include "segmentation/components.hpp"
#include "sentinel.hpp"

namespace {

using imgop::SimdLevel;
using imgop_test::kInf;
using imgop_test::kNaN;
using Image = std::vector<float>;

struct Case {
    std::string name;
    int width, height;
    Image pixels;
};

Image vigraLabels(const Image& src, int w, int h, unsigned* count) {
    vigra::BasicImage<unsigned int> labels(w, h);
    vigra::ConstImageIterator<float> ul(src.data(), w);
    *count =
        vigra::labelImage(ul, ul + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>(),
                          labels.upperLeft(), labels.accessor(), true, std::equal_to<float>());
    return Image(labels.begin(), labels.end());
}

// Pixels drawn from `values`, the first one with probability `first` and
// the others evenly.
Image drawn(int w, int h, const std::vector<float>& values, double first, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<std::size_t> other(1, values.size() - 1);
    Image image(std::size_t(w) * std::size_t(h));
    for (float& v : image)
        v = unit(rng) < first ? values[0] : values[other(rng)];
    return image;
}

// Rows of runs 1 to `longest` long of values 0, 1, 2, each row the one
// above shifted by a few columns with some runs redrawn: long runs that
// touch long runs above, directly and through the corners, across the
// 64-column windows.
Image longRuns(int w, int h, int longest, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(1, longest), value(0, 2), shift(-3, 3), redraw(0, 3);
    Image image(std::size_t(w) * std::size_t(h));
    for (int x = 0; x < w;) {
        const int end = std::min(w, x + length(rng));
        const float v = float(value(rng));
        for (; x < end; ++x)
            image[std::size_t(x)] = v;
    }
    for (int y = 1; y < h; ++y) {
        const int s = shift(rng);
        for (int x = 0; x < w; ++x)
            image[std::size_t(y) * w + x] =
                image[std::size_t(y - 1) * w + std::min(w - 1, std::max(0, x + s))];
        for (int x = 0; x < w;) {
            const int end = std::min(w, x + length(rng));
            const bool again = redraw(rng) == 0;
            const float v = float(value(rng));
            for (; x < end; ++x)
                if (again)
                    image[std::size_t(y) * w + x] = v;
        }
    }
    return image;
}

// For every run length 1 to 140: a run of 1s below a row of 0s whose only
// 1 touches the run's first (side 0) or last pixel (side 1) through the
// corner, each pair of rows below a row of 5s: the corners of runs within
// one window and longer, at several columns.
Image corners(int side, int w) {
    Image image;
    for (int len = 1; len <= 140; ++len) {
        const int a = 30 + len % 7;
        Image top(std::size_t(w), 0.0f), run(std::size_t(w), 0.0f), rule(std::size_t(w), 5.0f);
        top[std::size_t(side == 0 ? a - 1 : a + len)] = 1.0f;
        std::fill(run.begin() + a, run.begin() + a + len, 1.0f);
        for (const Image* row : {&top, &run, &rule})
            image.insert(image.end(), row->begin(), row->end());
    }
    return image;
}

// Shapes whose parts join late: a spiral of 1s (its inner end joins last),
// a U per 8 columns (two arms joined at the bottom, the right arm starting
// first), a checkerboard (each colour one region through the corners) and
// a staircase of diagonal steps.
Image shape(int kind, int w, int h) {
    Image image(std::size_t(w) * std::size_t(h), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ring = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
            float v = 0.0f;
            switch (kind) {
            case 0:
                v = (ring % 2 == 0 && !(x == ring && y == ring + 1)) ? 1.0f : 0.0f;
                break;
            case 1: {
                const int c = x % 8;
                v = (c == 1 && y > 2) || (c == 6) || (y == h - 1 && c >= 1 && c <= 6) ? 1.0f : 0.0f;
                break;
            }
            case 2:
                v = float((x + y) % 2);
                break;
            default:
                v = float(((x / 3) + (y / 2)) % 3);
            }
            image[std::size_t(y) * w + x] = v;
        }
    return image;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    unsigned seed = 1;
    auto add = [&](std::string name, int w, int h, Image pixels) {
        all.push_back({std::move(name) + " " + std::to_string(w) + "x" + std::to_string(h), w, h,
                       std::move(pixels)});
    };
    for (double density : {0.05, 0.3, 0.5, 0.7, 0.95})
        add("binary " + std::to_string(density), 301, 97,
            drawn(301, 97, {0.0f, 1.0f}, 1 - density, seed++));
    for (int levels : {3, 4, 5}) {
        std::vector<float> values;
        for (int k = 0; k < levels; ++k)
            values.push_back(float(k));
        add("levels " + std::to_string(levels), 203, 77,
            drawn(203, 77, values, 1.0 / levels, seed++));
    }
    add("nan", 150, 40, drawn(150, 40, {1.0f, kNaN, 2.0f}, 0.6, seed++));
    add("signed zeros", 150, 40, drawn(150, 40, {0.0f, -0.0f, 3.0f}, 0.4, seed++));
    add("infinities", 150, 40, drawn(150, 40, {kInf, -kInf, kNaN, 0.0f}, 0.5, seed++));
    add("nan only", 70, 5, Image(350, kNaN));
    add("constant", 200, 30, Image(6000, 7.0f));
    for (int longest : {5, 40, 70, 200})
        add("long runs " + std::to_string(longest), 517, 60, longRuns(517, 60, longest, seed++));
    for (int side : {0, 1})
        add("corner " + std::to_string(side), 200, 420, corners(side, 200));
    for (int n : {1, 2, 63, 64, 65, 300}) {
        add("row", n, 1, drawn(n, 1, {0.0f, 1.0f, kNaN}, 0.5, seed++));
        add("column", 1, n, drawn(1, n, {0.0f, 1.0f, kNaN}, 0.5, seed++));
    }
    for (int w = 1; w <= 70; ++w) {
        add("narrow binary", w, 9, drawn(w, 9, {0.0f, 1.0f}, 0.5, seed++));
        add("narrow levels", w, 4, drawn(w, 4, {0.0f, 1.0f, 2.0f, -0.0f}, 0.3, seed++));
    }
    for (int kind = 0; kind < 4; ++kind)
        for (auto [w, h] : {std::pair<int, int>{16, 16}, {33, 21}, {130, 67}, {67, 130}})
            add("shape " + std::to_string(kind), w, h, shape(kind, w, h));
    return all;
}

class LabellingLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (!imgop::processorHas(GetParam()))
            GTEST_SKIP() << "this processor does not report " << imgop::simdLevelName(GetParam());
    }
};

TEST_P(LabellingLevel, MatchesVigraOnTheTable) {
    for (const Case& c : cases()) {
        unsigned want_count = 0;
        const Image want = vigraLabels(c.pixels, c.width, c.height, &want_count);
        Image got = imgop_test::sentinelBuffer(c.pixels.size());
        EXPECT_EQ(
            imgop::labelComponents(c.pixels.data(), got.data(), c.width, c.height, GetParam()),
            want_count)
            << c.name;
        EXPECT_TRUE(imgop_test::sameBitsNaNsAlike(got, want)) << c.name;
    }
}

// dest the same buffer as src: each row's source is compared before its
// labels are written.
TEST_P(LabellingLevel, InPlaceMatchesVigra) {
    for (const Case& c : cases()) {
        unsigned want_count = 0;
        const Image want = vigraLabels(c.pixels, c.width, c.height, &want_count);
        Image buffer = c.pixels;
        EXPECT_EQ(
            imgop::labelComponents(buffer.data(), buffer.data(), c.width, c.height, GetParam()),
            want_count)
            << c.name;
        EXPECT_TRUE(imgop_test::sameBitsNaNsAlike(buffer, want)) << c.name;
    }
}

// A hand-worked image, 0 1 0 / 1 0 1 / 0 0 1: the 0s join through the
// centre's corners (region 1); the 1s of the top and left join through a
// corner, and the right column through the corner of the top 1 (region 2).
TEST_P(LabellingLevel, JoinsThroughCorners) {
    const Image src = {0, 1, 0, 1, 0, 1, 0, 0, 1};
    Image dest(9);
    EXPECT_EQ(imgop::labelComponents(src.data(), dest.data(), 3, 3, GetParam()), 2u);
    EXPECT_EQ(dest, (Image{1, 2, 1, 2, 1, 2, 1, 1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Levels, LabellingLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(imgop::simdLevelName(info.param));
                         });

}  // namespace
