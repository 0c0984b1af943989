// The row-order reflection against vigra::reflectImage, bit for bit.
#include <vector>

#include <vigra/basicgeometry.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;

namespace {

TEST(ReflectIdentity, EveryModeMatchesVigraAcrossSizes) {
    unsigned seed = 1;
    for (auto [w, h] : identitySizes({}, 7))
        for (int mode : {1, 2, 3}) {
            const std::vector<float> src = mixedImage(w, h, seed++, true);
            // The two buffers start from different values, so a pixel that neither side writes
            // shows up as a mismatch instead of comparing equal.
            std::vector<float> got(src.size(), 1.0f), want(src.size(), 2.0f);
            ASSERT_EQ(imgop_reflectimage_c(src.data(), got.data(), w, h, mode), IMGOP_OK);
            vigra::ConstImageIterator<float> ul(src.data(), w);
            // The mode number is cast straight to VIGRA's enum, so the test also pins the
            // numbering: 1 swaps rows, 2 swaps columns, and 3 is both bits together. Renumbering
            // the library's modes would need a mapping here.
            vigra::reflectImage(
                ul, ul + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>(),
                vigra::ImageIterator<float>(want.data(), w), vigra::StandardValueAccessor<float>(),
                static_cast<vigra::Reflect>(mode));
            // A copy keeps every bit, NaN payloads included.
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                << "mode " << mode << " at " << w << "x" << h;
        }
}

}  // namespace
