// The structure tensor entry point against vigra::structureTensor, bit for bit.
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/convolution.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::gaussianLength;
using imgop_test::identityScales;
using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

using Iter = vigra::ImageIterator<float>;
using Acc = vigra::StandardValueAccessor<float>;

// Both sides on one input; VIGRA's refusal must be the entry point's failure.
void expectSameTensor(int w, int h, double inner, double outer, unsigned seed) {
    // The gradient uses a first-derivative kernel at the inner scale, the smoothing a plain
    // Gaussian at the outer one. If the longer exceeds the shorter image side, the case returns
    // without checking anything and still counts as passed.
    if (std::max(gaussianLength(inner, 1), gaussianLength(outer, 0)) > std::min(w, h))
        return;
    for (bool special : {false, true}) {
        const std::vector<float> src = mixedImage(w, h, seed, special);
        const std::size_t n = src.size();
        // The two sides start from different fills, so a band that neither writes cannot compare
        // equal.
        std::vector<std::vector<float>> got(3, std::vector<float>(n, 1.0f)),
            want(3, std::vector<float>(n, 2.0f));
        // The entry point takes float scales while VIGRA gets the doubles. A scale that float
        // rounds would give the two sides different sigmas; the outer values 0, 0.5, 1, 3 and 10
        // convert exactly.
        const int status = imgop_structuretensor_c(src.data(), got[0].data(), got[1].data(),
                                                   got[2].data(), w, h, float(inner), float(outer));
        vigra::ConstImageIterator<float> ul(src.data(), w);
        try {
            vigra::structureTensor(ul, ul + vigra::Diff2D(w, h),
                                   vigra::StandardConstValueAccessor<float>(),
                                   Iter(want[0].data(), w), Acc(), Iter(want[1].data(), w), Acc(),
                                   Iter(want[2].data(), w), Acc(), inner, outer);
        } catch (const vigra::PreconditionViolation&) {
            // After a refusal there is no reference to compare, so only the status is checked, and
            // the loop goes on to the next input kind.
            EXPECT_EQ(status, IMGOP_FAILED) << "inner " << inner << " outer " << outer;
            continue;
        }
        // Reached only when VIGRA accepted the scales. A failed assertion leaves this helper, not
        // the sweep that calls it.
        ASSERT_EQ(status, IMGOP_OK) << w << "x" << h << " inner " << inner << " outer " << outer;
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(sameBitsNaNsAlike(got[k], want[k]))
                << "band " << k << " at " << w << "x" << h << " inner " << inner << " outer "
                << outer << (special ? " with special values" : "");
    }
}

TEST(StructureTensorIdentity, MatchesVigraAcrossSizesAndScales) {
    std::vector<int> limits;
    for (double scale : identityScales()) {
        limits.push_back(gaussianLength(scale, 0));
        limits.push_back(gaussianLength(scale, 1));
    }
    // The seed also goes to identitySizes, which is evaluated once per scale pair before the inner
    // loop advances it. It grows for skipped cases too, so adding a size or scale changes the
    // inputs of all later cases.
    unsigned seed = 1;
    for (double inner : identityScales())
        for (double outer : {0.0, 0.5, 1.0, 3.0, 10.0})
            for (auto [w, h] : identitySizes(limits, seed))
                expectSameTensor(w, h, inner, outer, seed++);
}

}  // namespace
