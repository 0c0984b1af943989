// A table of disc erosion and dilation cases: every size, radius and both
// filters, one side's result against the other's.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "imgop.h"
#include "test_support.hpp"

namespace imgop_test {

using DiscImage = std::vector<float>;
using DiscRun =
    std::function<DiscImage(const DiscImage& src, int width, int height, int radius, bool dilate)>;

// The entry point's result on a sentinel-filled output; a refusal fails the case.
inline DiscImage entryDisc(const DiscImage& src, int width, int height, int radius, bool dilate) {
    DiscImage dest = sentinelBuffer(src.size());
    const auto filter = dilate ? imgop_discdilation_c : imgop_discerosion_c;
    EXPECT_EQ(filter(src.data(), dest.data(), width, height, radius), IMGOP_OK);
    return dest;
}

// One source per size, made from `seed` counting up; `got` against `want`
// at every radius for erosion and dilation.
inline void expectDiscTable(const std::vector<std::array<int, 2>>& sizes,
                            const std::vector<int>& radii, unsigned seed,
                            const std::function<DiscImage(int, int, unsigned)>& make,
                            const DiscRun& got, const DiscRun& want) {
    for (const auto& s : sizes) {
        const int width = s[0], height = s[1];
        const DiscImage src = make(width, height, seed++);
        for (int radius : radii)
            for (bool dilate : {false, true})
                EXPECT_EQ(got(src, width, height, radius, dilate),
                          want(src, width, height, radius, dilate))
                    << width << "x" << height << " radius " << radius
                    << (dilate ? " dilation" : " erosion");
    }
}

}  // namespace imgop_test
