// Separable convolution with host kernels against vigra::separableConvolveX
// and separableConvolveY through a float temporary, bit for bit.
#include <random>
#include <vector>

#include <vigra/basicimage.hxx>
#include <vigra/separableconvolution.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

// Produces the expected side of the comparison: vigra filters the rows with kx, then the columns
// of that result with ky. Each row sum is rounded to float when it is stored in rows, and a double
// intermediate would change the last bits.
std::vector<float> vigraSeparable(const std::vector<float>& src, int w, int h,
                                  const std::vector<double>& kx, const std::vector<double>& ky) {
    // The halving assumes odd lengths: 61 taps give radius 30 and offsets -30 to 30, and one tap
    // gives radius 0.
    const int rx = int(kx.size()) / 2, ry = int(ky.size()) / 2;
    vigra::BasicImage<float> rows(w, h);
    std::vector<float> out(src.size());
    vigra::ConstImageIterator<float> ul(src.data(), w);
    const vigra::StandardConstAccessor<double> taps;
    // vigra indexes a kernel from its centre, so the pointer passed is kx.data() + rx and the taps
    // run from -rx to rx.
    vigra::separableConvolveX(
        ul, ul + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>(), rows.upperLeft(),
        rows.accessor(), kx.data() + rx, taps, -rx, rx, vigra::BORDER_TREATMENT_REFLECT);
    vigra::separableConvolveY(rows.upperLeft(), rows.lowerRight(), rows.accessor(),
                              vigra::ImageIterator<float>(out.data(), w),
                              vigra::StandardValueAccessor<float>(), ky.data() + ry, taps, -ry, ry,
                              vigra::BORDER_TREATMENT_REFLECT);
    return out;
}

// The generator is passed by reference so that successive kernels continue one sequence; the fixed
// seed in the test makes them repeatable.
std::vector<double> randomKernel(int length, std::mt19937& rng) {
    std::uniform_real_distribution<double> tap(-1.0, 1.0);
    std::vector<double> k(static_cast<std::size_t>(length));
    for (double& v : k)
        v = tap(rng);
    return k;
}

TEST(SeparableIdentity, HostKernelsMatchVigraAcrossSizes) {
    std::mt19937 rng(5);
    const int lengths[] = {1, 3, 5, 9, 31, 61};
    unsigned seed = 1;
    for (int lx : lengths)
        for (int ly : {1, 5, 31}) {
            const auto kx = randomKernel(lx, rng), ky = randomKernel(ly, rng);
            for (auto [w, h] : identitySizes({lx, ly}, seed)) {
                // Only kernels that fit along their own axis are compared.
                if (lx > w || ly > h)
                    continue;
                for (bool special : {false, true}) {
                    const std::vector<float> src = mixedImage(w, h, seed++, special);
                    // The fill of 1 differs from the zeros vigraSeparable starts with, so a pixel
                    // left unwritten shows up.
                    std::vector<float> got(src.size(), 1.0f);
                    ASSERT_EQ(imgop_separableconvolveimage_c(src.data(), got.data(), kx.data(),
                                                             ky.data(), w, h, lx, ly),
                              IMGOP_OK);
                    EXPECT_TRUE(sameBitsNaNsAlike(got, vigraSeparable(src, w, h, kx, ky)))
                        << w << "x" << h << " lengths " << lx << "/" << ly
                        << (special ? " with special values" : "");
                }
            }
        }
}

}  // namespace
