// The gradient energy tensor, written straight into the host bands, against
// vigra::gradientEnergyTensor into a tensor image, bit for bit.
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/gradient_energy_tensor.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

vigra::Kernel1D<double> kernelOf(const std::vector<double>& taps) {
    vigra::Kernel1D<double> k;
    const int r = int(taps.size()) / 2;
    k.initExplicitly(-r, r);
    for (int i = 0; i < int(taps.size()); ++i)
        k[i - r] = taps[std::size_t(i)];
    return k;
}

TEST(GradientEnergyIdentity, MatchesVigraAcrossSizesAndKernels) {
    const std::vector<std::vector<double>> derivatives = {
        {0.5, 0.0, -0.5}, {0.1, 0.3, 0.0, -0.3, -0.1}, {1.0}};
    const std::vector<std::vector<double>> smoothings = {{0.25, 0.5, 0.25}, {0.2, 0.6, 0.2}};
    unsigned seed = 1;
    for (const auto& d : derivatives)
        for (const auto& s : smoothings)
            for (auto [w, h] : identitySizes({int(d.size()), int(s.size())}, seed)) {
                // Each kernel runs along both axes, so the longer one must fit the shorter side:
                // with 5 derivative and 3 smoothing taps, both sides need at least 5 pixels.
                if (int(std::max(d.size(), s.size())) > std::min(w, h))
                    continue;
                for (bool special : {false, true}) {
                    const std::vector<float> src = mixedImage(w, h, seed++, special);
                    const std::size_t n = src.size();
                    std::vector<std::vector<float>> got(3, std::vector<float>(n, 1.0f));
                    // Success is required for the images with special values too; no refusal is
                    // expected here, so every image goes on to the comparison.
                    ASSERT_EQ(imgop_gradientenergytensor_c(
                                  src.data(), d.data(), s.data(), got[0].data(), got[1].data(),
                                  got[2].data(), w, h, int(d.size()), int(s.size())),
                              IMGOP_OK);
                    vigra::BasicImage<vigra::TinyVector<float, 3>> want(w, h);
                    vigra::ConstImageIterator<float> ul(src.data(), w);
                    // The lower right corner is exclusive, one past the last column and row.
                    // Derivative comes before smoothing, as in the call above.
                    vigra::gradientEnergyTensor(
                        ul, ul + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>(),
                        want.upperLeft(), want.accessor(), kernelOf(d), kernelOf(s));
                    for (int k = 0; k < 3; ++k) {
                        std::vector<float> band(n);
                        for (std::size_t i = 0; i < n; ++i)
                            band[i] = want.begin()[i][k];
                        // A mismatch does not end the test, so the remaining bands and sizes are
                        // still reported.
                        EXPECT_TRUE(sameBitsNaNsAlike(got[k], band))
                            << "band " << k << " " << w << "x" << h << " taps " << d.size() << "/"
                            << s.size() << (special ? " with special values" : "");
                    }
                }
            }
}

}  // namespace
