// Gaussian filters as row and column passes that keep VIGRA's arithmetic.
#include "frame/gaussian_passes.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <vigra/stdimage.hxx>  // pixel types combineimages.hxx needs
#include <vigra/combineimages.hxx>
#include <vigra/separableconvolution.hxx>

#include "frame/scratch.hpp"

namespace imgop {
namespace {

using Kernel = vigra::Kernel1D<double>;

// Outputs computed side by side in one block: enough to fill vector
// registers, few enough that the partial sums stay in L1.
constexpr int kBlock = 32;

// An image-sized float buffer whose contents start undefined.
Scratch<float> scratch(int width, int height) {
    return scratchArray<float>(std::size_t(width) * std::size_t(height));
}

// Taps in the order vigra::internalConvolveLineReflect applies them: output x
// sums taps[j] * line[x - right + j] for j = 0, 1, ..., with taps[j] the
// kernel value at right - j.
struct Taps {
    std::vector<double> values;
    int right;
    Taps(std::vector<double> ordered, int right_) : values(std::move(ordered)), right(right_) {}
    explicit Taps(const Kernel& kernel) : right(kernel.right()) {
        vigra_precondition(kernel.borderTreatment() == vigra::BORDER_TREATMENT_REFLECT,
                           "Taps: only mirrored borders");
        for (int i = kernel.right(); i >= kernel.left(); --i)
            values.push_back(kernel[i]);
    }
    int count() const { return int(values.size()); }
    int left() const { return right + 1 - count(); }
    // VIGRA refuses a kernel longer than the line it convolves.
    void checkFits(int length) const {
        vigra_precondition(length >= std::max(right, -left()) + 1,
                           "convolveLine(): kernel longer than line.\n");
    }
};

// Position p of a line of n samples mirrored about its first and last sample.
inline int mirrored(int p, int n) { return p < 0 ? -p : (p >= n ? 2 * (n - 1) - p : p); }

// out[c * STEP] = sum over j of taps[j] * lines[j][offset + c], for c < N,
// each sum accumulated in double from 0 in ascending j, then rounded to float.
template <int N, int STEP>
void blockSums(const float* const* lines, const Taps& taps, std::ptrdiff_t offset, float* out) {
    double sum[N];
    for (int c = 0; c < N; ++c)
        sum[c] = 0.0;
    for (int j = 0; j < taps.count(); ++j) {
        const double t = taps.values[std::size_t(j)];
        const float* line = lines[j] + offset;
        for (int c = 0; c < N; ++c)
            sum[c] += t * line[c];
    }
    for (int c = 0; c < N; ++c)
        out[c * STEP] = float(sum[c]);
}

// The same for n < kBlock outputs.
template <int STEP>
void tailSums(const float* const* lines, const Taps& taps, std::ptrdiff_t offset, int n,
              float* out) {
    for (int c = 0; c < n; ++c) {
        double sum = 0.0;
        for (int j = 0; j < taps.count(); ++j)
            sum += taps.values[std::size_t(j)] * lines[j][offset + c];
        out[c * STEP] = float(sum);
    }
}

// Outputs [begin, end) of a line, output x at out[x * STEP]; it reads
// lines[j][x - shift] for tap j.
template <int STEP = 1>
void lineSums(const float* const* lines, const Taps& taps, int begin, int end, int shift,
              float* out) {
    int x = begin;
    for (; x + kBlock <= end; x += kBlock)
        blockSums<kBlock, STEP>(lines, taps, x - shift, out + x * STEP);
    tailSums<STEP>(lines, taps, x - shift, end - x, out + x * STEP);
}

// One mirrored output of a row: the taps that reach past either end.
float mirroredSum(const float* row, int width, const Taps& taps, int x) {
    double sum = 0.0;
    for (int j = 0; j < taps.count(); ++j)
        sum += taps.values[std::size_t(j)] * row[mirrored(x - taps.right + j, width)];
    return float(sum);
}

// vigra::separableConvolveX with mirrored borders.
void convolveRows(const float* src, float* dest, int width, int height, const Kernel& kernel) {
    const Taps taps(kernel);
    taps.checkFits(width);
    // Interior outputs: x - right >= 0 and x - left <= width - 1.
    const int begin = std::min(taps.right, width);
    const int end = std::max(begin, width + taps.left());
    std::vector<const float*> lines(std::size_t(taps.count()));
    for (int y = 0; y < height; ++y) {
        const float* row = src + std::size_t(y) * std::size_t(width);
        float* out = dest + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < begin; ++x)
            out[x] = mirroredSum(row, width, taps, x);
        for (int j = 0; j < taps.count(); ++j)
            lines[std::size_t(j)] = row + j;
        lineSums(lines.data(), taps, begin, end, taps.right, out);
        for (int x = end; x < width; ++x)
            out[x] = mirroredSum(row, width, taps, x);
    }
}

// vigra::separableConvolveY with mirrored borders, walking each output row
// across all columns so every read is a whole run of a source row. Output
// (x, y) goes to dest[(y * width + x) * STEP], so STEP 2 fills one component
// of an image of two-component pixels.
template <int STEP = 1>
void convolveColumns(const float* src, float* dest, int width, int height, const Kernel& kernel) {
    const Taps taps(kernel);
    taps.checkFits(height);
    std::vector<const float*> lines(std::size_t(taps.count()));
    for (int y = 0; y < height; ++y) {
        for (int j = 0; j < taps.count(); ++j)
            lines[std::size_t(j)] =
                src + std::size_t(mirrored(y - taps.right + j, height)) * std::size_t(width);
        lineSums<STEP>(lines.data(), taps, 0, width, 0,
                       dest + std::size_t(y) * std::size_t(width) * STEP);
    }
}

// The taps of a host 2-D kernel (kernel_width x kernel_height, row-major,
// centre in the middle) in the order vigra::convolveImage sums them: kernel
// rows from the bottom up (source rows top down), within a row right to left
// (source columns left to right).
std::vector<double> kernel2dTaps(const double* kernel, int kernel_width, int kernel_height) {
    std::vector<double> ordered;
    for (int ky = kernel_height - 1; ky >= 0; --ky)
        for (int kx = kernel_width - 1; kx >= 0; --kx)
            ordered.push_back(
                kernel[std::size_t(ky) * std::size_t(kernel_width) + std::size_t(kx)]);
    return ordered;
}

// One output of vigra::convolveImage with mirrored borders, column x of the
// output row whose source rows are `rows` (already mirrored).
float mirroredSum2d(const float* const* rows, int kernel_width, int kernel_height, int width,
                    const Taps& taps, int x) {
    double sum = 0.0;
    std::size_t j = 0;
    for (int ky = 0; ky < kernel_height; ++ky)
        for (int i = 0; i < kernel_width; ++i, ++j)
            sum += taps.values[j] * rows[ky][mirrored(x - taps.right + i, width)];
    return float(sum);
}

// Rows with `along_x`, then columns with `along_y`, through `tmp`.
void convolveBoth(const float* src, float* dest, float* tmp, int width, int height,
                  const Kernel& along_x, const Kernel& along_y) {
    convolveRows(src, tmp, width, height, along_x);
    convolveColumns(tmp, dest, width, height, along_y);
}

Kernel gaussian(double scale) {
    Kernel kernel;
    kernel.initGaussian(scale);
    return kernel;
}

Kernel derivative(double scale, int order) {
    Kernel kernel;
    kernel.initGaussianDerivative(scale, order);
    return kernel;
}

// Host taps (tap i at values[i + length / 2]) as a kernel with mirrored borders.
Kernel hostKernel(const double* values, int length) {
    const int radius = length / 2;
    Kernel kernel;
    kernel.initExplicitly(-radius, radius);
    for (int i = -radius; i <= radius; ++i)
        kernel[i] = values[i + radius];
    return kernel;
}

std::size_t pixels(int width, int height) { return std::size_t(width) * std::size_t(height); }

// dest[i] = combine(a[i], b[i]).
template <class Combine>
void combined(const float* a, const float* b, float* dest, std::size_t count, Combine combine) {
    for (std::size_t i = 0; i < count; ++i)
        dest[i] = combine(a[i], b[i]);
}

void gradientsInto(const float* src, float* dest_x, float* dest_y, float* tmp, int width,
                   int height, double scale) {
    const Kernel smooth = gaussian(scale), grad = derivative(scale, 1);
    convolveBoth(src, dest_x, tmp, width, height, grad, smooth);
    convolveBoth(src, dest_y, tmp, width, height, smooth, grad);
}

}  // namespace

