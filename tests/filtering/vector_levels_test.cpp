// The filter passes at each vector level the library has kernels for (SSE2,
// AVX2, AVX-512), called directly rather than through the level the
// processor picks, against the VIGRA functions they replace, bit for bit.
// Levels this processor lacks are skipped. Also: a case whose result a
// multiply-add contracted build would change.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/convolution.hxx>
#include <vigra/stdconvolution.hxx>

#include "bit_identity.hpp"
#include "frame/views.hpp"
#include "imgop.h"
#include "passes/gaussian_passes.hpp"
#include "passes/simd_level.hpp"
#include "vigra_gaussians.hpp"

using imgop::SimdLevel;
using imgop_test::expectSameOutputs;
using imgop_test::gaussianLength;
using imgop_test::gaussianLimits;
using imgop_test::identityScales;
using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

using filtering_test::Image;
using filtering_test::Outputs;
using filtering_test::VigraGaussian;
using filtering_test::vigraGaussian;
using Ours = std::function<void(SimdLevel, const Image&, Outputs&, int w, int h, double scale)>;

struct Filter {
    const char* name;
    const VigraGaussian& vigra;  // the outputs, kernel order and VIGRA's call
    Ours ours;
};

// The gradient as (x, y) pairs, split into two images for the comparison.
void gradientPairsSplit(SimdLevel level, const Image& s, Outputs& o, int w, int h, double sc) {
    // The pass writes interleaved values, so pixel i has its x part at 2 * i and its y part at 2 *
    // i + 1, and the buffer needs twice the pixel count.
    Image pairs(2 * s.size());
    imgop::gaussianGradientPairs(s.data(), pairs.data(), w, h, sc, level);
    for (std::size_t i = 0; i < s.size(); ++i) {
        o[0][i] = pairs[2 * i];
        o[1][i] = pairs[2 * i + 1];
    }
}

const std::vector<Filter>& filters() {
    static const std::vector<Filter> table = {
        {"smoothing", vigraGaussian("smoothing"),
         [](SimdLevel l, auto& s, Outputs& o, int w, int h, double sc) {
             imgop::gaussianSmoothed(s.data(), o[0].data(), w, h, sc, l);
         }},
        {"gradient", vigraGaussian("gradient"),
         [](SimdLevel l, auto& s, Outputs& o, int w, int h, double sc) {
             imgop::gaussianGradients(s.data(), o[0].data(), o[1].data(), w, h, sc, l);
         }},
        {"gradient pairs", vigraGaussian("gradient"), gradientPairsSplit},
        {"gradient magnitude", vigraGaussian("gradient magnitude"),
         [](SimdLevel l, auto& s, Outputs& o, int w, int h, double sc) {
             imgop::gaussianGradientMagnitudes(s.data(), o[0].data(), w, h, sc, l);
         }},
        {"laplacian", vigraGaussian("laplacian"),
         [](SimdLevel l, auto& s, Outputs& o, int w, int h, double sc) {
             imgop::laplaciansOfGaussian(s.data(), o[0].data(), w, h, sc, l);
         }},
        {"hessian", vigraGaussian("hessian"),
         [](SimdLevel l, auto& s, Outputs& o, int w, int h, double sc) {
             imgop::hessiansOfGaussian(s.data(), o[0].data(), o[1].data(), o[2].data(), w, h, sc,
                                       l);
         }},
        {"sharpening 0.7", vigraGaussian("sharpening 0.7"),
         [](SimdLevel l, auto& s, Outputs& o, int w, int h, double sc) {
             imgop::gaussianSharpened(s.data(), o[0].data(), w, h, double(0.7f), sc, l);
         }},
        // Outer scale 1.5 times the inner: both kernels of the table reach the
        // fit limit somewhere.
        {"structure tensor", vigraGaussian("structure tensor"),
         [](SimdLevel l, auto& s, Outputs& o, int w, int h, double sc) {
             imgop::structureTensors(s.data(), o[0].data(), o[1].data(), o[2].data(), w, h, sc,
                                     1.5 * sc, l);
         }},
    };
    return table;
}

