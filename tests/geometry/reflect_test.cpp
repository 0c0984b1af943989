// imgop_reflectimage_c: mirroring rows, columns or both.
#include <vector>

#include "test_support.hpp"

using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

// Mirrors into a separate buffer, so src can be reused by the caller and calls can be nested. A
// failed status is reported but does not stop the test, and the result is then whatever dest
// holds.
std::vector<float> reflected(const std::vector<float>& src, int width, int height, int mode) {
    std::vector<float> dest(src.size());
    EXPECT_EQ(imgop_reflectimage_c(src.data(), dest.data(), width, height, mode), IMGOP_OK);
    return dest;
}

}  // namespace

TEST(Reflect, ThreeByTwoInEveryMode) {
    // All six values differ, so each expected list identifies exactly one arrangement of the
    // pixels.
    const std::vector<float> src = {1, 2, 3, 4, 5, 6};
    struct Case {
        int mode;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {1, {4, 5, 6, 1, 2, 3}},  // rows swapped: upside down
        {2, {3, 2, 1, 6, 5, 4}},  // columns swapped: left and right
        {3, {6, 5, 4, 3, 2, 1}},  // both: half a turn
    };
    for (const Case& c : cases)
        EXPECT_EQ(reflected(src, 3, 2, c.mode), c.expected) << "mode " << c.mode;
}

TEST(Reflect, ModesComposeAndUndoThemselves) {
    // With both sides odd, the middle row and column map onto themselves, and the unequal sides
    // would expose a mix-up of width and height.
    const int w = 7, h = 5;
    const std::vector<float> src = randomImage(w, h, 3);
    EXPECT_EQ(reflected(reflected(src, w, h, 1), w, h, 2), reflected(src, w, h, 3));
    for (int mode = 1; mode <= 3; ++mode)
        EXPECT_EQ(reflected(reflected(src, w, h, mode), w, h, mode), src) << "mode " << mode;
}

TEST(Reflect, SinglePixelIsCopiedByEveryMode) {
    for (int mode = 1; mode <= 3; ++mode)
        EXPECT_EQ(reflected({42.5f}, 1, 1, mode), std::vector<float>{42.5f});
}

TEST(Reflect, InvalidModeLeavesDestUntouched) {
    const std::vector<float> src = randomImage(3, 2, 1);
    // 5 has its lowest bit set, so code that only tested bits would take it for mode 1. The 3 x 2
    // size is valid, which leaves the mode as the only reason to refuse.
    for (int mode : {0, 4, 5, -1}) {
        std::vector<float> dest = sentinelBuffer(src.size());
        EXPECT_EQ(imgop_reflectimage_c(src.data(), dest.data(), 3, 2, mode), IMGOP_INVALID);
        EXPECT_TRUE(untouched(dest)) << "mode " << mode;
    }
}

TEST(Reflect, DegenerateSizes) {
    struct Case {
        int width, height, status;
    };
    // The sides are not treated alike: a width of 0 is refused, but a height of 0 with a positive
    // width succeeds. For -3 x -2 the product is positive, so the signs must be checked per side.
    const Case cases[] = {
        {-1, 2, IMGOP_FAILED}, {3, -1, IMGOP_FAILED}, {-3, -2, IMGOP_FAILED}, {0, 2, IMGOP_FAILED},
        {0, 0, IMGOP_FAILED},  {3, 0, IMGOP_OK},  // an empty image: nothing to mirror
        {1, 0, IMGOP_OK},
    };
    const std::vector<float> src = randomImage(4, 4, 2);
    for (const Case& c : cases)
        for (int mode = 1; mode <= 3; ++mode) {
            // The sentinels are checked in the successful cases too, because an image without rows
            // has nothing to write.
            std::vector<float> dest = sentinelBuffer(16);
            EXPECT_EQ(imgop_reflectimage_c(src.data(), dest.data(), c.width, c.height, mode),
                      c.status)
                << c.width << "x" << c.height << " mode " << mode;
            EXPECT_TRUE(untouched(dest));
        }
}
