// Gaussian filters as row and column passes that keep VIGRA's arithmetic.
#include "passes/gaussian_passes.hpp"

#include "passes/lane_sums.hpp"
#include "passes/row_ring.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <vigra/separableconvolution.hxx>

namespace imgop {
namespace {

using Kernel = vigra::Kernel1D<double>;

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

// Columns per strip when a strip keeps `rows` rows of doubles and its row
// pass reads `halo` columns beyond them: as many as fit half the core's L2
// cache, in whole 64-column units, at least 128. (Narrower strips that fit
// L1 measured slower: the source rows are then fetched from memory in more,
// shorter runs.)
int stripWidth(int width, int rows, int halo) {
    const long fit = processorL2Bytes() / 2 / long(sizeof(double) * std::size_t(rows)) - halo;
    return int(std::min<long>(width, std::max<long>(128, fit / 64 * 64)));
}

// line[i] = row[mirrored(first + i, width)] for i < n, widened to double once
// so the passes never convert a sample again.
void widened(SimdLevel level, const float* row, int width, int first, int n, double* line) {
    const int inside_begin = std::clamp(-first, 0, n);
    const int inside_end = std::clamp(width - first, inside_begin, n);
    for (int i = 0; i < inside_begin; ++i)
        line[i] = double(row[mirrored(first + i, width)]);
    laneWidened(level, row + first + inside_begin, inside_end - inside_begin, line + inside_begin);
    for (int i = inside_end; i < n; ++i)
        line[i] = double(row[mirrored(first + i, width)]);
}

std::size_t at(int y, int width, int x) { return std::size_t(y) * std::size_t(width) + x; }

// Row y of the image one output filters, valid at least in columns [begin,
// end) (the columns a strip's row pass reads): a pointer to its first column.
using SourceRow = std::function<const float*(int y, int begin, int end)>;

// One output of a fused pass: vigra::separableConvolveX of `source` with
// along_x, then vigra::separableConvolveY with along_y, mirrored borders.
struct Pass {
    Taps along_x, along_y;
    SourceRow source;
};

// The rows of a row-major image. Handing out row y, it asks the cache for
// row y + kRowsAhead (a strip's row pass moves to the next row long before
// the hardware prefetcher, which stops at page boundaries, would fetch it;
// four rows on, the fetch from memory overlaps the passes of the rows
// between: measured faster than one row on at 4096 x 4096).
constexpr int kRowsAhead = 4;

SourceRow rowsOf(const float* image, int width, int height) {
    return [image, width, height](int y, int begin, int end) {
        if (y + kRowsAhead < height) {
            const float* next = image + at(y + kRowsAhead, width, 0);
            for (int x = begin; x < end; x += 16)
                __builtin_prefetch(next + x);
        }
        return image + at(y, width, 0);
    };
}

// The working rows of one pass in one strip: the float image VIGRA keeps
// between its two passes exists only as a ring of along_y.count() +
// kLaneRows - 1 rows of the strip, each rounded to float and widened to
// double; every source row is widened once per strip into `line` and passed
// along x into the ring. Output rows come in groups of up to kLaneRows
// (y, y + 1, ...), which read count + rows - 1 ring rows. The kernels are
// symmetric (right == -left), so the rows a group reads are never more than
// the ring holds.
class PassRows {
public:
    PassRows(const Pass& pass, int strip)
        : pass_(pass),
          slots_(pass.along_y.count() + kLaneRows - 1),
          strip_(strip),
          ring_(slots_, std::size_t(strip)),
          line_(std::size_t(strip + pass.along_x.count() - 1 + kLinePadding) + kLineAlignment),
          y_lines_(std::size_t(slots_)),
          out_(kLaneRows * std::size_t(strip)) {}
    void startStrip() { passed_ = 0; }
    // Row r of the pass's own output buffer (strip floats).
    float* buffer(int r) { return out_.data() + std::size_t(r) * std::size_t(strip_); }
    // Output rows y .. y + rows - 1 of the strip [x0, x0 + n) of an image
    // width x height, row y + r into into[r] (n floats).
    void outputRows(SimdLevel level, int y, int rows, int x0, int n, int width, int height,
                    float* const* into) {
        const Taps &along_x = pass_.along_x, &along_y = pass_.along_y;
        const int first = x0 - along_x.right, count = n + along_x.count() - 1;
        for (const int last = std::min(height - 1, y + rows - 1 - along_y.left()); passed_ <= last;
             ++passed_) {
            const float* row =
                pass_.source(passed_, std::max(0, first), std::min(width, first + count));
            double* line = alignedLine();
            widened(level, row, width, first, count, line);
            laneRowSums(level, line, along_x.values.data(), along_x.count(), n, ring_.row(passed_));
        }
        const int taps = along_y.count();
        for (int j = 0; j < taps + rows - 1; ++j)
            y_lines_[std::size_t(j)] = ring_.row(mirrored(y - along_y.right + j, height));
        laneSumRows(level, y_lines_.data(), along_y.values.data(), taps, 1, rows, n, into);
    }

private:
    const Pass& pass_;
    int slots_, strip_, passed_ = 0;
    RowRing<double> ring_;
    // The source row widened: line_ from its first 64-byte boundary.
    static constexpr std::size_t kLineAlignment = 64 / sizeof(double);
    double* alignedLine() {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(line_.data());
        return line_.data() + (64 - at % 64) % 64 / sizeof(double);
    }
    std::vector<double> line_;
    std::vector<const double*> y_lines_;
    std::vector<float> out_;
};

// The passes side by side, strip by strip: sink(y, x0, n, rows) receives
// output row y of the strip [x0, x0 + n), rows[k] the n values of pass k.
// With `direct` (one width x height image per pass), pass k writes its
// outputs straight into direct[k] and the rows the sink receives are there.
// Every kernel is checked against the image before anything is written.
template <class Sink>
void fusedPasses(SimdLevel level, int width, int height, const std::vector<Pass>& passes, Sink sink,
                 const std::vector<float*>& direct = {}) {
    int ring_rows = 0, halo = 0;
    for (const Pass& pass : passes) {
        pass.along_x.checkFits(width);
        pass.along_y.checkFits(height);
        ring_rows += pass.along_y.count() + kLaneRows - 1;
        halo = std::max(halo, pass.along_x.count() - 1);
    }
    const int strip = stripWidth(width, ring_rows, halo);
    std::vector<PassRows> working;
    working.reserve(passes.size());
    for (const Pass& pass : passes)
        working.emplace_back(pass, strip);
    std::vector<const float*> rows(passes.size() * kLaneRows);
    for (int x0 = 0; x0 < width; x0 += strip) {
        const int n = std::min(strip, width - x0);
        for (PassRows& w : working)
            w.startStrip();
        for (int y = 0; y < height; y += kLaneRows) {
            const int group = std::min(kLaneRows, height - y);
            for (std::size_t k = 0; k < working.size(); ++k) {
                float* into[kLaneRows];
                for (int r = 0; r < group; ++r)
                    into[r] =
                        direct.empty() ? working[k].buffer(r) : direct[k] + at(y + r, width, x0);
                working[k].outputRows(level, y, group, x0, n, width, height, into);
                for (int r = 0; r < group; ++r)
                    rows[std::size_t(r) * passes.size() + k] = into[r];
            }
            for (int r = 0; r < group; ++r)
                sink(y + r, x0, n, rows.data() + std::size_t(r) * passes.size());
        }
    }
}

// The passes into their images: pass 0 into first, pass 1 into second and
// pass 2 into third (as many as there are passes), written by the kernels
// themselves at every size. (Streaming stores through a copy of each row
// measured slower at 4096 x 4096 and 8192 x 8192 once the passes kept the
// processor busy: ordinary stores drain while the next rows are computed.)
void passesInto(SimdLevel level, int width, int height, const std::vector<Pass>& passes,
                float* first, float* second = nullptr, float* third = nullptr) {
    float* const images[] = {first, second, third};
    const std::vector<float*> dests(std::begin(images), std::find(images, images + 3, nullptr));
    fusedPasses(
        level, width, height, passes, [](int, int, int, const float* const*) {}, dests);
}

// A sink that writes combine(pass 0, pass 1) into dest.
template <class Combine>
auto combinedInto(float* dest, int width, Combine combine) {
    return [dest, width, combine](int y, int x0, int n, const float* const* rows) {
        float* out = dest + at(y, width, x0);
        for (int c = 0; c < n; ++c)
            out[c] = combine(rows[0][c], rows[1][c]);
    };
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

// The x and y components of the Gaussian gradient of `source`.
std::vector<Pass> gradientPasses(const SourceRow& source, double scale) {
    const Kernel smooth = gaussian(scale), grad = derivative(scale, 1);
    return {{Taps(grad), Taps(smooth), source}, {Taps(smooth), Taps(grad), source}};
}

}  // namespace

void separableConvolved(const float* src, float* dest, int width, int height,
                        const double* kernel_x, int length_x, const double* kernel_y, int length_y,
                        SimdLevel level) {
    const std::vector<Pass> passes = {{Taps(hostKernel(kernel_x, length_x)),
                                       Taps(hostKernel(kernel_y, length_y)),
                                       rowsOf(src, width, height)}};
    passesInto(level, width, height, passes, dest);
}

// Each source row is widened once per strip into a ring of kernel_height +
// kLaneRows - 1 rows; output (x, y) sums tap j = ky * kernel_width + i times
// the ring row of source row y - ry + ky at column x - rx + i. Output rows
// come in groups of up to kLaneRows: row y + r's lines are row y's shifted by
// r kernel rows.
void convolved2d(const float* src, float* dest, int width, int height, const double* kernel,
                 int kernel_width, int kernel_height, SimdLevel level) {
    const int rx = kernel_width / 2, ry = kernel_height / 2;
    vigra_precondition(width >= rx + 1 && height >= ry + 1,
                       "convolveImage(): kernel larger than image.");
    const std::vector<double> taps = kernel2dTaps(kernel, kernel_width, kernel_height);
    const int halo = kernel_width - 1, slots = kernel_height + kLaneRows - 1;
    const int strip = stripWidth(width, slots, halo);
    RowRing<double> ring(slots, std::size_t(strip) + std::size_t(halo));
    std::vector<const double*> lines(std::size_t(slots) * std::size_t(kernel_width));
    const SourceRow rows = rowsOf(src, width, height);
    for (int x0 = 0; x0 < width; x0 += strip) {
        const int n = std::min(strip, width - x0);
        int widened_rows = 0;
        for (int y = 0; y < height; y += kLaneRows) {
            const int group = std::min(kLaneRows, height - y);
            for (; widened_rows <= std::min(height - 1, y + group - 1 + ry); ++widened_rows)
                widened(level,
                        rows(widened_rows, std::max(0, x0 - rx), std::min(width, x0 + n + rx)),
                        width, x0 - rx, n + halo, ring.row(widened_rows));
            std::size_t j = 0;
            for (int ky = 0; ky < kernel_height + group - 1; ++ky) {
                const double* row = ring.row(mirrored(y - ry + ky, height));
                for (int i = 0; i < kernel_width; ++i, ++j)
                    lines[j] = row + i;
            }
            float* outs[kLaneRows];
            for (int r = 0; r < group; ++r)
                outs[r] = dest + at(y + r, width, x0);
            laneSumRows(level, lines.data(), taps.data(), int(taps.size()), kernel_width, group, n,
                        outs);
        }
    }
}

void gaussianSmoothed(const float* src, float* dest, int width, int height, double scale,
                      SimdLevel level) {
    const Taps smooth(gaussian(scale));
    passesInto(level, width, height, {{smooth, smooth, rowsOf(src, width, height)}}, dest);
}

void gaussianGradients(const float* src, float* dest_x, float* dest_y, int width, int height,
                       double scale, SimdLevel level) {
    passesInto(level, width, height, gradientPasses(rowsOf(src, width, height), scale), dest_x,
               dest_y);
}

void gaussianGradientPairs(const float* src, float* dest, int width, int height, double scale,
                           SimdLevel level) {
    fusedPasses(level, width, height, gradientPasses(rowsOf(src, width, height), scale),
                [dest, width](int y, int x0, int n, const float* const* rows) {
                    float* out = dest + 2 * at(y, width, x0);
                    for (int c = 0; c < n; ++c) {
                        out[2 * c] = rows[0][c];
                        out[2 * c + 1] = rows[1][c];
                    }
                });
}

void gaussianGradientMagnitudes(const float* src, float* dest, int width, int height, double scale,
                                SimdLevel level) {
    fusedPasses(level, width, height, gradientPasses(rowsOf(src, width, height), scale),
                [=](int y, int x0, int n, const float* const* rows) {
                    laneMagnitudes(level, rows[0], rows[1], n, dest + at(y, width, x0));
                });
}

void laplaciansOfGaussian(const float* src, float* dest, int width, int height, double scale,
                          SimdLevel level) {
    const Taps smooth(gaussian(scale)), second(derivative(scale, 2));
    const SourceRow rows = rowsOf(src, width, height);
    fusedPasses(level, width, height, {{second, smooth, rows}, {smooth, second, rows}},
                combinedInto(dest, width, std::plus<float>()));
}

void hessiansOfGaussian(const float* src, float* dest_xx, float* dest_xy, float* dest_yy, int width,
                        int height, double scale, SimdLevel level) {
    const Taps smooth(gaussian(scale)), first(derivative(scale, 1)), second(derivative(scale, 2));
    const SourceRow rows = rowsOf(src, width, height);
    passesInto(level, width, height,
               {{second, smooth, rows}, {smooth, second, rows}, {first, first, rows}}, dest_xx,
               dest_yy, dest_xy);
}

void gaussianSharpened(const float* src, float* dest, int width, int height, double factor,
                       double scale, SimdLevel level) {
    vigra_precondition(factor >= 0.0, "gaussianSharpening(): amount of sharpening must be >= 0");
    const Taps smooth(gaussian(scale));
    fusedPasses(level, width, height, {{smooth, smooth, rowsOf(src, width, height)}},
                [=](int y, int x0, int n, const float* const* rows) {
                    const float* in = src + at(y, width, x0);
                    float* out = dest + at(y, width, x0);
                    for (int c = 0; c < n; ++c)
                        out[c] = float((1.0 + factor) * in[c] - factor * rows[0][c]);
                });
}

namespace {

// The Gaussian gradient of `source` row by row, for one strip of columns at
// a time: rows(y, begin, end) gives rows y of both components, valid in
// columns [begin, end) (a pointer to column 0 each). Rows must be asked for
// in ascending order within a strip, a new strip starting from row 0, and
// no earlier than the last `reach` rows asked for; each is computed once
// per strip, in groups of kLaneRows, into a ring of those rows.
class GradientRows {
public:
    GradientRows(SimdLevel level, const SourceRow& source, double scale, int width, int height,
                 int reach)
        : passes_(gradientPasses(source, scale)),
          level_(level),
          width_(width),
          height_(height),
          slots_(reach + 2 * kLaneRows),
          rings_{RowRing<float>(slots_, std::size_t(width)),
                 RowRing<float>(slots_, std::size_t(width))} {
        working_.reserve(passes_.size());
        for (const Pass& pass : passes_) {
            pass.along_x.checkFits(width);
            pass.along_y.checkFits(height);
            working_.emplace_back(pass, width);
        }
    }
    std::pair<const float*, const float*> rows(int y, int begin, int end) {
        if (begin != begin_ || end != end_) {
            begin_ = begin;
            end_ = end;
            computed_ = 0;
            for (PassRows& w : working_)
                w.startStrip();
        }
        for (; computed_ <= y; computed_ += kLaneRows) {
            const int group = std::min(kLaneRows, height_ - computed_);
            for (int k = 0; k < 2; ++k) {
                float* into[kLaneRows];
                for (int r = 0; r < group; ++r)
                    into[r] = rings_[k].row(computed_ + r);
                working_[std::size_t(k)].outputRows(level_, computed_, group, begin, end - begin,
                                                    width_, height_, into);
            }
        }
        return {rings_[0].row(y) - begin, rings_[1].row(y) - begin};
    }

private:
    std::vector<Pass> passes_;
    SimdLevel level_;
    int width_, height_, slots_;
    RowRing<float> rings_[2];
    std::vector<PassRows> working_;
    int begin_ = -1, end_ = -1, computed_ = 0;
};

}  // namespace

// The three products (float, as VIGRA's temporaries) of the gradient rows,
// formed row by row as the outer smoothing reads them; the gradient exists
// only as a ring of rows per strip.
void structureTensors(const float* src, float* xx, float* xy, float* yy, int width, int height,
                      double inner_scale, double outer_scale, SimdLevel level) {
    const Taps smooth(gaussian(outer_scale));
    smooth.checkFits(width);
    smooth.checkFits(height);
    GradientRows gradients(level, rowsOf(src, width, height), inner_scale, width, height,
                           smooth.right + kLaneRows);
    std::vector<float> products[3];
    auto product = [&, width](int k) -> SourceRow {
        products[k].resize(std::size_t(width));
        float* row = products[k].data();
        return [=, &gradients](int y, int begin, int end) {
            const auto [gx, gy] = gradients.rows(y, begin, end);
            const float* a = k == 1 ? gy : gx;
            const float* b = k == 0 ? gx : gy;
            laneProducts(level, a + begin, b + begin, end - begin, row + begin);
            return row;
        };
    };
    passesInto(
        level, width, height,
        {{smooth, smooth, product(0)}, {smooth, smooth, product(1)}, {smooth, smooth, product(2)}},
        xx, yy, xy);
}

}  // namespace imgop