// Longest kernel of `filter` at `scale`.
int filterLength(const Filter& filter, double scale) {
    const int length = gaussianLength(scale, filter.vigra.order);
    return std::string(filter.name) == "structure tensor"
               ? std::max(length, gaussianLength(1.5 * scale, 0))
               : length;
}

std::vector<float> vigraSeparable(const Image& src, int w, int h, const std::vector<double>& kx,
                                  const std::vector<double>& ky) {
    const int rx = int(kx.size()) / 2, ry = int(ky.size()) / 2;
    vigra::BasicImage<float> rows(w, h);
    Image out(src.size());
    const vigra::StandardConstAccessor<double> taps;
    const auto in = imgop::srcRange(src.data(), w, h);
    const auto into = imgop::destIter(out.data(), w);
    vigra::separableConvolveX(in.first, in.second, in.third, rows.upperLeft(), rows.accessor(),
                              kx.data() + rx, taps, -rx, rx, vigra::BORDER_TREATMENT_REFLECT);
    vigra::separableConvolveY(rows.upperLeft(), rows.lowerRight(), rows.accessor(), into.first,
                              into.second, ky.data() + ry, taps, -ry, ry,
                              vigra::BORDER_TREATMENT_REFLECT);
    return out;
}

Image vigraConvolve(const Image& src, int w, int h, std::vector<double>& kernel, int kw, int kh) {
    Image out(src.size());
    const vigra::Diff2D radius(kw / 2, kh / 2);
    vigra::ImageIterator<double> centre(kernel.data(), kw);
    centre += radius;
    const auto in = imgop::srcRange(src.data(), w, h);
    const auto into = imgop::destIter(out.data(), w);
    vigra::convolveImage(in.first, in.second, in.third, into.first, into.second, centre,
                         vigra::StandardValueAccessor<double>(), vigra::Diff2D(0, 0) - radius,
                         radius, vigra::BORDER_TREATMENT_REFLECT);
    return out;
}

// Used for one-dimensional kernels and, with count = kw * kh, for two-dimensional ones. Taps of
// both signs let sums partly cancel, which makes differences in rounding or in the order of
// summing easier to see.
std::vector<double> randomTaps(int count, std::mt19937& rng) {
    std::uniform_real_distribution<double> tap(-1.0, 1.0);
    std::vector<double> taps(static_cast<std::size_t>(count));
    for (double& v : taps)
        v = tap(rng);
    return taps;
}

// Each TEST_P on this fixture runs once per level listed at the end of the file and passes level()
// straight to the passes.
class VectorLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running. That matters here, because executing
        // instructions the processor lacks would end the whole test program.
        if (!imgop::processorHas(GetParam()))
            GTEST_SKIP() << "this processor does not report " << imgop::simdLevelName(GetParam());
    }
    SimdLevel level() const { return GetParam(); }
};

// Both sides of `filter` where its kernels fit; where VIGRA refuses the scale
// (a derivative kernel too narrow to normalise) the pass refuses it too.
void expectSameBits(const Filter& filter, SimdLevel level, int w, int h, double scale,
                    unsigned seed) {
    if (filterLength(filter, scale) > std::min(w, h))
        return;
    for (bool special : {false, true}) {
        const Image src = mixedImage(w, h, seed, special);
        Outputs got(filter.vigra.outputs, Image(src.size(), 1.0f));
        Outputs want(filter.vigra.outputs, Image(src.size(), 2.0f));
        bool vigra_refused = false, refused = false;
        try {
            filter.vigra.call(src, want, w, h, scale);
        } catch (const vigra::PreconditionViolation&) {
            vigra_refused = true;
        }
        try {
            filter.ours(level, src, got, w, h, scale);
        } catch (const vigra::PreconditionViolation&) {
            refused = true;
        }
        ASSERT_EQ(refused, vigra_refused) << filter.name << " scale " << scale;
        if (refused)
            continue;
        expectSameOutputs(filter.name, got, want, filter.vigra.outputs, w, h, scale, special);
    }
}

TEST_P(VectorLevel, GaussianFamilyMatchesVigraAcrossSizesAndScales) {
    const std::vector<int> limits = gaussianLimits();
    unsigned seed = 1;
    for (const Filter& filter : filters())
        for (double scale : identityScales())
            for (auto [w, h] : identitySizes(limits, seed))
                expectSameBits(filter, level(), w, h, scale, seed++);
}

