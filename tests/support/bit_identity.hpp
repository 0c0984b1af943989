// Inputs and comparisons for tests that hold a faster path to the VIGRA
// function it replaces, bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace imgop_test {

// Random samples in [-100, 100) with every special value sprinkled in when
// `special` is set: NaN, both infinities, denormals, -0.0, 0.0 and huge values.
inline std::vector<float> mixedImage(int width, int height, unsigned seed, bool special) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-100.0f, 100.0f);
    std::vector<float> image(std::size_t(width) * std::size_t(height));
    for (float& v : image)
        v = dist(rng);
    if (!special)
        return image;
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(),
                            -1e-40f,
                            -0.0f,
                            0.0f,
                            3e38f};
    std::uniform_int_distribution<std::size_t> where(0, image.size() - 1);
    for (float v : values)
        image[where(rng)] = v;
    return image;
}

// Same bits in every element, except that any NaN matches any NaN: when two
// NaNs meet in a sum (an input NaN and inf * 0 from a zero tap), IEEE 754
// leaves open which one the result carries, and the compiler's operand order
// decides it, for VIGRA's own loops as much as for ours. Names the first
// element that differs.
inline ::testing::AssertionResult sameBitsNaNsAlike(const std::vector<float>& got,
                                                    const std::vector<float>& want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!(std::isnan(got[i]) && std::isnan(want[i])) &&
            std::memcmp(&got[i], &want[i], sizeof(float)) != 0)
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << got[i] << " vs " << want[i];
    return ::testing::AssertionSuccess();
}

// Width x height pairs: odd and even sides from 1 to a few hundred, square
// and elongated, plus `limits` (a kernel's length) with one more and one less.
inline std::vector<std::pair<int, int>> identitySizes(const std::vector<int>& limits,
                                                      unsigned seed) {
    std::vector<std::pair<int, int>> sizes = {{1, 1},   {2, 3},     {3, 2},     {5, 5},    {8, 8},
                                              {17, 4},  {4, 17},    {31, 32},   {64, 63},  {100, 9},
                                              {9, 100}, {257, 130}, {130, 257}, {301, 300}};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> side(1, 320);
    for (int i = 0; i < 8; ++i)
        sizes.emplace_back(side(rng), side(rng));
    for (int n : limits)
        for (int d : {-1, 0, 1})
            if (n + d >= 1) {
                sizes.emplace_back(n + d, n + d);
                sizes.emplace_back(n + d, 40);
                sizes.emplace_back(40, n + d);
            }
    return sizes;
}

// The scales of the table: tiny, 0.5, 1, 3, 10.
inline std::vector<double> identityScales() { return {1e-3, 0.5, 1.0, 3.0, 10.0}; }

// Length of VIGRA's Gaussian kernel of derivative `order` at `scale`.
inline int gaussianLength(double scale, int order) {
    const int radius = std::max(1, int((3.0 + 0.5 * order) * scale + 0.5));
    return 2 * radius + 1;
}

// The kernel lengths of the Gaussian orders 0 to 2 at the table's scales:
// the limits the table's sizes are drawn around.
inline std::vector<int> gaussianLimits() {
    std::vector<int> limits;
    for (double scale : identityScales())
        for (int order : {0, 1, 2})
            limits.push_back(gaussianLength(scale, order));
    return limits;
}

// Every output of one filter run against VIGRA's, bit for bit.
inline void expectSameOutputs(const char* name, const std::vector<std::vector<float>>& got,
                              const std::vector<std::vector<float>>& want, int outputs, int w,
                              int h, double scale, bool special) {
    for (int k = 0; k < outputs; ++k)
        EXPECT_TRUE(sameBitsNaNsAlike(got[k], want[k]))
            << name << " output " << k << " at " << w << "x" << h << " scale " << scale
            << (special ? " with special values" : "");
}

}  // namespace imgop_test