void separableConvolved(const float* src, float* dest, int width, int height,
                        const double* kernel_x, int length_x, const double* kernel_y,
                        int length_y) {
    const auto tmp = scratch(width, height);
    convolveBoth(src, dest, tmp.get(), width, height, hostKernel(kernel_x, length_x),
                 hostKernel(kernel_y, length_y));
}

void convolved2d(const float* src, float* dest, int width, int height, const double* kernel,
                 int kernel_width, int kernel_height) {
    const int rx = kernel_width / 2, ry = kernel_height / 2;
    vigra_precondition(width >= rx + 1 && height >= ry + 1,
                       "convolveImage(): kernel larger than image.");
    const Taps taps(kernel2dTaps(kernel, kernel_width, kernel_height), rx);
    const int begin = std::min(rx, width), end = std::max(begin, width - rx);
    std::vector<const float*> rows(static_cast<std::size_t>(kernel_height));
    std::vector<const float*> lines(taps.values.size());
    for (int y = 0; y < height; ++y) {
        for (int ky = 0; ky < kernel_height; ++ky)
            rows[std::size_t(ky)] =
                src + std::size_t(mirrored(y - ry + ky, height)) * std::size_t(width);
        std::size_t j = 0;
        for (int ky = 0; ky < kernel_height; ++ky)
            for (int i = 0; i < kernel_width; ++i, ++j)
                lines[j] = rows[std::size_t(ky)] + i;
        float* out = dest + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < begin; ++x)
            out[x] = mirroredSum2d(rows.data(), kernel_width, kernel_height, width, taps, x);
        lineSums(lines.data(), taps, begin, end, rx, out);
        for (int x = end; x < width; ++x)
            out[x] = mirroredSum2d(rows.data(), kernel_width, kernel_height, width, taps, x);
    }
}

