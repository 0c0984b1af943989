#include "geometry/resample_passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <vigra/error.hxx>

#include "frame/scratch.hpp"

namespace imgop {

LineTaps linearTaps(int from, int to) {
    LineTaps taps;
    taps.sum = TapSum::doublePair;
    auto add = [&taps](int index, double weight) {
        taps.index.push_back(index);
        taps.weight.push_back(weight);
    };
    add(0, 1.0);
    taps.first.push_back(1);
    // VIGRA's walk: x advances by dx, its whole part moves the left sample.
    const double dx = (double)(from - 1) / (to - 1);
    double x = dx;
    int left = 0;
    for (int i = 1; i < to - 1; ++i, x += dx) {
        if (x >= 1.0) {
            const int whole = (int)x;
            left += whole;
            x -= (double)whole;
        }
        vigra_precondition(left + 1 < from, "linearTaps(): position past the line");
        add(left, 1.0 - x);
        add(left + 1, x);
        taps.first.push_back(int(taps.index.size()));
    }
    add(from - 1, 1.0);
    taps.first.push_back(int(taps.index.size()));
    return taps;
}

namespace {

// One output's taps: source positions centre - right .. centre - left with
// kernel values from the right end down, reflected at both borders. `mirror`
// decides, per position, where it reads.
template <class Mirror>
void addKernel(LineTaps& taps, const vigra::Kernel1D<double>& kernel, int centre, Mirror mirror) {
    auto k = kernel.center() + kernel.right();
    for (int m = centre - kernel.right(); m <= centre - kernel.left(); ++m, --k) {
        taps.index.push_back(mirror(m));
        taps.weight.push_back(*k);
    }
    taps.first.push_back(int(taps.index.size()));
}

// The expand and reduce by two: positions before `low` reflect at the start
// only, after `high` at the end only, as resamplingExpandLine2 and
// resamplingReduceLine2 reflect them.
int halfReflected(int m, int centre, int low, int high, int from) {
    int mm = m;
    if (centre < low && m < 0)
        mm = -m;
    else if (centre > high && m >= from)
        mm = 2 * from - 2 - m;
    vigra_precondition(mm >= 0 && mm < from, "splineTaps(): kernel larger than image");
    return mm;
}

}  // namespace

LineTaps splineTaps(const vigra::ArrayVector<vigra::Kernel1D<double>>& kernels,
                    const vigra::resampling_detail::MapTargetToSourceCoordinate& map, int from,
                    int to) {
    LineTaps taps;
    if (map.isExpand2() || map.isReduce2()) {
        taps.sum = TapSum::doubleFromZero;
        const bool expand = map.isExpand2();
        const int low = expand ? std::max(kernels[0].right(), kernels[1].right())
                               : kernels[0].right();
        const int high = from - 1 +
                         (expand ? std::min(kernels[0].left(), kernels[1].left()) : kernels[0].left());
        for (int i = 0; i < to; ++i) {
            const int centre = expand ? i / 2 : 2 * i;
            addKernel(taps, kernels[expand ? (i & 1) : 0], centre,
                      [&](int m) { return halfReflected(m, centre, low, high, from); });
        }
        return taps;
    }
    taps.sum = TapSum::floatSteps;
    const int wo2 = 2 * from - 2;
    for (int i = 0; i < to; ++i) {
        const vigra::Kernel1D<double>& kernel = kernels[std::size_t(i) % kernels.size()];
        const int centre = map(i);
        const int low = centre - kernel.right(), high = centre - kernel.left();
        if (low < 0 || high >= from)
            vigra_precondition(-low < from && wo2 - high >= 0,
                               "resamplingConvolveLine(): kernel or offset larger than image.");
        addKernel(taps, kernel, centre,
                  [&](int m) { return m < 0 ? -m : m >= from ? wo2 - m : m; });
    }
    return taps;
}

std::vector<int> nearestPositions(int from, int to) {
    std::vector<int> positions(std::size_t(to), 0);
    if (to == 1)
        return positions;
    const double dx = (double)(from - 1) / (to - 1);
    double x = 0.5;
    for (int i = 0; i < to; ++i, x += dx)
        positions[std::size_t(i)] = (int)x;
    return positions;
}

void resizeNearest(const float* src, int width, float* dest, int dest_width, int dest_height,
                   const std::vector<int>& xs, const std::vector<int>& ys) {
    for (int y = 0; y < dest_height; ++y) {
        const float* in = src + std::size_t(ys[std::size_t(y)]) * std::size_t(width);
        float* out = dest + std::size_t(y) * std::size_t(dest_width);
        for (int x = 0; x < dest_width; ++x)
            out[x] = in[xs[std::size_t(x)]];
    }
}

namespace {

// A block of `lanes` columns: line i of it starts at base + i * stride.
struct Lines {
    const float* base;
    std::ptrdiff_t stride;
    const float* line(int i) const { return base + std::ptrdiff_t(i) * stride; }
};
struct OutLines {
    float* base;
    std::ptrdiff_t stride;
    float* line(int i) const { return base + std::ptrdiff_t(i) * stride; }
};

// recursiveFilterLine (first order, factor b, border reflect or repeat) down
// each of `lanes` columns of n lines, every operation in VIGRA's types:
// TempType float, products and the division in double. out may be in.
// causal holds n * lanes floats, old `lanes`.
__attribute__((always_inline)) inline void recursiveBody(Lines in, OutLines out, int n,
                                                         int lanes, double b, bool reflect,
                                                         float* causal, float* old) {
    if (b == 0.0) {
        for (int y = 0; y < n; ++y)
            if (in.line(y) != out.line(y))
                std::memmove(out.line(y), in.line(y), std::size_t(lanes) * sizeof(float));
        return;
    }
    const double norm = (1.0 - b) / (1.0 + b);
    const double start = 1.0 / (1.0 - b);
    const int first = reflect ? std::min(n - 1, (int)(std::log(0.00001) / std::log(std::fabs(b))))
                              : 0;
    const float* from = in.line(first);
    for (int c = 0; c < lanes; ++c)
        old[c] = float(start * double(from[c]));
    if (reflect)
        for (int y = first; y >= 1; --y) {
            const float* s = in.line(y);
            for (int c = 0; c < lanes; ++c)
                old[c] = float(double(s[c]) + b * double(old[c]));
        }
    for (int y = 0; y < n; ++y) {
        const float* s = in.line(y);
        float* keep = causal + std::size_t(y) * std::size_t(lanes);
        for (int c = 0; c < lanes; ++c) {
            old[c] = float(double(s[c]) + b * double(old[c]));
            keep[c] = old[c];
        }
    }
    if (reflect) {
        std::memcpy(old, causal + std::size_t(n - 2) * std::size_t(lanes),
                    std::size_t(lanes) * sizeof(float));
    } else {
        const float* last = in.line(n - 1);
        for (int c = 0; c < lanes; ++c)
            old[c] = float(start * double(last[c]));
    }
    for (int y = n - 1; y >= 0; --y) {
        const float* s = in.line(y);
        float* d = out.line(y);
        const float* keep = causal + std::size_t(y) * std::size_t(lanes);
        for (int c = 0; c < lanes; ++c) {
            const float f = float(b * double(old[c]));
            old[c] = s[c] + f;
            d[c] = float(norm * double(keep[c] + f));
        }
    }
}

// Every output line of taps from the lines of in, `lanes` columns; wide holds
// `lanes` doubles.
__attribute__((always_inline)) inline void resampleBody(Lines in, OutLines out, int lanes,
                                                        const LineTaps& taps, double* wide) {
    const int* index = taps.index.data();
    const double* weight = taps.weight.data();
    for (int i = 0; i < taps.outputs(); ++i) {
        const int t0 = taps.first[std::size_t(i)], t1 = taps.first[std::size_t(i) + 1];
        float* d = out.line(i);
        if (taps.sum == TapSum::floatSteps) {
            for (int c = 0; c < lanes; ++c)
                d[c] = 0.0f;
            for (int t = t0; t < t1; ++t) {
                const float* s = in.line(index[t]);
                const double w = weight[t];
                for (int c = 0; c < lanes; ++c)
                    d[c] = float(double(d[c]) + w * double(s[c]));
            }
        } else if (taps.sum == TapSum::doubleFromZero) {
            for (int c = 0; c < lanes; ++c)
                wide[c] = 0.0;
            for (int t = t0; t < t1; ++t) {
                const float* s = in.line(index[t]);
                const double w = weight[t];
                for (int c = 0; c < lanes; ++c)
                    wide[c] += w * double(s[c]);
            }
            for (int c = 0; c < lanes; ++c)
                d[c] = float(wide[c]);
        } else if (t1 - t0 == 1) {
            std::memcpy(d, in.line(index[t0]), std::size_t(lanes) * sizeof(float));
        } else {
            const float* s0 = in.line(index[t0]);
            const float* s1 = in.line(index[t0 + 1]);
            const double w0 = weight[t0], w1 = weight[t0 + 1];
            for (int c = 0; c < lanes; ++c)
                d[c] = float(w0 * double(s0[c]) + w1 * double(s1[c]));
        }
    }
}

// The work buffers of one block of lanes.
struct Work {
    Scratch<float> line, causal, old;
    Scratch<double> wide;
    Work(int from, int lanes)
        : line(scratchArray<float>(std::size_t(from) * std::size_t(lanes))),
          causal(scratchArray<float>(std::size_t(from) * std::size_t(lanes))),
          old(scratchArray<float>(std::size_t(lanes))),
          wide(scratchArray<double>(std::size_t(lanes))) {}
};

// The axis plan down `lanes` columns of in into out, at one vector level.
__attribute__((always_inline)) inline void axisBody(const AxisPlan& plan, Lines in, OutLines out,
                                                    int lanes, Work& work) {
    Lines source = in;
    const OutLines line{work.line.get(), lanes};
    const bool filtered = !plan.poles.empty() || plan.smoothing > 0.0;
    for (std::size_t p = 0; p < plan.poles.size(); ++p) {
        recursiveBody(p == 0 ? in : Lines{line.base, lanes}, line, plan.from, lanes,
                      plan.poles[p], true, work.causal.get(), work.old.get());
    }
    if (plan.smoothing > 0.0)
        recursiveBody(plan.poles.empty() ? in : Lines{line.base, lanes}, line, plan.from, lanes,
                      std::exp(-1.0 / plan.smoothing), false, work.causal.get(), work.old.get());
    if (filtered)
        source = Lines{line.base, lanes};
    resampleBody(source, out, lanes, plan.taps, work.wide.get());
}

void axisSse2(const AxisPlan& plan, Lines in, OutLines out, int lanes, Work& work) {
    axisBody(plan, in, out, lanes, work);
}
__attribute__((target("avx2"))) void axisAvx2(const AxisPlan& plan, Lines in, OutLines out,
                                              int lanes, Work& work) {
    axisBody(plan, in, out, lanes, work);
}
__attribute__((target("avx512f,avx512bw"))) void axisAvx512(const AxisPlan& plan, Lines in,
                                                            OutLines out, int lanes, Work& work) {
    axisBody(plan, in, out, lanes, work);
}

void alongColumns(SimdLevel level, const AxisPlan& plan, Lines in, OutLines out, int lanes,
                  Work& work) {
    if (level == SimdLevel::avx512)
        axisAvx512(plan, in, out, lanes, work);
    else if (level == SimdLevel::avx2)
        axisAvx2(plan, in, out, lanes, work);
    else
        axisSse2(plan, in, out, lanes, work);
}

// Columns per block: the work lines of a block stay in the core's cache.
constexpr int kColumnBlock = 64;
// Rows transposed together for the pass along rows.
constexpr int kRowBlock = 16;

// rows x cols floats of in (row stride inStride) into out as cols x rows.
void transpose(const float* in, std::ptrdiff_t inStride, int rows, int cols, float* out,
               std::ptrdiff_t outStride) {
    constexpr int kTile = 16;
    for (int c0 = 0; c0 < cols; c0 += kTile)
        for (int r0 = 0; r0 < rows; r0 += kTile) {
            const int c1 = std::min(cols, c0 + kTile), r1 = std::min(rows, r0 + kTile);
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    out[std::ptrdiff_t(c) * outStride + r] = in[std::ptrdiff_t(r) * inStride + c];
        }
}

}  // namespace

void resizeSeparable(SimdLevel level, const AxisPlan& columns, const AxisPlan& rows,
                     const float* src, int width, int height, float* dest, int dest_width,
                     int dest_height) {
    vigra_precondition(columns.from == height && columns.to == dest_height &&
                           rows.from == width && rows.to == dest_width,
                       "resizeSeparable(): plans for other sizes");
    // Columns: height -> dest_height samples, into tmp (width x dest_height).
    Scratch<float> tmp = scratchArray<float>(std::size_t(width) * std::size_t(dest_height));
    {
        Work work(height, kColumnBlock);
        for (int x = 0; x < width; x += kColumnBlock) {
            const int lanes = std::min(kColumnBlock, width - x);
            alongColumns(level, columns, Lines{src + x, width}, OutLines{tmp.get() + x, width},
                         lanes, work);
        }
    }
    // Rows: blocks of rows of tmp transposed, resampled as columns, and
    // transposed back into dest.
    Work work(width, kRowBlock);
    Scratch<float> across = scratchArray<float>(std::size_t(width) * kRowBlock);
    Scratch<float> resampled = scratchArray<float>(std::size_t(dest_width) * kRowBlock);
    for (int y = 0; y < dest_height; y += kRowBlock) {
        const int lanes = std::min(kRowBlock, dest_height - y);
        transpose(tmp.get() + std::size_t(y) * std::size_t(width), width, lanes, width,
                  across.get(), lanes);
        alongColumns(level, rows, Lines{across.get(), lanes}, OutLines{resampled.get(), lanes},
                     lanes, work);
        transpose(resampled.get(), lanes, dest_width, lanes,
                  dest + std::size_t(y) * std::size_t(dest_width), dest_width);
    }
}

}  // namespace imgop
