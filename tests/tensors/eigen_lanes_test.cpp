// The eigen-representation's and edge/corner split's vector lanes at each
// level, called directly, against vigra::tensorEigenRepresentation and
// vigra::tensorToEdgeCorner bit for bit (NaNs with their
// payloads): special values, the reduction boundaries of atanf, random bit
// patterns and random structure tensors. Levels this processor lacks are
// skipped.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/tensorutilities.hxx>

#include "bit_identity.hpp"
#include "imgop.h"
#include "passes/simd_level.hpp"
#include "tensors/tensor_eigen.hpp"

namespace {

using imgop::SimdLevel;
using Tensor = vigra::TinyVector<float, 3>;

float fromBits(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Tensors as three bands.
struct Bands {
    std::vector<float> xx, xy, yy;
    void add(float a, float b, float c) {
        xx.push_back(a);
        xy.push_back(b);
        yy.push_back(c);
    }
    std::size_t size() const { return xx.size(); }
};

// The two functions the lanes replace.
enum class Split { eigen, edgeCorner };

// VIGRA's three output bands for the tensors, one pixel row: large and small
// eigenvalue and orientation, or edgeness, orientation and cornerness.
std::vector<std::vector<float>> vigraOutputs(const Bands& in, Split split) {
    const int n = int(in.size());
    vigra::BasicImage<Tensor> tensor(n, 1), eigen(n, 1);
    vigra::BasicImage<vigra::TinyVector<float, 2>> edge(n, 1);
    vigra::BasicImage<float> corner(n, 1);
    for (int i = 0; i < n; ++i)
        tensor(i, 0) = Tensor(in.xx[i], in.xy[i], in.yy[i]);
    std::vector<std::vector<float>> out(3, std::vector<float>(in.size()));
    if (split == Split::eigen) {
        vigra::tensorEigenRepresentation(vigra::srcImageRange(tensor), vigra::destImage(eigen));
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i)
                out[k][i] = eigen(i, 0)[k];
    } else {
        vigra::tensorToEdgeCorner(vigra::srcImageRange(tensor), vigra::destImage(edge),
                                  vigra::destImage(corner));
        for (int i = 0; i < n; ++i) {
            out[0][i] = edge(i, 0)[0];
            out[1][i] = edge(i, 0)[1];
            out[2][i] = corner(i, 0);
        }
    }
    return out;
}

std::string hex(float v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", unsigned(bitsOf(v)));
    return text;
}

// The first pixel whose output bits differ, with its inputs' bits.
::testing::AssertionResult sameBits(const Bands& in, const std::vector<std::vector<float>>& got,
                                    const std::vector<std::vector<float>>& want, Split split) {
    static const char* const names[2][3] = {{"large", "small", "orientation"},
                                            {"edgeness", "orientation", "cornerness"}};
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < in.size(); ++i)
            if (bitsOf(got[k][i]) != bitsOf(want[k][i]))
                return ::testing::AssertionFailure()
                       << names[int(split)][k] << " of pixel " << i << " (xx, xy, yy bits "
                       << hex(in.xx[i]) << ", " << hex(in.xy[i]) << ", " << hex(in.yy[i])
                       << "): " << hex(got[k][i]) << " instead of " << hex(want[k][i]);
    return ::testing::AssertionSuccess();
}

class EigenLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (!imgop::processorHas(GetParam()))
            GTEST_SKIP() << "this processor does not report " << imgop::simdLevelName(GetParam());
    }
    // The lanes' three output bands, from buffers holding 7 before.
    std::vector<std::vector<float>> lanes(const Bands& in, Split split) const {
        std::vector<std::vector<float>> out(3, std::vector<float>(in.size(), 7.0f));
        (split == Split::eigen ? imgop::tensorEigenPixels : imgop::tensorEdgeCornerPixels)(
            in.xx.data(), in.xy.data(), in.yy.data(), out[0].data(), out[1].data(), out[2].data(),
            in.size(), GetParam());
        return out;
    }
    void expectVigras(const Bands& in) const {
        for (Split split : {Split::eigen, Split::edgeCorner})
            EXPECT_TRUE(sameBits(in, lanes(in, split), vigraOutputs(in, split), split));
    }
};

