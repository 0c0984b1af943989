// Eigen-representation and edge/corner split read and write the host bands in
// place; both must give VIGRA's tensor-image functions' results bit for bit.
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/tensorutilities.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

using Tensor = vigra::TinyVector<float, 3>;

// Packs three planar bands into one image of (xx, xy, yy) vectors, the layout VIGRA's tensor
// functions read. The loop runs in scan order over xx.size() elements, so each band must hold
// exactly w * h values.
vigra::BasicImage<Tensor> tensorImage(const std::vector<float>& xx, const std::vector<float>& xy,
                                      const std::vector<float>& yy, int w, int h) {
    vigra::BasicImage<Tensor> image(w, h);
    for (std::size_t i = 0; i < xx.size(); ++i)
        image.begin()[i] = Tensor(xx[i], xy[i], yy[i]);
    return image;
}

TEST(TensorInterpretationIdentity, EigenAndEdgeCornerMatchVigra) {
    unsigned seed = 1;
    for (auto [w, h] : identitySizes({}, 13))
        for (bool special : {false, true}) {
            // The declarators are initialised left to right, so the bands take consecutive seeds:
            // 1, 2, 3 in the first pass, 4, 5, 6 in the next. No two bands share a seed.
            const auto xx = mixedImage(w, h, seed++, special),
                       xy = mixedImage(w, h, seed++, special),
                       yy = mixedImage(w, h, seed++, special);
            const std::size_t n = xx.size();
            const auto tensor = tensorImage(xx, xy, yy, w, h);

            // Filled with 1 beforehand, so a band the call leaves unwritten does not pass for a
            // result.
            std::vector<std::vector<float>> eigen(3, std::vector<float>(n, 1.0f));
            ASSERT_EQ(
                imgop_tensoreigenrepresentation_c(xx.data(), xy.data(), yy.data(), eigen[0].data(),
                                                  eigen[1].data(), eigen[2].data(), w, h),
                IMGOP_OK);
            vigra::BasicImage<Tensor> want(w, h);
            vigra::tensorEigenRepresentation(vigra::srcImageRange(tensor), vigra::destImage(want));
            // VIGRA's result is interleaved while the entry point writes planar bands, so
            // component k is gathered into its own vector before comparing.
            for (int k = 0; k < 3; ++k) {
                std::vector<float> band(n);
                for (std::size_t i = 0; i < n; ++i)
                    band[i] = want.begin()[i][k];
                EXPECT_TRUE(sameBitsNaNsAlike(eigen[k], band))
                    << "eigen band " << k << " " << w << "x" << h;
            }

            std::vector<std::vector<float>> edge(3, std::vector<float>(n, 1.0f));
            ASSERT_EQ(imgop_tensortoedgecorner_c(xx.data(), xy.data(), yy.data(), edge[0].data(),
                                                 edge[1].data(), edge[2].data(), w, h),
                      IMGOP_OK);
            vigra::BasicImage<vigra::TinyVector<float, 2>> edgeWant(w, h);
            std::vector<float> cornerWant(n);
            // VIGRA splits its result in two: edgeness and orientation go to a two-component
            // image, cornerness to a scalar one. The iterator wraps cornerWant with a row stride
            // of w, so that band needs no unpacking afterwards.
            vigra::tensorToEdgeCorner(
                vigra::srcImageRange(tensor), vigra::destImage(edgeWant),
                std::make_pair(vigra::ImageIterator<float>(cornerWant.data(), w),
                               vigra::StandardValueAccessor<float>()));
            for (int k = 0; k < 2; ++k) {
                std::vector<float> band(n);
                for (std::size_t i = 0; i < n; ++i)
                    band[i] = edgeWant.begin()[i][k];
                EXPECT_TRUE(sameBitsNaNsAlike(edge[k], band))
                    << "edge band " << k << " " << w << "x" << h;
            }
            EXPECT_TRUE(sameBitsNaNsAlike(edge[2], cornerWant)) << "cornerness " << w << "x" << h;
        }
}

// Outputs may be the input buffers: each pixel is read whole before it is written.
TEST(TensorInterpretationIdentity, OutputsMayAliasTheInputs) {
    const int w = 37, h = 23;
    auto xx = mixedImage(w, h, 1, false), xy = mixedImage(w, h, 2, false),
         yy = mixedImage(w, h, 3, false);
    // The reference comes from the same function with separate outputs. It has to be computed
    // first, because the aliased call below overwrites the inputs.
    std::vector<std::vector<float>> want(3, std::vector<float>(xx.size()));
    ASSERT_EQ(imgop_tensoreigenrepresentation_c(xx.data(), xy.data(), yy.data(), want[0].data(),
                                                want[1].data(), want[2].data(), w, h),
              IMGOP_OK);
    // The outputs are rotated: out0 goes to yy, out1 to xx, out2 to xy. No output lands on the
    // like-numbered input, so writing one value before all three are read would corrupt the pixel.
    ASSERT_EQ(imgop_tensoreigenrepresentation_c(xx.data(), xy.data(), yy.data(), yy.data(),
                                                xx.data(), xy.data(), w, h),
              IMGOP_OK);
    // From here each buffer holds the output it was passed as, not the band it is named after.
    EXPECT_TRUE(sameBitsNaNsAlike(yy, want[0]));
    EXPECT_TRUE(sameBitsNaNsAlike(xx, want[1]));
    EXPECT_TRUE(sameBitsNaNsAlike(xy, want[2]));
}

}  // namespace
