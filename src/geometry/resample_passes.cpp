#include "geometry/resample_passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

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

// Columns handled together in registers; a remainder goes one by one.
constexpr int kChunk = 8;

// Calls chunk(c0, integral_constant<int, kChunk>) for every whole chunk of
// lanes columns, then chunk(c, integral_constant<int, 1>) for the rest.
template <class Chunk>
__attribute__((always_inline)) inline void byChunks(int lanes, Chunk chunk) {
    int c = 0;
    for (; c + kChunk <= lanes; c += kChunk)
        chunk(c, std::integral_constant<int, kChunk>());
    for (; c < lanes; ++c)
        chunk(c, std::integral_constant<int, 1>());
}

// The vector helpers below pass GCC vectors by value; they are always
// inlined, so no call between differently compiled functions carries one.
#pragma GCC diagnostic ignored "-Wpsabi"

// N columns as one value: a float and a double for N = 1, GCC vectors of
// 16 floats and 16 doubles otherwise (split into the level's registers).
// Every operation on a vector is the scalar operation in each lane.
typedef float Floats8 __attribute__((vector_size(32), aligned(4)));
typedef double Doubles8 __attribute__((vector_size(64)));

template <int N>
struct Lanes;
template <>
struct Lanes<1> {
    using F = float;
    using D = double;
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }
    static D wide(F v) { return double(v); }
    static F narrow(D v) { return float(v); }
    static F zeros() { return 0.0f; }
};
template <>
struct Lanes<kChunk> {
    using F = Floats8;
    using D = Doubles8;
    static F load(const float* p) { return *reinterpret_cast<const F*>(p); }
    static void store(float* p, F v) { *reinterpret_cast<F*>(p) = v; }
    static D wide(F v) { return __builtin_convertvector(v, D); }
    static F narrow(D v) { return __builtin_convertvector(v, F); }
    static F zeros() { return F{}; }
};

// Calls step(c0, Lanes<kChunk>) for every whole chunk of lanes columns,
// then step(c, Lanes<1>) for the rest.
template <class Step>
__attribute__((always_inline)) inline void acrossLine(int lanes, Step step) {
    int c = 0;
    for (; c + kChunk <= lanes; c += kChunk)
        step(c, Lanes<kChunk>());
    for (; c < lanes; ++c)
        step(c, Lanes<1>());
}

// recursiveFilterLine (first order, factor b, border reflect or repeat) down
// `lanes` columns of n lines, every operation in VIGRA's types: TempType
// float, products and the division in double. Line by line across all
// columns, so the columns' memory is read in order. out may be in; kept
// holds n lines of `lanes` floats (the causal pass), old `lanes` floats.
__attribute__((always_inline)) inline void recursiveBody(Lines in, OutLines out, int n, int lanes,
                                                         double b, bool reflect, OutLines kept,
                                                         float* old) {
    if (b == 0.0) {
        for (int y = 0; y < n; ++y)
            if (in.line(y) != out.line(y))
                std::memmove(out.line(y), in.line(y), std::size_t(lanes) * sizeof(float));
        return;
    }
    const double norm = (1.0 - b) / (1.0 + b);
    const double start = 1.0 / (1.0 - b);
    const int first =
        reflect ? std::min(n - 1, (int)(std::log(0.00001) / std::log(std::fabs(b)))) : 0;
    auto scaled = [&](const float* s) __attribute__((always_inline)) {
        acrossLine(
            lanes, [&](int c, auto l) __attribute__((always_inline)) {
                using L = decltype(l);
                L::store(old + c, L::narrow(start * L::wide(L::load(s + c))));
            });
    };
    // old = float(s + b * old), kept in `keep` too when keep is not null.
    auto advance = [&](const float* s, float* keep) __attribute__((always_inline)) {
        acrossLine(
            lanes, [&](int c, auto l) __attribute__((always_inline)) {
                using L = decltype(l);
                const typename L::F v =
                    L::narrow(L::wide(L::load(s + c)) + b * L::wide(L::load(old + c)));
                L::store(old + c, v);
                if (keep)
                    L::store(keep + c, v);
            });
    };
    scaled(in.line(first));
    if (reflect)
        for (int y = first; y >= 1; --y)
            advance(in.line(y), nullptr);
    for (int y = 0; y < n; ++y)
        advance(in.line(y), kept.line(y));
    if (reflect)
        std::memcpy(old, kept.line(n - 2), std::size_t(lanes) * sizeof(float));
    else
        scaled(in.line(n - 1));
    for (int y = n - 1; y >= 0; --y) {
        const float* s = in.line(y);
        const float* keep = kept.line(y);
        float* d = out.line(y);
        acrossLine(
            lanes, [&](int c, auto l) __attribute__((always_inline)) {
                using L = decltype(l);
                const typename L::F f = L::narrow(b * L::wide(L::load(old + c)));
                const typename L::F k = L::load(keep + c);
                L::store(old + c, L::load(s + c) + f);
                L::store(d + c, L::narrow(norm * L::wide(k + f)));
            });
    }
}