// Wider than one strip of the passes (several strips and a ragged last one),
// at scales whose kernels are longer than a vector block.
TEST_P(VectorLevel, EveryFilterMatchesVigraAcrossStrips) {
    // The width 4099 is 4096 + 3, so it leaves three pixels over at 4, 8 or 16 floats per vector.
    // The height of 40 bounds the kernel length, beyond which expectSameBits would skip the
    // filter.
    for (const Filter& filter : filters())
        for (double scale : {1.0, 3.0})
            expectSameBits(filter, level(), 4099, 40, scale, 7);
    // Nine rows are enough for smoothing at scale 1, whose kernel has 7 taps.
    expectSameBits(filters()[0], level(), 9000, 9, 1.0, 8);
}

// Outputs of 2^23 pixels and more, wider than one strip; an odd
// width starts most rows off the 16-byte boundary.
TEST_P(VectorLevel, LargeOutputsMatchVigra) {
    // 4099 * 2049 is 8398851 pixels, just above 2^23 = 8388608. A row takes 16396 bytes, 12 more
    // than a multiple of 16, so only every fourth row has the same alignment as the first. The two
    // entries cover one output and two.
    for (int k : {0, 1})
        expectSameBits(filters()[std::size_t(k)], level(), 4099, 2049, 1.0, 12);
}

// Output rows come in groups of up to four and are written straight into
// the outputs: none is written past its image. Each output buffer runs on
// past width x height floats, and those stay as they were (heights 5 to 7
// end on a group of one, two and three rows).
TEST_P(VectorLevel, OutputsEndWhereTheirImagesEnd) {
    constexpr std::size_t kBeyond = 64;
    constexpr float kSentinel = 7.0f;
    for (const Filter& filter : filters())
        for (auto [w, h] : {std::pair{17, 5}, {33, 6}, {70, 7}, {9, 9}}) {
            if (filterLength(filter, 0.5) > std::min(w, h))
                continue;
            const Image src = mixedImage(w, h, 5, false);
            Outputs got(filter.vigra.outputs, Image(src.size() + kBeyond, kSentinel));
            filter.ours(level(), src, got, w, h, 0.5);
            for (const Image& out : got)
                for (std::size_t i = src.size(); i < out.size(); ++i)
                    ASSERT_EQ(out[i], kSentinel) << filter.name << " " << w << "x" << h;
        }
}

TEST_P(VectorLevel, HostKernelsMatchVigraAcrossStrips) {
    std::mt19937 rng(3);
    const auto kx = randomTaps(61, rng), ky = randomTaps(31, rng);
    // The 81 taps are used as a 9x9 kernel below.
    std::vector<double> kernel = randomTaps(81, rng);
    // Both kernels must fit: 61 taps along the 9000 columns and 31 along the 40 rows.
    const int w = 9000, h = 40;
    const Image src = mixedImage(w, h, 11, true);
    Image separable(src.size(), 1.0f), twoD(src.size(), 1.0f);
    imgop::separableConvolved(src.data(), separable.data(), w, h, kx.data(), 61, ky.data(), 31,
                              level());
    imgop::convolved2d(src.data(), twoD.data(), w, h, kernel.data(), 9, 9, level());
    EXPECT_TRUE(sameBitsNaNsAlike(separable, vigraSeparable(src, w, h, kx, ky)));
    EXPECT_TRUE(sameBitsNaNsAlike(twoD, vigraConvolve(src, w, h, kernel, 9, 9)));
}

