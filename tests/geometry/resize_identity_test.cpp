// Spline resizing against vigra::resizeImageSplineInterpolation, bit for bit:
// enlarging, shrinking, the exact doubling and near-identity ratios.
#include <vector>

#include <vigra/resizeimage.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

// The order is a template parameter because vigra::BSpline takes it at compile time. VIGRA's
// PreconditionViolation is left to propagate, as the caller uses it to learn that the size is
// refused.
template <int ORDER>
std::vector<float> vigraResize(const std::vector<float>& src, int w, int h, int dw, int dh) {
    std::vector<float> out(std::size_t(dw) * dh);
    vigra::ConstImageIterator<float> s(src.data(), w);
    vigra::ImageIterator<float> d(out.data(), dw);
    vigra::resizeImageSplineInterpolation(
        s, s + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>(), d,
        d + vigra::Diff2D(dw, dh), vigra::StandardValueAccessor<float>(),
        vigra::BSpline<ORDER, float>());
    return out;
}

// Turns the run-time order into the matching instantiation. Any value other than 2 or 3 ends up at
// order 4, so callers must pass only 2, 3 or 4.
std::vector<float> vigraResize(int order, const std::vector<float>& src, int w, int h, int dw,
                               int dh) {
    if (order == 2)
        return vigraResize<2>(src, w, h, dw, dh);
    if (order == 3)
        return vigraResize<3>(src, w, h, dw, dh);
    return vigraResize<4>(src, w, h, dw, dh);
}

TEST(ResizeIdentity, SplineOrdersMatchVigra) {
    struct Sizes {
        int w, h, dw, dh;
    };
    // With corners aligned the ratio is (dw - 1) / (w - 1), so 64 to 127 is the exact doubling,
    // 126 / 63 = 2, while 128 to 256 is not. 257 to 256 is near identity, and 300 x 3 to 7 x 301
    // shrinks one axis while enlarging the other.
    const Sizes table[] = {{2, 2, 4, 5},        {5, 4, 8, 6},         {16, 9, 31, 17},
                           {7, 7, 13, 13},      {16, 9, 32, 18},      {31, 17, 30, 16},
                           {64, 64, 127, 127},  {100, 50, 37, 21},    {33, 65, 200, 9},
                           {128, 96, 256, 192}, {257, 130, 256, 129}, {300, 3, 7, 301},
                           {45, 45, 2, 2}};
    unsigned seed = 1;
    for (const Sizes& s : table)
        for (int order : {2, 3, 4})
            for (bool special : {false, true}) {
                const std::vector<float> src = mixedImage(s.w, s.h, seed++, special);
                std::vector<float> got(std::size_t(s.dw) * s.dh, 1.0f);
                // The status is kept rather than asserted at once, because the right value depends
                // on whether VIGRA accepts the same sizes.
                const int status =
                    imgop_resizeimage_c(src.data(), got.data(), s.w, s.h, s.dw, s.dh, order);
                std::vector<float> want;
                // Agreement is required both ways: if VIGRA throws, the call must have failed, and
                // if it does not, the call must have succeeded.
                try {
                    want = vigraResize(order, src, s.w, s.h, s.dw, s.dh);
                } catch (const vigra::PreconditionViolation&) {
                    // Too few samples for the spline's support: both refuse.
                    EXPECT_EQ(status, IMGOP_FAILED);
                    // After a refusal there is no reference image, so the pixel comparison is
                    // skipped.
                    continue;
                }
                ASSERT_EQ(status, IMGOP_OK) << s.w << "x" << s.h << " -> " << s.dw << "x" << s.dh;
                EXPECT_TRUE(sameBitsNaNsAlike(got, want))
                    << "order " << order << " " << s.w << "x" << s.h << " -> " << s.dw << "x"
                    << s.dh << (special ? " with special values" : "");
            }
}

}  // namespace
