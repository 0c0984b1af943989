// Naive references for the filtering tests, written from the formulas.
#pragma once

#include <cstddef>
#include <vector>

#include "test_support.hpp"

namespace filtering_test {

using imgop_test::mirror;

// dest(x, y) = sum over kernel column i and row j of
// kernel[j*kw + i] * src(x - (i - kw/2), y - (j - kh/2)), borders mirrored.
inline std::vector<float> convolve(const std::vector<float>& src, int width, int height,
                                   const std::vector<double>& kernel, int kw, int kh) {
    std::vector<float> dest(src.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int j = 0; j < kh; ++j)
                for (int i = 0; i < kw; ++i) {
                    const int sx = mirror(x - (i - kw / 2), width);
                    const int sy = mirror(y - (j - kh / 2), height);
                    sum += kernel[std::size_t(j * kw + i)] *
                           src[std::size_t(sy) * std::size_t(width) + std::size_t(sx)];
                }
            dest[std::size_t(y) * std::size_t(width) + std::size_t(x)] = float(sum);
        }
    return dest;
}

// The 2-D kernel of a separable pair: element (i, j) = ky[j] * kx[i].
inline std::vector<double> outerProduct(const std::vector<double>& kx,
                                        const std::vector<double>& ky) {
    std::vector<double> kernel;
    for (double y : ky)
        for (double x : kx)
            kernel.push_back(y * x);
    return kernel;
}

// An image of width x height with value f(x, y).
template <class F>
std::vector<float> imageOf(int width, int height, F f) {
    std::vector<float> image(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image[std::size_t(y) * std::size_t(width) + std::size_t(x)] = float(f(x, y));
    return image;
}

inline float at(const std::vector<float>& image, int width, int x, int y) {
    return image[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

}  // namespace filtering_test
