// Both boundary tensors against vigra::boundaryTensor and
// vigra::boundaryTensor1 into a tensor image, bit for bit, on images tall
// enough to be filtered in several strips of rows and short enough for one.
#include <cmath>
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/boundarytensor.hxx>

#include "bit_identity.hpp"
#include "test_support.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

using Boundary = int (*)(const float*, float*, float*, float*, int, int, float);

// A polar filter has radius int(4 * scale + 0.5) and one tap per location from -radius to radius.
// Scale 0.1 truncates 0.9 to radius 0, so one tap; scale 1 gives 9 taps and scale 10 gives 81.
int polarTaps(double scale) { return 2 * int(4.0 * scale + 0.5) + 1; }

TEST(BoundaryTensorIdentity, MatchesVigraAcrossSizesAndScales) {
    unsigned seed = 5;
    for (bool noLaplacian : {false, true}) {
        // Both entry points share one signature, so the loop body differs only in which VIGRA
        // reference it calls.
        const Boundary run = noLaplacian ? imgop_boundarytensor1_c : imgop_boundarytensor_c;
        for (float scale : {0.1f, 0.5f, 1.0f, 2.0f, 10.0f})
            for (auto [w, h] : identitySizes({polarTaps(scale), 64, 65, 130}, seed++)) {
                // A filter longer than either side makes the entry point fail, leaving nothing to
                // compare. At scale 10 the 81 taps rule out every size with a side of 64 or 65.
                if (polarTaps(scale) > std::min(w, h))
                    continue;
                for (bool special : {false, true}) {
                    const std::vector<float> src = mixedImage(w, h, seed++, special);
                    const std::size_t n = src.size();
                    std::vector<std::vector<float>> got(3, std::vector<float>(n, 1.0f));
                    vigra::BasicImage<vigra::TinyVector<float, 3>> want(w, h);
                    // Walks the flat row-major array as an image with a stride of w floats,
                    // without copying it.
                    vigra::ConstImageIterator<float> ul(src.data(), w);
                    const auto source = vigra::srcIterRange(
                        ul, ul + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>());
                    if (noLaplacian)
                        vigra::boundaryTensor1(source, vigra::destImage(want), double(scale));
                    else
                        vigra::boundaryTensor(source, vigra::destImage(want), double(scale));
                    // Overflow from finite input (3e38 alone in a tiny image) is refused.
                    bool wantFinite = true;
                    for (const auto& t : want)
                        for (float c : t)
                            wantFinite = wantFinite && std::isfinite(c);
                    // A non-finite result counts as a refusal only if the source was finite. Inf
                    // or NaN already in the source may carry through, and the call must still
                    // return IMGOP_OK.
                    const bool refused = !wantFinite && imgop_test::allFinite(src);
                    ASSERT_EQ(
                        run(src.data(), got[0].data(), got[1].data(), got[2].data(), w, h, scale),
                        refused ? IMGOP_FAILED : IMGOP_OK)
                        << w << "x" << h << " scale " << scale << (special ? " special" : "");
                    if (refused)
                        continue;
                    for (int k = 0; k < 3; ++k) {
                        std::vector<float> band(n);
                        // VIGRA interleaves the three components per pixel; component k is
                        // gathered into a flat row-major band to line up with got[k], in the order
                        // xx, xy, yy.
                        for (std::size_t i = 0; i < n; ++i)
                            band[i] = want.begin()[i][k];
                        ASSERT_TRUE(sameBitsNaNsAlike(got[k], band))
                            << (noLaplacian ? "boundarytensor1" : "boundarytensor") << " band " << k
                            << " " << w << "x" << h << " scale " << scale
                            << (special ? " with special values" : "");
                    }
                }
            }
    }
}

}  // namespace
