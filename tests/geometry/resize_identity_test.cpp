// Resizing against VIGRA's resize functions, bit for bit: no interpolation,
// linear and the spline orders, enlarging, shrinking, the exact doubling and
// halving, near-identity ratios and odd sizes; through the entry point and
// through the resize passes at each vector level, called directly.
#include <string>
#include <vector>

#include <vigra/resizeimage.hxx>

#include "bit_identity.hpp"
#include "geometry/resample_passes.hpp"
#include "imgop.h"

using imgop::SimdLevel;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

// The reference result for one interpolation order. The order is a template parameter because
// vigra::BSpline takes its order at compile time. A vigra::PreconditionViolation from VIGRA is not
// caught here but passes to the caller, which uses it to tell that this size and order are
// refused.
template <int ORDER>
std::vector<float> vigraResize(const std::vector<float>& src, int w, int h, int dw, int dh) {
    std::vector<float> out(std::size_t(dw) * dh);
    // Each iterator gets its own image's width as the row stride: w for the source, dw for the
    // target. With the wrong one, rows would be read or written at shifted positions.
    vigra::ConstImageIterator<float> s(src.data(), w);
    vigra::ImageIterator<float> d(out.data(), dw);
    const auto in =
        vigra::triple(s, s + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>());
    const auto to =
        vigra::triple(d, d + vigra::Diff2D(dw, dh), vigra::StandardValueAccessor<float>());
    // With if constexpr only the chosen branch is instantiated, so the spline function is never
    // compiled for BSpline<0> or BSpline<1>.
    if constexpr (ORDER == 0)
        vigra::resizeImageNoInterpolation(in, to);
    else if constexpr (ORDER == 1)
        vigra::resizeImageLinearInterpolation(in, to);
    else
        vigra::resizeImageSplineInterpolation(in.first, in.second, in.third, to.first, to.second,
                                              to.third, vigra::BSpline<ORDER, float>());
    return out;
}

// Turns the run-time order of the test loops into the template argument. Orders 0 to 3 have their
// own case; any other value gets order 4, so callers must stay within 0..4.
std::vector<float> vigraResize(int order, const std::vector<float>& src, int w, int h, int dw,
                               int dh) {
    switch (order) {
    case 0:
        return vigraResize<0>(src, w, h, dw, dh);
    case 1:
        return vigraResize<1>(src, w, h, dw, dh);
    case 2:
        return vigraResize<2>(src, w, h, dw, dh);
    case 3:
        return vigraResize<3>(src, w, h, dw, dh);
    default:
        return vigraResize<4>(src, w, h, dw, dh);
    }
}

// Source width and height, then target width and height: {16, 9, 31, 17} resizes 16x9 to 31x17.
struct Sizes {
    int w, h, dw, dh;
};

// Enlargements and reductions, the exact doubling (2n - 1) and halving, odd
// and prime sides, more and fewer target samples than a block of lanes.
const Sizes kTable[] = {
    {2, 2, 4, 5},     {5, 4, 8, 6},        {16, 9, 31, 17},      {7, 7, 13, 13},
    {16, 9, 32, 18},  {31, 17, 30, 16},    {64, 64, 127, 127},   {100, 50, 37, 21},
    {33, 65, 200, 9}, {128, 96, 256, 192}, {257, 130, 256, 129}, {300, 3, 7, 301},
    {45, 45, 2, 2},   {101, 67, 51, 34},   {97, 83, 193, 165},   {80, 70, 40, 35},
    {5, 40, 9, 79},   {19, 23, 19, 23},    {150, 7, 75, 13},     {67, 131, 134, 262}};