TEST_P(VectorLevel, SeparableHostKernelsMatchVigra) {
    std::mt19937 rng(5);
    unsigned seed = 1;
    for (int lx : {1, 3, 9, 13, 15, 31, 61})  // 3 to 15: the row taps held in registers
        for (int ly : {1, 3, 5, 11, 31}) {    // 3 to 11: the column taps held in registers
            const auto kx = randomTaps(lx, rng), ky = randomTaps(ly, rng);
            for (auto [w, h] : identitySizes({lx, ly}, seed)) {
                if (lx > w || ly > h)
                    continue;
                for (bool special : {false, true}) {
                    const Image src = mixedImage(w, h, seed++, special);
                    Image got(src.size(), 1.0f);
                    imgop::separableConvolved(src.data(), got.data(), w, h, kx.data(), lx,
                                              ky.data(), ly, level());
                    EXPECT_TRUE(sameBitsNaNsAlike(got, vigraSeparable(src, w, h, kx, ky)))
                        << w << "x" << h << " lengths " << lx << "/" << ly
                        << (special ? " with special values" : "");
                }
            }
        }
}

TEST_P(VectorLevel, TwoDimensionalHostKernelsMatchVigra) {
    std::mt19937 rng(9);
    unsigned seed = 1;
    // The first element spells out std::pair because the type of the list is deduced from it; the
    // bare braces then convert to that type. Shapes such as 5x3, 1x7 and 15x5 would expose a swap
    // of kernel width and height.
    for (auto [kw, kh] : {std::pair{1, 1}, {3, 3}, {5, 3}, {1, 7}, {9, 9}, {15, 5}}) {
        std::vector<double> kernel = randomTaps(kw * kh, rng);
        for (auto [w, h] : identitySizes({kw, kh}, seed)) {
            if (kw > w || kh > h)
                continue;
            for (bool special : {false, true}) {
                const Image src = mixedImage(w, h, seed++, special);
                // vigraConvolve starts from zeros, so this fill of 1 makes unwritten pixels
                // differ.
                Image got(src.size(), 1.0f);
                imgop::convolved2d(src.data(), got.data(), w, h, kernel.data(), kw, kh, level());
                EXPECT_TRUE(sameBitsNaNsAlike(got, vigraConvolve(src, w, h, kernel, kw, kh)))
                    << w << "x" << h << " kernel " << kw << "x" << kh
                    << (special ? " with special values" : "");
            }
        }
    }
}

// Output 1 of the row (1, v, 0) under the taps (-r, t, 0) in VIGRA's order:
// -r * 1 + t * v + 0 * 0. With r = t * v rounded to double the two products
// cancel exactly: 0. A fused multiply-add keeps t * v unrounded and leaves
// its rounding error, about -1.1e-16, which float holds.
struct ContractionCase {
    // The members must stay in this order: r is computed from t and v, kernel from t and r, and
    // row from v, and members are initialised in the order of declaration.
    float v = 0x1.000002p0f;         // 1 + 2^-23
    double t = 0x1.0000000400001p0;  // 1 + 2^-30 + 2^-52
    // The exact product is 1 + 2^-23 + 2^-30 + 2^-52 + 2^-53 + 2^-75. Doubles here are 2^-52 apart
    // and the tail is just over half a step, so it rounds up to 1 + 2^-23 + 2^-30 + 2^-51. The
    // exact product is therefore 2^-53 - 2^-75 below r.
    double r = t * double(v);
    // Convolution reads the source at x - i, so for output 1 tap 1 (-r) meets row[0], tap 0 (t)
    // meets v and tap -1 (0) meets row[2].
    std::vector<double> kernel = {0.0, t, -r};  // tap i at kernel[i + 1]
    Image row = {1.0f, v, 0.0f};
};

// Checks the numbers themselves without calling a pass: separate rounding must give exactly 0, and
// std::fma must give a value that is still nonzero as a float. Without this difference the tests
// that use the case would prove nothing.
TEST(Contraction, CaseTellsFusedFromSeparateRounding) {
    const ContractionCase c;
    EXPECT_EQ(c.r - c.t * double(c.v), 0.0);
    EXPECT_NE(float(std::fma(c.t, double(c.v), -c.r)), 0.0f);
}

