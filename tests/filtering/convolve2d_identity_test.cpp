// 2-D convolution with a host kernel against vigra::convolveImage with
// mirrored borders, bit for bit.
#include <random>
#include <vector>

#include <vigra/stdconvolution.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

// The reference side. VIGRA wants an iterator at the kernel's centre, not at its first tap: for a
// 5 x 3 kernel the radius is (2, 1) and the centre is element 1 * 5 + 2 = 7. This relies on odd
// sides. The kernel is not const because the mutable iterator needs a writable pointer.
std::vector<float> vigraConvolve(const std::vector<float>& src, int w, int h,
                                 std::vector<double>& kernel, int kw, int kh) {
    std::vector<float> out(src.size());
    const vigra::Diff2D radius(kw / 2, kh / 2);
    vigra::ImageIterator<double> centre(kernel.data(), kw);
    centre += radius;
    vigra::ConstImageIterator<float> ul(src.data(), w);
    // The image's lower right corner is exclusive, but the kernel's is inclusive, so -radius to
    // +radius spans all kw x kh taps.
    vigra::convolveImage(ul, ul + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>(),
                         vigra::ImageIterator<float>(out.data(), w),
                         vigra::StandardValueAccessor<float>(), centre,
                         vigra::StandardValueAccessor<double>(), vigra::Diff2D(0, 0) - radius,
                         radius, vigra::BORDER_TREATMENT_REFLECT);
    return out;
}

TEST(Convolve2dIdentity, HostKernelsMatchVigraAcrossSizes) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> tap(-1.0, 1.0);
    const std::pair<int, int> kernels[] = {{1, 1}, {3, 3}, {5, 3}, {1, 7}, {9, 9}, {15, 5}};
    unsigned seed = 1;
    for (auto [kw, kh] : kernels) {
        std::vector<double> kernel(static_cast<std::size_t>(kw * kh));
        for (double& v : kernel)
            v = tap(rng);
        for (auto [w, h] : identitySizes({kw, kh}, seed)) {
            // The entry point refuses a kernel larger than the image, so such a pair has no output
            // to compare.
            if (kw > w || kh > h)
                continue;
            for (bool special : {false, true}) {
                const std::vector<float> src = mixedImage(w, h, seed++, special);
                // Starts at 1 while the reference buffer starts at 0, so a pixel that neither side
                // writes still differs.
                std::vector<float> got(src.size(), 1.0f);
                ASSERT_EQ(
                    imgop_convolveimage_c(src.data(), got.data(), kernel.data(), w, h, kw, kh),
                    IMGOP_OK);
                EXPECT_TRUE(sameBitsNaNsAlike(got, vigraConvolve(src, w, h, kernel, kw, kh)))
                    << w << "x" << h << " kernel " << kw << "x" << kh
                    << (special ? " with special values" : "");
            }
        }
    }
}

}  // namespace