// Special values in every band: signed zeros, infinities, NaNs (two
// payloads, both signs), subnormals, the largest floats, and values whose
// sums and differences cancel or overflow.
TEST_P(EigenLevel, SpecialValuesInEveryBand) {
    const float inf = INFINITY;
    const std::vector<float> values = {0.0f,
                                       -0.0f,
                                       inf,
                                       -inf,
                                       fromBits(0x7fc00000),
                                       fromBits(0xffc00001),
                                       fromBits(0x7f812345),
                                       FLT_MIN,
                                       -FLT_MIN,
                                       FLT_TRUE_MIN,
                                       -3 * FLT_TRUE_MIN,
                                       fromBits(0x007fffff),
                                       FLT_MAX,
                                       -FLT_MAX,
                                       FLT_MAX / 2,
                                       0x1p127f,
                                       1.0f,
                                       -1.0f,
                                       0.5f,
                                       2.0f,
                                       3.0f,
                                       -7.25f,
                                       1e-30f,
                                       1e30f,
                                       0x1p-29f,
                                       0x1p25f};
    Bands in;
    for (float a : values)
        for (float b : values)
            for (float c : values)
                in.add(a, b, c);
    expectVigras(in);
}

// Each atanf reduction boundary (7/16, 11/16, 19/16, 39/16; 2^-29 and 2^25,
// where its shortcuts start; 2^+-60, atan2f's) and its float neighbours,
// 1 (atan2f's own case x == 1) and |y| == |x|, as the ratio d3 / d2 at
// several scales and all four sign combinations.
TEST_P(EigenLevel, AtanBoundariesAndTheirNeighbours) {
    const std::vector<float> boundaries = {7.0f / 16, 11.0f / 16, 19.0f / 16, 39.0f / 16,
                                           0x1p-29f,  0x1p25f,    0x1p60f,    0x1p-60f,
                                           0x1p-27f,  1.0f,       0x1p61f,    0x1p-61f};
    const std::vector<float> scales = {1.0f, 0x1p-100f, 0x1p100f, 0x1p-126f, 3.7f, 0x1p-140f};
    Bands in;
    for (float b : boundaries)
        for (int step = -3; step <= 3; ++step) {
            float t = b;
            for (int s = 0; s < std::abs(step); ++s)
                t = std::nextafter(t, step < 0 ? 0.0f : INFINITY);
            for (float scale : scales)
                for (float sx : {1.0f, -1.0f})
                    for (float sy : {1.0f, -1.0f}) {
                        // d2 = xx - yy = sx * scale, d3 = 2 * xy = sy * t * scale.
                        const float d2 = sx * scale, d3 = sy * t * scale;
                        in.add(d2, d3 / 2, 0.0f);
                        in.add(1.0f, d3 / 2, 1.0f - d2);
                        in.add(d3 / 2 + 0.25f, d2 / 2, d3 / 2 - 0.25f);  // the ratio reversed
                        in.add(d2, d2 / 2, 0.0f);                        // |d3| == |d2|
                        in.add(1.0f, t / 2, 0.0f);                       // d2 == 1
                    }
        }
    expectVigras(in);
}

// Random bit patterns in all three bands (about one pixel in 85 with a NaN
// or infinity), then with one band of zeros.
TEST_P(EigenLevel, RandomBitPatterns) {
    std::mt19937 rng(2027);
    Bands in;
    for (int i = 0; i < (1 << 21); ++i)
        in.add(fromBits(rng()), fromBits(rng()), fromBits(rng()));
    for (int i = 0; i < (1 << 19); ++i) {
        const float a = fromBits(rng()), b = fromBits(rng());
        in.add(a, 0.0f, b);
        in.add(a, b, 0.0f);
    }
    expectVigras(in);
}