// Output line i of taps for columns c0 .. c0 + N - 1 into d.
template <int N>
__attribute__((always_inline)) inline void resampleChunk(Lines in, float* d, int c0,
                                                         const LineTaps& taps, int i) {
    using L = Lanes<N>;
    const int* index = taps.index.data();
    const double* weight = taps.weight.data();
    const int t0 = taps.first[std::size_t(i)], t1 = taps.first[std::size_t(i) + 1];
    auto source = [&](int t) { return L::wide(L::load(in.line(index[t]) + c0)); };
    d += c0;
    if (taps.sum == TapSum::floatSteps) {
        typename L::F sum = L::zeros();
        for (int t = t0; t < t1; ++t)
            sum = L::narrow(L::wide(sum) + weight[t] * source(t));
        L::store(d, sum);
    } else if (taps.sum == TapSum::doubleFromZero) {
        typename L::D sum = L::wide(L::zeros());
        for (int t = t0; t < t1; ++t)
            sum += weight[t] * source(t);
        L::store(d, L::narrow(sum));
    } else if (t1 - t0 == 1) {
        L::store(d, L::load(in.line(index[t0]) + c0));
    } else {
        L::store(d, L::narrow(weight[t0] * source(t0) + weight[t0 + 1] * source(t0 + 1)));
    }
}

// Output lines i0 .. i1 - 1 of taps from the lines of in, `lanes` columns,
// output line i at out.line(i - i0).
__attribute__((always_inline)) inline void resampleBody(Lines in, OutLines out, int lanes,
                                                        const LineTaps& taps, int i0, int i1) {
    for (int i = i0; i < i1; ++i) {
        float* d = out.line(i - i0);
        byChunks(
            lanes, [&](int c0, auto width) __attribute__((always_inline)) {
                resampleChunk<decltype(width)::value>(in, d, c0, taps, i);
            });
    }
}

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

__attribute__((always_inline)) inline void pairRowBody(const PairRow& pairs, const float* s,
                                                       int from, float* d) {
    const int inner = int(pairs.left.size());
    const int* left = pairs.left.data();
    const double* w0 = pairs.w0.data();
    const double* w1 = pairs.w1.data();
    d[0] = s[0];
    for (int x = 0; x < inner; ++x)
        d[x + 1] = float(w0[x] * double(s[left[x]]) + w1[x] * double(s[left[x] + 1]));
    d[inner + 1] = s[from - 1];
}

// The work buffers of one block of lanes.
struct Work {
    Scratch<float> line, causal, old;
    Work(int from, int lanes)
        : line(scratchArray<float>(std::size_t(from) * std::size_t(lanes))),
          causal(scratchArray<float>(std::size_t(from) * std::size_t(lanes))),
          old(scratchArray<float>(std::size_t(lanes))) {}
};

bool filters(const AxisPlan& plan) { return !plan.poles.empty() || plan.smoothing > 0.0; }

// The plan's recursive filters down `lanes` columns of in into out (which
// may be in), VIGRA's order: prefilter poles, then the smoothing.
__attribute__((always_inline)) inline void filterBody(const AxisPlan& plan, Lines in, OutLines out,
                                                      int lanes, Work& work) {
    const Lines filtered{out.base, out.stride};
    for (std::size_t p = 0; p < plan.poles.size(); ++p)
        recursiveBody(p == 0 ? in : filtered, out, plan.from, lanes, plan.poles[p], true,
                      OutLines{work.causal.get(), lanes}, work.old.get());
    if (plan.smoothing > 0.0)
        recursiveBody(plan.poles.empty() ? in : filtered, out, plan.from, lanes,
                      std::exp(-1.0 / plan.smoothing), false, OutLines{work.causal.get(), lanes},
                      work.old.get());
}

// The whole plan down `lanes` columns of in: filters into the work line,
// then the resampling into out.
__attribute__((always_inline)) inline void axisBody(const AxisPlan& plan, Lines in, OutLines out,
                                                    int lanes, Work& work) {
    if (filters(plan)) {
        filterBody(plan, in, OutLines{work.line.get(), lanes}, lanes, work);
        in = Lines{work.line.get(), lanes};
    }
    resampleBody(in, out, lanes, plan.taps, 0, plan.to);
}

