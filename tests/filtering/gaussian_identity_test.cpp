// The Gaussian entry points against VIGRA's iterator functions they replace:
// the same bits for every size, scale and special input of the table.
#include <functional>
#include <string>
#include <vector>

#include <vigra/error.hxx>

#include "bit_identity.hpp"
#include "imgop.h"
#include "vigra_gaussians.hpp"

using imgop_test::expectSameOutputs;
using imgop_test::gaussianLength;
using imgop_test::gaussianLimits;
using imgop_test::identityScales;
using imgop_test::identitySizes;
using imgop_test::mixedImage;

namespace {

using filtering_test::Outputs;
using filtering_test::VigraGaussian;
using filtering_test::vigraGaussian;
using Entry =
    std::function<int(const std::vector<float>& src, Outputs& out, int w, int h, double scale)>;

// Ties an entry point to the VIGRA call it must equal. The reference member copies nothing, so the
// object that vigraGaussian returns has to outlive the static table in pairs().
struct Pair {
    const VigraGaussian& vigra;  // the name, outputs, kernel order and VIGRA's call
    Entry entry;
};

// The table is built on the first call and shared afterwards. Its order matters: the scale-zero
// test takes entry 0 as the smoothing filter, so new rows belong after it.
const std::vector<Pair>& pairs() {
    static const std::vector<Pair> table = {
        {vigraGaussian("smoothing"),
         [](auto& s, Outputs& o, int w, int h, double sc) {
             return imgop_gaussiansmoothing_c(s.data(), o[0].data(), w, h, float(sc));
         }},
        {vigraGaussian("gradient"),
         [](auto& s, Outputs& o, int w, int h, double sc) {
             return imgop_gaussiangradient_c(s.data(), o[0].data(), o[1].data(), w, h, float(sc));
         }},
        {vigraGaussian("gradient magnitude"),
         [](auto& s, Outputs& o, int w, int h, double sc) {
             return imgop_gaussiangradientmagnitude_c(s.data(), o[0].data(), w, h, float(sc));
         }},
        {vigraGaussian("laplacian"),
         [](auto& s, Outputs& o, int w, int h, double sc) {
             return imgop_laplacianofgaussian_c(s.data(), o[0].data(), w, h, float(sc));
         }},
        {vigraGaussian("hessian"),
         [](auto& s, Outputs& o, int w, int h, double sc) {
             return imgop_hessianmatrixofgaussian_c(s.data(), o[0].data(), o[1].data(), o[2].data(),
                                                    w, h, float(sc));
         }},
        {vigraGaussian("sharpening 0.7"),
         [](auto& s, Outputs& o, int w, int h, double sc) {
             // The factor is fixed here because Entry has no parameter for it; it must equal the
             // one in the reference call, or the bits differ.
             return imgop_gaussiansharpening_c(s.data(), o[0].data(), w, h, 0.7f, float(sc));
         }},
    };
    return table;
}

// Runs both sides of `pair` where its kernel fits and compares every output.
void expectSameBits(const Pair& pair, int w, int h, double scale, unsigned seed) {
    // A kernel longer than the shorter side ends the call with no expectation checked: a length of
    // 7 skips 5 x 9 but runs on 7 x 9.
    if (gaussianLength(scale, pair.vigra.order) > std::min(w, h))
        return;
    for (bool special : {false, true}) {
        const std::vector<float> src = mixedImage(w, h, seed, special);
        const std::size_t n = src.size();
        // The two fills differ so that a sample neither side writes shows up as 1 against 2
        // instead of passing as equal. The 1s also serve below as the mark of an untouched output.
        Outputs got(pair.vigra.outputs, std::vector<float>(n, 1.0f));
        Outputs want(pair.vigra.outputs, std::vector<float>(n, 2.0f));
        // The status is kept rather than checked at once, since the right value depends on whether
        // VIGRA throws for the same input.
        const int status = pair.entry(src, got, w, h, scale);
        try {
            pair.vigra.call(src, want, w, h, scale);
        } catch (const vigra::PreconditionViolation&) {
            // VIGRA refuses the scale (a derivative kernel too narrow to
            // normalise): the entry point fails and writes nothing.
            EXPECT_EQ(status, IMGOP_FAILED) << pair.vigra.name << " scale " << scale;
            for (int k = 0; k < pair.vigra.outputs; ++k)
                EXPECT_EQ(got[k], std::vector<float>(n, 1.0f));
            // No reference result exists after the throw, so the comparison is skipped, but the
            // pass with special values still runs.
            continue;
        }
        EXPECT_EQ(status, IMGOP_OK)
            << pair.vigra.name << " at " << w << "x" << h << " scale " << scale;
        expectSameOutputs(pair.vigra.name, got, want, pair.vigra.outputs, w, h, scale, special);
    }
}

TEST(GaussianIdentity, EveryFilterMatchesVigraAcrossSizesAndScales) {
    const std::vector<int> limits = gaussianLimits();
    unsigned seed = 1;
    // The seed advances after every size, even a skipped one, so each call gets its own seed. The
    // size list is made once per scale, from the seed reached by then.
    for (const Pair& pair : pairs())
        for (double scale : identityScales())
            for (auto [w, h] : identitySizes(limits, seed))
                expectSameBits(pair, w, h, scale, seed++);
}

TEST(GaussianIdentity, SmoothingAtScaleZeroCopiesLikeVigra) {
    for (auto [w, h] : {std::pair{1, 1}, {7, 4}, {64, 65}})
        expectSameBits(pairs()[0], w, h, 0.0, 5);
}

TEST(GaussianIdentity, NegativeSharpeningFactorIsRefusedLikeVigra) {
    const std::vector<float> src = mixedImage(16, 16, 3, false);
    // The fill of 4 marks dest, so a refusal that came after writing other values would fail the
    // last check.
    std::vector<float> dest(src.size(), 4.0f);
    EXPECT_EQ(imgop_gaussiansharpening_c(src.data(), dest.data(), 16, 16, -0.5f, 1.0f),
              IMGOP_FAILED);
    EXPECT_EQ(dest, std::vector<float>(src.size(), 4.0f));
}

}  // namespace