TEST_P(VectorLevel, ProductsAreRoundedBeforeTheyAreSummed) {
    const ContractionCase c;
    // A single column tap of 1 leaves the row result as it is, so the separable output shows the
    // rounding of the row pass alone.
    const std::vector<double> one = {1.0};
    Image separable(3, 1.0f), twoD(3, 1.0f);
    imgop::separableConvolved(c.row.data(), separable.data(), 3, 1, c.kernel.data(), 3, one.data(),
                              1, level());
    // A copy is needed because c is const and vigraConvolve takes its kernel by non-const
    // reference.
    std::vector<double> kernel = c.kernel;
    imgop::convolved2d(c.row.data(), twoD.data(), 3, 1, kernel.data(), 3, 1, level());
    // Zero is asserted directly as well as through VIGRA, because a reference compiled with
    // contraction could agree with a contracted pass.
    EXPECT_EQ(separable[1], 0.0f);
    EXPECT_EQ(twoD[1], 0.0f);
    EXPECT_TRUE(sameBitsNaNsAlike(separable, vigraSeparable(c.row, 3, 1, c.kernel, one)));
    EXPECT_TRUE(sameBitsNaNsAlike(twoD, vigraConvolve(c.row, 3, 1, kernel, 3, 1)));
}

// A sum of zero products is +0 in VIGRA's order, whatever their signs: it
// starts from +0, and +0 + -0 is +0. The row pass starts from its first
// product instead (one add fewer), so its float temporary may hold -0 where
// VIGRA's holds +0; the column pass must still give +0 everywhere. Images of
// -0 under positive taps and of +0 under negative ones, one tap to past the
// longest held kernel, rows in whole groups and not.
TEST_P(VectorLevel, SumsOfZerosArePositiveZeroAsInVigra) {
    for (float zero : {-0.0f, 0.0f})
        for (int length : {1, 3, 7, 9, 13, 15})
            for (auto [w, h] : {std::pair{70, 13}, {45, 14}}) {
                const std::vector<double> taps(std::size_t(length),
                                               std::signbit(zero) ? 0.25 : -0.25);
                const Image src(std::size_t(w) * std::size_t(h), zero);
                Image got(src.size(), 1.0f);
                imgop::separableConvolved(src.data(), got.data(), w, h, taps.data(), length,
                                          taps.data(), length, level());
                const Image want = vigraSeparable(src, w, h, taps, taps);
                ASSERT_FALSE(std::signbit(want[0]));
                EXPECT_TRUE(sameBitsNaNsAlike(got, want)) << length << " taps, " << w << "x" << h;
            }
}

// The same through the library's entry points (the shared library's build).
TEST(Contraction, EntryPointsRoundProductsBeforeSumming) {
    // These entry points take no level, so the test runs once on whatever the library selects. The
    // image size comes before the kernel size here, unlike in the passes called above.
    const ContractionCase c;
    const double one = 1.0;
    Image separable(3, 1.0f), twoD(3, 1.0f);
    ASSERT_EQ(imgop_separableconvolveimage_c(c.row.data(), separable.data(), c.kernel.data(), &one,
                                             3, 1, 3, 1),
              IMGOP_OK);
    ASSERT_EQ(imgop_convolveimage_c(c.row.data(), twoD.data(), c.kernel.data(), 3, 1, 3, 1),
              IMGOP_OK);
    EXPECT_EQ(separable[1], 0.0f);
    EXPECT_EQ(twoD[1], 0.0f);
}

// The strips follow the L2 size this processor reports (glibc asks CPUID),
// kept within the bounds; no report gives the fallback.
TEST(Processor, L2SizeIsTheReportedOneWithinBounds) {
    const long reported = sysconf(_SC_LEVEL2_CACHE_SIZE);
    const long expected = reported <= 0
                              ? imgop::kFallbackL2Bytes
                              : std::clamp(reported, imgop::kLeastL2Bytes, imgop::kMostL2Bytes);
    EXPECT_EQ(imgop::processorL2Bytes(), expected);
    EXPECT_EQ(imgop::processorL2Bytes(), imgop::processorL2Bytes());
}

// GoogleTest appends this text to the test names, so each level needs a distinct name made of
// letters, digits and underscores.
std::string levelName(const ::testing::TestParamInfo<SimdLevel>& info) {
    return imgop::simdLevelName(info.param);
}

// A further level is tested only once it is added to this list, since the fixture does not find
// levels by itself.
INSTANTIATE_TEST_SUITE_P(Levels, VectorLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         levelName);

}  // namespace