void gaussianSmoothed(const float* src, float* dest, int width, int height, double scale) {
    const auto tmp = scratch(width, height);
    const Kernel smooth = gaussian(scale);
    convolveBoth(src, dest, tmp.get(), width, height, smooth, smooth);
}

void gaussianGradients(const float* src, float* dest_x, float* dest_y, int width, int height,
                       double scale) {
    const auto tmp = scratch(width, height);
    gradientsInto(src, dest_x, dest_y, tmp.get(), width, height, scale);
}

void gaussianGradientPairs(const float* src, float* dest, int width, int height, double scale) {
    const auto tmp = scratch(width, height);
    const Kernel smooth = gaussian(scale), grad = derivative(scale, 1);
    convolveRows(src, tmp.get(), width, height, grad);
    convolveColumns<2>(tmp.get(), dest, width, height, smooth);
    convolveRows(src, tmp.get(), width, height, smooth);
    convolveColumns<2>(tmp.get(), dest + 1, width, height, grad);
}

void gaussianGradientMagnitudes(const float* src, float* dest, int width, int height,
                                double scale) {
    const auto gx = scratch(width, height), gy = scratch(width, height);
    gaussianGradients(src, gx.get(), gy.get(), width, height, scale);
    combined(gx.get(), gy.get(), dest, pixels(width, height), vigra::MagnitudeFunctor<float>());
}

void laplaciansOfGaussian(const float* src, float* dest, int width, int height, double scale) {
    const auto tmp = scratch(width, height);
    const auto xx = scratch(width, height), yy = scratch(width, height);
    const Kernel smooth = gaussian(scale), second = derivative(scale, 2);
    convolveBoth(src, xx.get(), tmp.get(), width, height, second, smooth);
    convolveBoth(src, yy.get(), tmp.get(), width, height, smooth, second);
    combined(xx.get(), yy.get(), dest, pixels(width, height), std::plus<float>());
}

void hessiansOfGaussian(const float* src, float* dest_xx, float* dest_xy, float* dest_yy, int width,
                        int height, double scale) {
    const auto tmp = scratch(width, height);
    const Kernel smooth = gaussian(scale), first = derivative(scale, 1),
                 second = derivative(scale, 2);
    convolveBoth(src, dest_xx, tmp.get(), width, height, second, smooth);
    convolveBoth(src, dest_yy, tmp.get(), width, height, smooth, second);
    convolveBoth(src, dest_xy, tmp.get(), width, height, first, first);
}

void gaussianSharpened(const float* src, float* dest, int width, int height, double factor,
                       double scale) {
    vigra_precondition(factor >= 0.0, "gaussianSharpening(): amount of sharpening must be >= 0");
    const auto smoothed = scratch(width, height);
    gaussianSmoothed(src, smoothed.get(), width, height, scale);
    const std::size_t count = pixels(width, height);
    for (std::size_t i = 0; i < count; ++i)
        dest[i] = float((1.0 + factor) * src[i] - factor * smoothed[i]);
}

void structureTensors(const float* src, float* xx, float* xy, float* yy, int width, int height,
                      double inner_scale, double outer_scale) {
    const auto tmp = scratch(width, height), gx = scratch(width, height),
               gy = scratch(width, height), product = scratch(width, height);
    gradientsInto(src, gx.get(), gy.get(), tmp.get(), width, height, inner_scale);
    const Kernel smooth = gaussian(outer_scale);
    const std::size_t count = pixels(width, height);
    const std::multiplies<float> times;
    combined(gx.get(), gx.get(), product.get(), count, times);
    convolveBoth(product.get(), xx, tmp.get(), width, height, smooth, smooth);
    combined(gy.get(), gy.get(), product.get(), count, times);
    convolveBoth(product.get(), yy, tmp.get(), width, height, smooth, smooth);
    combined(gx.get(), gy.get(), product.get(), count, times);
    convolveBoth(product.get(), xy, tmp.get(), width, height, smooth, smooth);
}

}  // namespace imgop