// The entry point against VIGRA for every order and size of the table; both
// refuse where VIGRA's spline has too few samples for its support.
TEST(ResizeIdentity, EveryMethodMatchesVigra) {
    // The seed advances for every size, order and special flag, also for combinations that are
    // refused later: 20 sizes x 5 orders x 2 flags use seeds 1 to 200.
    unsigned seed = 1;
    for (const Sizes& s : kTable)
        for (int order = 0; order <= 4; ++order)
            for (bool special : {false, true}) {
                const std::vector<float> src = mixedImage(s.w, s.h, seed++, special);
                // Prefilled with 1 while the reference buffer starts at 0, so a pixel that the
                // entry point leaves unwritten does not pass as a match for a zero.
                std::vector<float> got(std::size_t(s.dw) * s.dh, 1.0f);
                const int status =
                    imgop_resizeimage_c(src.data(), got.data(), s.w, s.h, s.dw, s.dh, order);
                std::vector<float> want;
                try {
                    want = vigraResize(order, src, s.w, s.h, s.dw, s.dh);
                } catch (const vigra::PreconditionViolation&) {
                    // VIGRA's exception decides which status is expected. There is no reference
                    // image in this case, so the comparison below is skipped.
                    EXPECT_EQ(status, IMGOP_FAILED);
                    continue;
                }
                ASSERT_EQ(status, IMGOP_OK) << s.w << "x" << s.h << " -> " << s.dw << "x" << s.dh;
                EXPECT_TRUE(sameBitsNaNsAlike(got, want))
                    << "order " << order << " " << s.w << "x" << s.h << " -> " << s.dw << "x"
                    << s.dh << (special ? " with special values" : "");
            }
}

// ---- The resize passes at each vector level, called directly ----

class ResizeLevel : public ::testing::TestWithParam<SimdLevel> {
protected:
    // Skipping in SetUp keeps the test body from running, so no pass is called at a level whose
    // instructions this processor lacks.
    void SetUp() override {
        if (!imgop::processorHas(GetParam()))
            GTEST_SKIP() << "this processor does not report " << imgop::simdLevelName(GetParam());
    }
    // Runs the passes without the entry point. The plan for the rows (h to dh) goes first, then
    // the one for the columns (w to dw): 16x9 to 31x17 needs plans 9 to 17 and 16 to 31. Order
    // must be 1 to 4, since 0 would end up with the order 4 spline plan.
    std::vector<float> resized(int order, const std::vector<float>& src, const Sizes& s) const {
        std::vector<float> out(std::size_t(s.dw) * s.dh, 1.0f);
        if (order == 1)
            imgop::resizeSeparable(GetParam(), imgop::linearPlan(s.h, s.dh),
                                   imgop::linearPlan(s.w, s.dw), src.data(), s.w, s.h, out.data(),
                                   s.dw, s.dh);
        else
            imgop::resizeSeparable(GetParam(), splinePlan(order, s.h, s.dh),
                                   splinePlan(order, s.w, s.dw), src.data(), s.w, s.h, out.data(),
                                   s.dw, s.dh);
        return out;
    }
    // Hides imgop::splinePlan inside the class, hence the qualified calls. The splines are the
    // same BSpline<order, float> types that the reference uses, which a bit for bit comparison
    // depends on.
    static imgop::AxisPlan splinePlan(int order, int from, int to) {
        if (order == 2)
            return imgop::splinePlan(vigra::BSpline<2, float>(), from, to);
        if (order == 3)
            return imgop::splinePlan(vigra::BSpline<3, float>(), from, to);
        return imgop::splinePlan(vigra::BSpline<4, float>(), from, to);
    }
};

// Starts at order 1 because resized() has no plan for order 0. Seeds run from 500 to 659, apart
// from those of the entry point test.
TEST_P(ResizeLevel, LinearAndSplinesMatchVigra) {
    unsigned seed = 500;
    for (const Sizes& s : kTable)
        for (int order = 1; order <= 4; ++order)
            for (bool special : {false, true}) {
                const std::vector<float> src = mixedImage(s.w, s.h, seed++, special);
                std::vector<float> want;
                try {
                    want = vigraResize(order, src, s.w, s.h, s.dw, s.dh);
                } catch (const vigra::PreconditionViolation&) {
                    // Called directly, the passes report a refused size by the exception itself,
                    // where the entry point returns IMGOP_FAILED.
                    EXPECT_THROW(resized(order, src, s), vigra::PreconditionViolation);
                    continue;
                }
                EXPECT_TRUE(sameBitsNaNsAlike(resized(order, src, s), want))
                    << "order " << order << " " << s.w << "x" << s.h << " -> " << s.dw << "x"
                    << s.dh << (special ? " with special values" : "");
            }
}

INSTANTIATE_TEST_SUITE_P(Levels, ResizeLevel,
                         ::testing::Values(SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             // The level's name becomes the test name suffix, so it must be unique
                             // and made of characters that GoogleTest accepts in names.
                             return std::string(imgop::simdLevelName(info.param));
                         });

}  // namespace