// Structure tensors as a filter makes them: sums of outer products of
// gradients, positive semidefinite, at scales from tiny to huge, some
// pixels with one gradient direction only (xy == 0 or xx == yy).
TEST_P(EigenLevel, RandomStructureTensors) {
    std::mt19937 rng(5);
    std::normal_distribution<float> gradient(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-60, 60), kind(0, 9);
    Bands in;
    for (int i = 0; i < (1 << 21); ++i) {
        const float scale = std::ldexp(1.0f, exponent(rng));
        float xx = 0.0f, xy = 0.0f, yy = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float gx = gradient(rng) * scale, gy = gradient(rng) * scale;
            xx += gx * gx;
            xy += gx * gy;
            yy += gy * gy;
        }
        switch (kind(rng)) {
        case 0:
            xy = 0.0f;
            break;
        case 1:
            yy = xx;
            break;
        case 2:
            xx = yy = xy = 0.0f;
            break;
        default:
            break;
        }
        in.add(xx, xy, yy);
    }
    expectVigras(in);
}

// Every count up to a few vectors of the widest level, so that each level
// runs its vectors and its scalar tail.
TEST_P(EigenLevel, EveryCountUpToFourVectors) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (std::size_t n = 1; n <= 64; ++n) {
        Bands in;
        for (std::size_t i = 0; i < n; ++i)
            in.add(value(rng), value(rng), value(rng));
        if (n > 3)
            in.xy[n / 2] = NAN;
        expectVigras(in);
    }
}

// Each output the same buffer as an input (or two outputs one buffer, which
// keeps the later band): every pixel is read before it is written.
TEST_P(EigenLevel, OutputsMayBeTheInputs) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    Bands in;
    for (int i = 0; i < 203; ++i)
        in.add(value(rng), value(rng), value(rng));
    in.xx[37] = NAN;  // one lane from the scalar pixel
    for (Split split : {Split::eigen, Split::edgeCorner}) {
        const auto pixels =
            split == Split::eigen ? imgop::tensorEigenPixels : imgop::tensorEdgeCornerPixels;
        const auto want = vigraOutputs(in, split);
        Bands out = in;
        pixels(out.xx.data(), out.xy.data(), out.yy.data(), out.yy.data(), out.xx.data(),
               out.xy.data(), out.size(), GetParam());
        EXPECT_TRUE(sameBits(in, {out.yy, out.xx, out.xy}, want, split));

        std::vector<float> shared(in.size()), last(in.size());
        pixels(in.xx.data(), in.xy.data(), in.yy.data(), shared.data(), shared.data(), last.data(),
               in.size(), GetParam());
        EXPECT_TRUE(sameBits(in, {want[1], shared, last}, {want[1], want[1], want[2]}, split));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EigenLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(imgop::simdLevelName(info.param));
                         });

}  // namespace

namespace {

// Outputs that overlap the inputs in part: VIGRA's loop, pixel after pixel,
// reads what earlier pixels wrote. The entry points give that too (here
// against VIGRA on one pixel at a time, in place).
TEST(TensorInterpretationOverlap, OutputsOverlappingInputsInPartAsVigrasLoop) {
    const int w = 41, h = 3, n = w * h;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    std::vector<float> memory(3 * n + 32);
    for (float& v : memory)
        v = value(rng);
    for (Split split : {Split::eigen, Split::edgeCorner})
        for (int shift : {-5, 1, 3, 17}) {
            // Bands xx, xy, yy at 8, 8 + n, 8 + 2n; outputs at each band + shift.
            std::vector<float> got = memory, want = memory;
            const auto bands = [&](std::vector<float>& m, int k) { return m.data() + 8 + k * n; };
            for (int i = 0; i < n; ++i) {
                Bands one;
                one.add(bands(want, 0)[i], bands(want, 1)[i], bands(want, 2)[i]);
                const auto o = vigraOutputs(one, split);
                for (int k = 0; k < 3; ++k)
                    (bands(want, k) + shift)[i] = o[k][0];
            }
            float* g[3] = {bands(got, 0), bands(got, 1), bands(got, 2)};
            const int status =
                split == Split::eigen
                    ? imgop_tensoreigenrepresentation_c(g[0], g[1], g[2], g[0] + shift,
                                                        g[1] + shift, g[2] + shift, w, h)
                    : imgop_tensortoedgecorner_c(g[0], g[1], g[2], g[0] + shift, g[1] + shift,
                                                 g[2] + shift, w, h);
            ASSERT_EQ(status, IMGOP_OK);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                << "shift " << shift;
        }
}

}  // namespace
