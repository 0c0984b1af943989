// Canny edge images against vigra::cannyEdgeImage, bit for bit, on finite
// inputs (the entry point refuses a non-finite gradient VIGRA would misread).
#include <vector>

#include <vigra/edgedetection.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::gaussianLength;
using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

// Each scale runs over the sizes its kernel fits, at three thresholds, with a new seed per image.
// Both calls get the same pixels and the same marker, 7.
TEST(CannyIdentity, EdgeImagesMatchVigraAcrossSizesAndScales) {
    // The kernel lengths of all four scales go into one list, and identitySizes gets that whole
    // list at each scale.
    std::vector<int> limits;
    for (double scale : {0.5, 1.0, 3.0, 10.0})
        limits.push_back(gaussianLength(scale, 1));
    unsigned seed = 1;
    for (double scale : {0.5, 1.0, 3.0, 10.0})
        for (auto [w, h] : identitySizes(limits, seed)) {
            // The entry point refuses an image with a side shorter than the kernel, so such a size
            // has no result to compare.
            if (gaussianLength(scale, 1) > std::min(w, h))
                continue;
            const std::vector<float> src = mixedImage(w, h, seed++, false);
            for (float threshold : {0.0f, 2.0f, 20.0f}) {
                // Neither call writes pixels off an edge, so both buffers need the same starting
                // value for the comparison to cover those too.
                std::vector<float> got(src.size(), 0.0f), want(src.size(), 0.0f);
                ASSERT_EQ(imgop_cannyedgeimage_c(src.data(), got.data(), w, h, float(scale),
                                                 threshold, 7.0f),
                          IMGOP_OK);
                // The entry point takes its scale as a float, so VIGRA gets the same rounded value
                // widened back to double. These four scales are exact in float; one like 0.1 would
                // differ without the inner cast.
                vigra::ConstImageIterator<float> ul(src.data(), w);
                vigra::cannyEdgeImage(ul, ul + vigra::Diff2D(w, h),
                                      vigra::StandardConstValueAccessor<float>(),
                                      vigra::ImageIterator<float>(want.data(), w),
                                      vigra::StandardValueAccessor<float>(), double(float(scale)),
                                      double(threshold), 7.0f);
                EXPECT_TRUE(sameBitsNaNsAlike(got, want))
                    << w << "x" << h << " scale " << scale << " threshold " << threshold;
            }
        }
}

}  // namespace