// The same loops compiled for each vector level: f is inlined into a
// function built for that level, and the compiler's vectorisation of its
// lane loops uses the level's registers. Each lane does the same scalar
// operations in the same order, so every level gives the same bits.
template <class F>
__attribute__((noinline, target("avx2"))) void atAvx2(const F& f) {
    f();
}
template <class F>
__attribute__((noinline, target("avx512f,avx512bw"))) void atAvx512(const F& f) {
    f();
}
template <class F>
__attribute__((noinline)) void atSse2(const F& f) {
    f();
}
template <class F>
void atLevel(SimdLevel level, const F& f) {
    if (level == SimdLevel::avx512)
        atAvx512(f);
    else if (level == SimdLevel::avx2)
        atAvx2(f);
    else
        atSse2(f);
}

// Columns per block: the work lines of a block stay in the core's cache.
constexpr int kColumnBlock = 128;
// Rows transposed together for the pass along rows.
constexpr int kRowBlock = 16;

// 4 x 4 and 8 x 8 tiles of floats, transposed in registers.
inline void transpose4(const float* in, std::ptrdiff_t is, float* out, std::ptrdiff_t os) {
    __m128 r0 = _mm_loadu_ps(in), r1 = _mm_loadu_ps(in + is), r2 = _mm_loadu_ps(in + 2 * is),
           r3 = _mm_loadu_ps(in + 3 * is);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(out, r0);
    _mm_storeu_ps(out + os, r1);
    _mm_storeu_ps(out + 2 * os, r2);
    _mm_storeu_ps(out + 3 * os, r3);
}

