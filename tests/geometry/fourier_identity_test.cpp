// The Fourier entry point against vigra::fourierTransform and
// vigra::moveDCToCenter called directly: within the rounding bound the header
// states, on random, constant, impulse and structured images of odd, even
// and prime sizes; exactly Hermitian; NaN everywhere for a NaN sample.
#include <cmath>
#include <functional>
#include <vector>

#include <vigra/fftw3.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;

namespace {

// VIGRA's spectrum of src in double, centred, as an image of complex values.
vigra::FFTWComplexImage vigraSpectrum(const std::vector<float>& src, int w, int h) {
    vigra::FFTWComplexImage spectrum(w, h), centred(w, h);
    vigra::ConstImageIterator<float> ul(src.data(), w);
    vigra::fourierTransform(ul, ul + vigra::Diff2D(w, h),
                            vigra::StandardConstValueAccessor<float>(), spectrum.upperLeft(),
                            spectrum.accessor());
    vigra::moveDCToCenter(vigra::srcImageRange(spectrum), vigra::destImage(centred));
    return centred;
}

// The header's bound on |ours - VIGRA's| in double, before the float cast:
// 4 (log2(w h) + 1) 2^-52 sum |src|.
double roundingBound(const std::vector<float>& src, int w, int h) {
    double sum = 0.0;
    for (float v : src)
        sum += std::fabs(double(v));
    return 4.0 * (std::log2(double(w) * double(h)) + 1.0) * std::ldexp(1.0, -52) * sum;
}

// One float output against VIGRA's double value: the bound, plus the float
// rounding of a value that may be off by the bound.
bool withinBound(float got, double want, double bound) {
    const double slack = bound + std::ldexp(std::fabs(want) + bound, -24);
    return std::fabs(double(got) - want) <= slack;
}

struct Outputs {
    std::vector<float> re, im;
};

Outputs ours(const std::vector<float>& src, int w, int h) {
    Outputs o{std::vector<float>(src.size(), 1.0f), std::vector<float>(src.size(), 1.0f)};
    EXPECT_EQ(imgop_fouriertransform_c(src.data(), o.re.data(), o.im.data(), w, h), IMGOP_OK);
    return o;
}

// Every output of ours within the bound of VIGRA's; names the first that is not.
::testing::AssertionResult matchesVigra(const std::vector<float>& src, int w, int h) {
    const Outputs o = ours(src, w, h);
    const vigra::FFTWComplexImage want = vigraSpectrum(src, w, h);
    const double bound = roundingBound(src, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            if (!withinBound(o.re[i], want(x, y).re(), bound) ||
                !withinBound(o.im[i], want(x, y).im(), bound))
                return ::testing::AssertionFailure()
                       << w << "x" << h << " at (" << x << ", " << y << "): " << o.re[i] << " "
                       << o.im[i] << " against " << want(x, y).re() << " " << want(x, y).im()
                       << ", bound " << bound;
        }
    return ::testing::AssertionSuccess();
}

using Maker = std::function<float(int x, int y, int w, int h)>;

std::vector<float> made(int w, int h, const Maker& f) {
    std::vector<float> image(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image[std::size_t(y) * w + x] = f(x, y, w, h);
    return image;
}

const std::vector<std::pair<const char*, Maker>>& structuredImages() {
    static const std::vector<std::pair<const char*, Maker>> images = {
        {"constant", [](int, int, int, int) { return 3.25f; }},
        {"impulse at origin",
         [](int x, int y, int, int) { return x == 0 && y == 0 ? 7.0f : 0.0f; }},
        {"impulse inside",
         [](int x, int y, int w, int h) { return x == w / 3 && y == h / 2 ? -5.5f : 0.0f; }},
        {"checkerboard", [](int x, int y, int, int) { return (x + y) % 2 ? 1.0f : -1.0f; }},
        {"cosine", [](int x, int y, int w,
                      int h) { return float(std::cos(2.0 * M_PI * (3.0 * x / w + 2.0 * y / h))); }},
        {"ramp", [](int x, int y, int, int) { return float(x) - 0.5f * float(y); }},
        {"large offset", [](int x, int y, int, int) { return 1e6f + float((x * 7 + y * 3) % 5); }},
    };
    return images;
}

TEST(FourierIdentity, RandomImagesWithinTheBound) {
    unsigned seed = 1;
    for (auto [w, h] : identitySizes({}, 11)) {
        const std::vector<float> src = mixedImage(w, h, seed++, false);
        EXPECT_TRUE(matchesVigra(src, w, h));
    }
}

TEST(FourierIdentity, StructuredImagesOfOddEvenAndPrimeSizesWithinTheBound) {
    const int sizes[][2] = {{1, 1},   {2, 2},   {3, 5},     {16, 16},  {17, 13},
                            {64, 1},  {1, 97},  {97, 89},   {128, 96}, {127, 131},
                            {60, 45}, {251, 2}, {210, 143}, {1009, 3}};
    for (const auto& size : sizes)
        for (const auto& [name, maker] : structuredImages()) {
            const int w = size[0], h = size[1];
            EXPECT_TRUE(matchesVigra(made(w, h, maker), w, h)) << name;
        }
}

// F(u, v) = conj F(-u, -v) bit for bit, for every frequency (u, v) and its
// mirror, each found at its centred position.
TEST(FourierIdentity, SpectrumIsExactlyHermitian) {
    const int sizes[][2] = {{8, 6}, {7, 5}, {6, 9}, {9, 4}, {1, 6}, {5, 1}, {31, 32}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const std::vector<float> src = mixedImage(w, h, unsigned(w * h), false);
        const Outputs o = ours(src, w, h);
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u) {
                const std::size_t at = std::size_t((v + h / 2) % h) * w + (u + w / 2) % w;
                const std::size_t mirror =
                    std::size_t(((h - v) % h + h / 2) % h) * w + ((w - u) % w + w / 2) % w;
                EXPECT_EQ(o.re[at], o.re[mirror]) << w << "x" << h << " u " << u << " v " << v;
                EXPECT_EQ(o.im[at], -o.im[mirror]) << w << "x" << h << " u " << u << " v " << v;
            }
    }
}

// One NaN sample reaches every frequency: the outputs are NaN where VIGRA's
// are (every output but the imaginary part of a one-pixel image). (Infinite
// samples meet zero and opposite infinities in other orders in the two
// plans, so which outputs become NaN there is left open.)
TEST(FourierIdentity, OneNaNSampleGivesNaNWhereVigraDoes) {
    const int sizes[][2] = {{1, 1}, {4, 4}, {7, 5}, {6, 9}, {64, 63}, {1, 10}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        std::vector<float> src = mixedImage(w, h, unsigned(w + h), false);
        src[std::size_t(w * h / 2)] = std::nanf("");
        const Outputs o = ours(src, w, h);
        const vigra::FFTWComplexImage want = vigraSpectrum(src, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                EXPECT_EQ(std::isnan(o.re[i]), std::isnan(want(x, y).re()))
                    << w << "x" << h << " at " << i;
                EXPECT_EQ(std::isnan(o.im[i]), std::isnan(want(x, y).im()))
                    << w << "x" << h << " at " << i;
            }
    }
}

}  // namespace
