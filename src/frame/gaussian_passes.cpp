// Gaussian filters as row and column passes that keep VIGRA's arithmetic.
#include "frame/gaussian_passes.hpp"

#include "frame/lane_sums.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <vigra/stdimage.hxx>  // pixel types combineimages.hxx needs
#include <vigra/combineimages.hxx>
#include <vigra/separableconvolution.hxx>

namespace imgop {
namespace {

using Kernel = vigra::Kernel1D<double>;

// An image-sized float buffer whose contents start undefined.
std::unique_ptr<float[]> scratch(int width, int height) {
    return std::unique_ptr<float[]>(new float[std::size_t(width) * std::size_t(height)]);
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

// Bytes of the rows a strip keeps between its row and column passes: well
// inside the core's L2 cache.
constexpr std::size_t kStripBytes = 256 * 1024;

// Columns per strip when a strip keeps `rows` rows of doubles: as many as
// fit kStripBytes, in whole 64-column units, at least 256.
int stripWidth(int width, int rows, int halo) {
    const std::size_t fit = kStripBytes / (sizeof(double) * std::size_t(rows)) - std::size_t(halo);
    const int columns =
        int(std::max<std::size_t>(256, std::min<std::size_t>(fit, 1 << 20) / 64 * 64));
    return std::min(width, columns);
}

// line[i] = row[mirrored(first + i, width)] for i < n, widened to double once
// so the passes never convert a sample again.
void widened(const float* row, int width, int first, int n, double* line) {
    const int inside_begin = std::clamp(-first, 0, n);
    const int inside_end = std::clamp(width - first, inside_begin, n);
    for (int i = 0; i < inside_begin; ++i)
        line[i] = double(row[mirrored(first + i, width)]);
    for (int i = inside_begin; i < inside_end; ++i)
        line[i] = double(row[first + i]);
    for (int i = inside_end; i < n; ++i)
        line[i] = double(row[mirrored(first + i, width)]);
}

std::size_t at(int y, int width, int x) { return std::size_t(y) * std::size_t(width) + x; }

// vigra::separableConvolveX with along_x, then vigra::separableConvolveY
// with along_y, mirrored borders. The float image between the two passes
// exists only as a ring of along_y.count() rows of one strip of columns:
// each source row is widened once per strip, passed along x into the ring
// (rounded to float, as VIGRA's temporary), and every output row sums the
// ring rows its taps reach. Output (x, y) goes to dest[(y * width + x) *
// step]. The kernels are symmetric (right == -left), so the rows one output
// row reads are never more than the ring holds.
void convolvedBoth(SimdLevel level, const float* src, float* dest, int width, int height,
                   const Taps& along_x, const Taps& along_y, int step) {
    along_x.checkFits(width);
    along_y.checkFits(height);
    const int rows = along_y.count(), halo = along_x.count() - 1;
    const int strip = stripWidth(width, rows, halo);
    std::vector<double> ring(std::size_t(rows) * std::size_t(strip));
    std::vector<double> line(std::size_t(strip + halo));
    std::vector<const double*> x_lines(std::size_t(along_x.count()));
    std::vector<const double*> y_lines(static_cast<std::size_t>(rows));
    std::vector<float> spread(step == 1 ? 0 : std::size_t(strip));
    for (int j = 0; j < along_x.count(); ++j)
        x_lines[std::size_t(j)] = line.data() + j;
    auto ring_row = [&](int y) { return ring.data() + std::size_t(y % rows) * std::size_t(strip); };
    for (int x0 = 0; x0 < width; x0 += strip) {
        const int n = std::min(strip, width - x0);
        int passed = 0;  // source rows already in the ring
        for (int y = 0; y < height; ++y) {
            const int last = std::min(height - 1, y - along_y.left());
            for (; passed <= last; ++passed) {
                widened(src + at(passed, width, 0), width, x0 - along_x.right, n + halo,
                        line.data());
                laneSumsRounded(level, x_lines.data(), along_x.values.data(), along_x.count(), n,
                                ring_row(passed));
            }
            for (int j = 0; j < rows; ++j)
                y_lines[std::size_t(j)] = ring_row(mirrored(y - along_y.right + j, height));
            float* out = dest + at(y, width, x0) * std::size_t(step);
            if (step == 1) {
                laneSums(level, y_lines.data(), along_y.values.data(), rows, n, out);
                continue;
            }
            laneSums(level, y_lines.data(), along_y.values.data(), rows, n, spread.data());
            for (int c = 0; c < n; ++c)
                out[std::size_t(c) * std::size_t(step)] = spread[std::size_t(c)];
        }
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

// Rows with `along_x`, then columns with `along_y`, into dest.
void convolveBoth(SimdLevel level, const float* src, float* dest, int width, int height,
                  const Kernel& along_x, const Kernel& along_y) {
    convolvedBoth(level, src, dest, width, height, Taps(along_x), Taps(along_y), 1);
}

void gradientsInto(SimdLevel level, const float* src, float* dest_x, float* dest_y, int width,
                   int height, double scale) {
    const Kernel smooth = gaussian(scale), grad = derivative(scale, 1);
    convolveBoth(level, src, dest_x, width, height, grad, smooth);
    convolveBoth(level, src, dest_y, width, height, smooth, grad);
}

}  // namespace

void separableConvolved(const float* src, float* dest, int width, int height,
                        const double* kernel_x, int length_x, const double* kernel_y, int length_y,
                        SimdLevel level) {
    convolveBoth(level, src, dest, width, height, hostKernel(kernel_x, length_x),
                 hostKernel(kernel_y, length_y));
}

// Each source row is widened once per strip into a ring of kernel_height
// rows; output (x, y) sums tap j = ky * kernel_width + i times the ring row of
// source row y - ry + ky at column x - rx + i.
void convolved2d(const float* src, float* dest, int width, int height, const double* kernel,
                 int kernel_width, int kernel_height, SimdLevel level) {
    const int rx = kernel_width / 2, ry = kernel_height / 2;
    vigra_precondition(width >= rx + 1 && height >= ry + 1,
                       "convolveImage(): kernel larger than image.");
    const std::vector<double> taps = kernel2dTaps(kernel, kernel_width, kernel_height);
    const int halo = kernel_width - 1;
    const int strip = stripWidth(width, kernel_height, halo);
    const std::size_t ring_row_length = std::size_t(strip + halo);
    std::vector<double> ring(std::size_t(kernel_height) * ring_row_length);
    std::vector<const double*> lines(taps.size());
    auto ring_row = [&](int y) {
        return ring.data() + std::size_t(y % kernel_height) * ring_row_length;
    };
    for (int x0 = 0; x0 < width; x0 += strip) {
        const int n = std::min(strip, width - x0);
        int widened_rows = 0;
        for (int y = 0; y < height; ++y) {
            for (; widened_rows <= std::min(height - 1, y + ry); ++widened_rows)
                widened(src + at(widened_rows, width, 0), width, x0 - rx, n + halo,
                        ring_row(widened_rows));
            std::size_t j = 0;
            for (int ky = 0; ky < kernel_height; ++ky) {
                const double* row = ring_row(mirrored(y - ry + ky, height));
                for (int i = 0; i < kernel_width; ++i, ++j)
                    lines[j] = row + i;
            }
            laneSums(level, lines.data(), taps.data(), int(taps.size()), n,
                     dest + at(y, width, x0));
        }
    }
}

void gaussianSmoothed(const float* src, float* dest, int width, int height, double scale,
                      SimdLevel level) {
    const Kernel smooth = gaussian(scale);
    convolveBoth(level, src, dest, width, height, smooth, smooth);
}

void gaussianGradients(const float* src, float* dest_x, float* dest_y, int width, int height,
                       double scale, SimdLevel level) {
    gradientsInto(level, src, dest_x, dest_y, width, height, scale);
}

void gaussianGradientPairs(const float* src, float* dest, int width, int height, double scale,
                           SimdLevel level) {
    const Taps smooth(gaussian(scale)), grad(derivative(scale, 1));
    convolvedBoth(level, src, dest, width, height, grad, smooth, 2);
    convolvedBoth(level, src, dest + 1, width, height, smooth, grad, 2);
}

void gaussianGradientMagnitudes(const float* src, float* dest, int width, int height, double scale,
                                SimdLevel level) {
    const auto gx = scratch(width, height), gy = scratch(width, height);
    gradientsInto(level, src, gx.get(), gy.get(), width, height, scale);
    combined(gx.get(), gy.get(), dest, pixels(width, height), vigra::MagnitudeFunctor<float>());
}

void laplaciansOfGaussian(const float* src, float* dest, int width, int height, double scale,
                          SimdLevel level) {
    const auto xx = scratch(width, height), yy = scratch(width, height);
    const Kernel smooth = gaussian(scale), second = derivative(scale, 2);
    convolveBoth(level, src, xx.get(), width, height, second, smooth);
    convolveBoth(level, src, yy.get(), width, height, smooth, second);
    combined(xx.get(), yy.get(), dest, pixels(width, height), std::plus<float>());
}

void hessiansOfGaussian(const float* src, float* dest_xx, float* dest_xy, float* dest_yy, int width,
                        int height, double scale, SimdLevel level) {
    const Kernel smooth = gaussian(scale), first = derivative(scale, 1),
                 second = derivative(scale, 2);
    convolveBoth(level, src, dest_xx, width, height, second, smooth);
    convolveBoth(level, src, dest_yy, width, height, smooth, second);
    convolveBoth(level, src, dest_xy, width, height, first, first);
}

void gaussianSharpened(const float* src, float* dest, int width, int height, double factor,
                       double scale, SimdLevel level) {
    vigra_precondition(factor >= 0.0, "gaussianSharpening(): amount of sharpening must be >= 0");
    const auto smoothed = scratch(width, height);
    gaussianSmoothed(src, smoothed.get(), width, height, scale, level);
    const std::size_t count = pixels(width, height);
    for (std::size_t i = 0; i < count; ++i)
        dest[i] = float((1.0 + factor) * src[i] - factor * smoothed[i]);
}

void structureTensors(const float* src, float* xx, float* xy, float* yy, int width, int height,
                      double inner_scale, double outer_scale, SimdLevel level) {
    const auto gx = scratch(width, height), gy = scratch(width, height),
               product = scratch(width, height);
    gradientsInto(level, src, gx.get(), gy.get(), width, height, inner_scale);
    const Kernel smooth = gaussian(outer_scale);
    const std::size_t count = pixels(width, height);
    const std::multiplies<float> times;
    combined(gx.get(), gx.get(), product.get(), count, times);
    convolveBoth(level, product.get(), xx, width, height, smooth, smooth);
    combined(gy.get(), gy.get(), product.get(), count, times);
    convolveBoth(level, product.get(), yy, width, height, smooth, smooth);
    combined(gx.get(), gy.get(), product.get(), count, times);
    convolveBoth(level, product.get(), xy, width, height, smooth, smooth);
}

}  // namespace imgop