__attribute__((target("avx2"))) inline void transpose8(const float* in, std::ptrdiff_t is,
                                                       float* out, std::ptrdiff_t os) {
    __m256 r[8], t[8];
    for (int k = 0; k < 8; ++k)
        r[k] = _mm256_loadu_ps(in + k * is);
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
    }
    for (int k = 0; k < 8; k += 4) {
        r[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
        r[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
        r[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
        r[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
    for (int k = 0; k < 4; ++k) {
        _mm256_storeu_ps(out + k * os, _mm256_permute2f128_ps(r[k], r[k + 4], 0x20));
        _mm256_storeu_ps(out + (k + 4) * os, _mm256_permute2f128_ps(r[k], r[k + 4], 0x31));
    }
}

// rows x cols floats of in (row stride is) into out as cols x rows (row
// stride os): whole tiles in registers, the rest one by one.
template <int TILE, class Tile>
__attribute__((always_inline)) inline void transposeBody(const float* in, std::ptrdiff_t is,
                                                         int rows, int cols, float* out,
                                                         std::ptrdiff_t os, Tile tile) {
    const int rowTiles = rows - rows % TILE, colTiles = cols - cols % TILE;
    for (int r = 0; r < rowTiles; r += TILE)
        for (int c = 0; c < colTiles; c += TILE)
            tile(in + r * is + c, is, out + c * os + r, os);
    for (int r = 0; r < rows; ++r)
        for (int c = r < rowTiles ? colTiles : 0; c < cols; ++c)
            out[c * os + r] = in[r * is + c];
}

void transpose(SimdLevel level, const float* in, std::ptrdiff_t is, int rows, int cols, float* out,
               std::ptrdiff_t os) {
    if (level == SimdLevel::sse2)
        transposeBody<4>(in, is, rows, cols, out, os, transpose4);
    else
        atAvx2([&]() __attribute__((always_inline)) {
            transposeBody<8>(in, is, rows, cols, out, os, transpose8);
        });
}

}  // namespace

namespace {

// Pass along rows, for dest rows y0 .. y0 + lanes - 1 whose column samples
// are in `block` (lanes rows of width samples): transposed, resampled as
// columns, transposed back into dest.
// Linear interpolation without smoothing runs along each row as it is.
struct RowPass {
    SimdLevel level;
    const AxisPlan& plan;
    bool direct;
    PairRow pairs;
    Work work;
    Scratch<float> across, resampled;
    RowPass(SimdLevel l, const AxisPlan& p)
        : level(l),
          plan(p),
          direct(p.taps.sum == TapSum::doublePair && !filters(p)),
          pairs(direct ? p.taps : LineTaps()),
          work(direct ? 1 : p.from, kRowBlock),
          across(scratchArray<float>(direct ? 1 : std::size_t(p.from) * kRowBlock)),
          resampled(scratchArray<float>(direct ? 1 : std::size_t(p.to) * kRowBlock)) {}

    void run(const float* block, int lanes, float* dest) {
        const int width = plan.from, dest_width = plan.to;
        if (direct) {
            atLevel(
                level, [&]() __attribute__((always_inline)) {
                    for (int r = 0; r < lanes; ++r)
                        pairRowBody(pairs, block + std::size_t(r) * width, width,
                                    dest + std::size_t(r) * dest_width);
                });
            return;
        }
        transpose(level, block, width, lanes, width, across.get(), lanes);
        atLevel(
            level, [&]() __attribute__((always_inline)) {
                axisBody(plan, Lines{across.get(), lanes}, OutLines{resampled.get(), lanes}, lanes,
                         work);
            });
        transpose(level, resampled.get(), lanes, dest_width, lanes, dest, dest_width);
    }
};

// Columns fully resampled first into a temporary of width x dest_height
// (the order for reductions that filter: the temporary is the smaller).
void columnsThenRows(SimdLevel level, const AxisPlan& columns, const AxisPlan& rows,
                     const float* src, int width, float* dest) {
    const int dest_height = columns.to, dest_width = rows.to;
    Scratch<float> tmp = scratchArray<float>(std::size_t(width) * std::size_t(dest_height));
    {
        Work work(columns.from, kColumnBlock);
        for (int x = 0; x < width; x += kColumnBlock) {
            const int lanes = std::min(kColumnBlock, width - x);
            atLevel(
                level, [&]() __attribute__((always_inline)) {
                    axisBody(columns, Lines{src + x, width}, OutLines{tmp.get() + x, width}, lanes,
                             work);
                });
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
    const int height = columns.from, dest_height = columns.to, dest_width = rows.to;
    Scratch<float> filtered;
    const float* lines = src;
    if (filters(columns)) {
        filtered = scratchArray<float>(std::size_t(width) * std::size_t(height));
        Work work(height, kColumnBlock);
        for (int x = 0; x < width; x += kColumnBlock) {
            const int lanes = std::min(kColumnBlock, width - x);
            atLevel(
                level, [&]() __attribute__((always_inline)) {
                    filterBody(columns, Lines{src + x, width}, OutLines{filtered.get() + x, width},
                               lanes, work);
                });
        }
        lines = filtered.get();
    }
    RowPass pass(level, rows);
    Scratch<float> block = scratchArray<float>(std::size_t(width) * kRowBlock);
    for (int y = 0; y < dest_height; y += kRowBlock) {
        const int lanes = std::min(kRowBlock, dest_height - y);
        atLevel(
            level, [&]() __attribute__((always_inline)) {
                resampleBody(Lines{lines, width}, OutLines{block.get(), width}, width, columns.taps,
                             y, y + lanes);
            });
        pass.run(block.get(), lanes, dest + std::size_t(y) * dest_width);
    }
}

}  // namespace

void splinePrefilter(SimdLevel level, const std::vector<double>& poles, const float* src, int width,
                     int height, float* out) {
    vigra_precondition(width > 1 && height > 1, "splinePrefilter(): sides below 2");
    Work rows(width, kRowBlock);
    Scratch<float> across = scratchArray<float>(std::size_t(width) * kRowBlock);
    Work columns(height, kColumnBlock);
    for (std::size_t p = 0; p < poles.size(); ++p) {
        const float* in = p == 0 ? src : out;
        for (int y = 0; y < height; y += kRowBlock) {
            const int lanes = std::min(kRowBlock, height - y);
            transpose(level, in + std::size_t(y) * width, width, lanes, width, across.get(), lanes);
            atLevel(
                level, [&]() __attribute__((always_inline)) {
                    recursiveBody(Lines{across.get(), lanes}, OutLines{across.get(), lanes}, width,
                                  lanes, poles[p], true, OutLines{rows.causal.get(), lanes},
                                  rows.old.get());
                });
            transpose(level, across.get(), lanes, width, lanes, out + std::size_t(y) * width,
                      width);
        }
        for (int x = 0; x < width; x += kColumnBlock) {
            const int lanes = std::min(kColumnBlock, width - x);
            atLevel(
                level, [&]() __attribute__((always_inline)) {
                    recursiveBody(Lines{out + x, width}, OutLines{out + x, width}, height, lanes,
                                  poles[p], true, OutLines{columns.causal.get(), lanes},
                                  columns.old.get());
                });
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
