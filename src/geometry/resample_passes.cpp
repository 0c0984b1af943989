#include "geometry/resample_passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <vigra/error.hxx>

#include "passes/scratch.hpp"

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
        const int low =
            expand ? std::max(kernels[0].right(), kernels[1].right()) : kernels[0].right();
        const int high =
            from - 1 +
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
        const vigra::Kernel1D<double>& kernel = kernels[i % std::ptrdiff_t(kernels.size())];
        const int centre = map(i);
        const int low = centre - kernel.right(), high = centre - kernel.left();
        if (low < 0 || high >= from)
            vigra_precondition(-low < from && wo2 - high >= 0,
                               "resamplingConvolveLine(): kernel or offset larger than image.");
        addKernel(taps, kernel, centre, [&](int m) {
            return m < 0 ? -m : m >= from ? wo2 - m : m;
        });
    }
    return taps;
}

AxisPlan linearPlan(int from, int to) {
    return AxisPlan{{}, reductionSmoothing(from, to), linearTaps(from, to), from, to};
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

// Linear interpolation along one row, VIGRA's operations for each output:
// copies at both ends, between them w0 * s[left] + w1 * s[left + 1] in
// double, rounded once.
struct PairRow {
    std::vector<int> left;
    std::vector<double> w0, w1;
    explicit PairRow(const LineTaps& taps) {
        for (int i = 1; i + 1 < taps.outputs(); ++i) {
            const int t = taps.first[std::size_t(i)];
            left.push_back(taps.index[std::size_t(t)]);
            w0.push_back(taps.weight[std::size_t(t)]);
            w1.push_back(taps.weight[std::size_t(t) + 1]);
        }
    }
};

// The work buffers of one block of lanes.
struct Work {
    Scratch<float> line, causal, old;
    Work(int from, int lanes)
        : line(scratchArray<float>(std::size_t(from) * std::size_t(lanes))),
          causal(scratchArray<float>(std::size_t(from) * std::size_t(lanes))),
          old(scratchArray<float>(std::size_t(lanes))) {}
};

bool filters(const AxisPlan& plan) { return !plan.poles.empty() || plan.smoothing > 0.0; }

// Columns per block: the work lines of a block stay in the core's cache.
constexpr int kColumnBlock = 128;
// Rows transposed together for the pass along rows.
constexpr int kRowBlock = 16;

// One level's loops (geometry/resample_columns.hpp).
struct ResampleLoops {
    void (*recursive)(Lines in, OutLines out, int n, int lanes, double b, bool reflect,
                      OutLines kept, float* old);
    void (*resample)(Lines in, OutLines out, int lanes, const LineTaps& taps, int i0, int i1);
    void (*pairRows)(const PairRow& pairs, const float* block, int rows, int from, float* dest,
                     int to);
    void (*filter)(const AxisPlan& plan, Lines in, OutLines out, int lanes, Work& work);
    void (*axis)(const AxisPlan& plan, Lines in, OutLines out, int lanes, Work& work);
    void (*transpose)(const float* in, std::ptrdiff_t is, int rows, int cols, float* out,
                      std::ptrdiff_t os);
};

}  // namespace
}  // namespace imgop

#define IMGOP_LEVEL_BODY "geometry/resample_columns.hpp"
#include "passes/each_level.hpp"

namespace imgop {
namespace {

const ResampleLoops& loopsAt(SimdLevel level) { return atLevel(level, IMGOP_PER_LEVEL(loops)); }

// Pass along rows, for dest rows y0 .. y0 + lanes - 1 whose column samples
// are in `block` (lanes rows of width samples): transposed, resampled as
// columns, transposed back into dest.
// Linear interpolation without smoothing runs along each row as it is.
struct RowPass {
    const ResampleLoops& loops;
    const AxisPlan& plan;
    bool direct;
    PairRow pairs;
    Work work;
    Scratch<float> across, resampled;
    RowPass(SimdLevel l, const AxisPlan& p)
        : loops(loopsAt(l)),
          plan(p),
          direct(p.taps.sum == TapSum::doublePair && !filters(p)),
          pairs(direct ? p.taps : LineTaps()),
          work(direct ? 1 : p.from, kRowBlock),
          across(scratchArray<float>(direct ? 1 : std::size_t(p.from) * kRowBlock)),
          resampled(scratchArray<float>(direct ? 1 : std::size_t(p.to) * kRowBlock)) {}

    void run(const float* block, int lanes, float* dest) {
        const int width = plan.from, dest_width = plan.to;
        if (direct) {
            loops.pairRows(pairs, block, lanes, width, dest, dest_width);
            return;
        }
        loops.transpose(block, width, lanes, width, across.get(), lanes);
        loops.axis(plan, Lines{across.get(), lanes}, OutLines{resampled.get(), lanes}, lanes, work);
        loops.transpose(resampled.get(), lanes, dest_width, lanes, dest, dest_width);
    }
};

// Columns fully resampled first into a temporary of width x dest_height
// (the order for reductions that filter: the temporary is the smaller).
void columnsThenRows(SimdLevel level, const AxisPlan& columns, const AxisPlan& rows,
                     const float* src, int width, float* dest) {
    const ResampleLoops& loops = loopsAt(level);
    const int dest_height = columns.to, dest_width = rows.to;
    Scratch<float> tmp = scratchArray<float>(std::size_t(width) * std::size_t(dest_height));
    {
        Work work(columns.from, kColumnBlock);
        for (int x = 0; x < width; x += kColumnBlock) {
            const int lanes = std::min(kColumnBlock, width - x);
            loops.axis(columns, Lines{src + x, width}, OutLines{tmp.get() + x, width}, lanes, work);
        }
    }
    RowPass pass(level, rows);
    for (int y = 0; y < dest_height; y += kRowBlock)
        pass.run(tmp.get() + std::size_t(y) * std::size_t(width),
                 std::min(kRowBlock, dest_height - y), dest + std::size_t(y) * dest_width);
}

// Columns filtered first (when the plan filters at all), then for each block
// of dest rows the column resampling straight into a block buffer and the
// pass along rows: no temporary larger than the source.
void filterThenBlocks(SimdLevel level, const AxisPlan& columns, const AxisPlan& rows,
                      const float* src, int width, float* dest) {
    const ResampleLoops& loops = loopsAt(level);
    const int height = columns.from, dest_height = columns.to, dest_width = rows.to;
    Scratch<float> filtered;
    const float* lines = src;
    if (filters(columns)) {
        filtered = scratchArray<float>(std::size_t(width) * std::size_t(height));
        Work work(height, kColumnBlock);
        for (int x = 0; x < width; x += kColumnBlock) {
            const int lanes = std::min(kColumnBlock, width - x);
            loops.filter(columns, Lines{src + x, width}, OutLines{filtered.get() + x, width}, lanes,
                         work);
        }
        lines = filtered.get();
    }
    RowPass pass(level, rows);
    Scratch<float> block = scratchArray<float>(std::size_t(width) * kRowBlock);
    for (int y = 0; y < dest_height; y += kRowBlock) {
        const int lanes = std::min(kRowBlock, dest_height - y);
        loops.resample(Lines{lines, width}, OutLines{block.get(), width}, width, columns.taps, y,
                       y + lanes);
        pass.run(block.get(), lanes, dest + std::size_t(y) * dest_width);
    }
}

}  // namespace

void splinePrefilter(SimdLevel level, const std::vector<double>& poles, const float* src, int width,
                     int height, float* out) {
    vigra_precondition(width > 1 && height > 1, "splinePrefilter(): sides below 2");
    const ResampleLoops& loops = loopsAt(level);
    Work rows(width, kRowBlock);
    Scratch<float> across = scratchArray<float>(std::size_t(width) * kRowBlock);
    Work columns(height, kColumnBlock);
    for (std::size_t p = 0; p < poles.size(); ++p) {
        const float* in = p == 0 ? src : out;
        for (int y = 0; y < height; y += kRowBlock) {
            const int lanes = std::min(kRowBlock, height - y);
            loops.transpose(in + std::size_t(y) * width, width, lanes, width, across.get(), lanes);
            loops.recursive(Lines{across.get(), lanes}, OutLines{across.get(), lanes}, width, lanes,
                            poles[p], true, OutLines{rows.causal.get(), lanes}, rows.old.get());
            loops.transpose(across.get(), lanes, width, lanes, out + std::size_t(y) * width, width);
        }
        for (int x = 0; x < width; x += kColumnBlock) {
            const int lanes = std::min(kColumnBlock, width - x);
            loops.recursive(Lines{out + x, width}, OutLines{out + x, width}, height, lanes,
                            poles[p], true, OutLines{columns.causal.get(), lanes},
                            columns.old.get());
        }
    }
}

void resizeSeparable(SimdLevel level, const AxisPlan& columns, const AxisPlan& rows,
                     const float* src, int width, int height, float* dest, int dest_width,
                     int dest_height) {
    vigra_precondition(columns.from == height && columns.to == dest_height && rows.from == width &&
                           rows.to == dest_width,
                       "resizeSeparable(): plans for other sizes");
    if (filters(columns) && dest_height < height)
        columnsThenRows(level, columns, rows, src, width, dest);
    else
        filterThenBlocks(level, columns, rows, src, width, dest);
}

}  // namespace imgop