// Grayscale erosion and dilation with a disc, on 8-bit copies of the image,
// at a given vector level.
//
// vigra::discErosion and vigra::discDilation keep a histogram of the disc
// per pixel; for these two ranks that is the minimum and the maximum over
// the disc's pixels inside the image. Here the disc is split into its row
// chords: each source row is quantised and filtered once per chord
// half-width (running minimum or maximum, built up by doubling), and every
// output row within the radius takes the minimum or maximum of the chord
// rows that reach it. An output row is complete, and written, once the last
// source row it reaches is in, so only the rows within the radius are held.
// Same disc, same quantisation, same result; cost about (number of chord
// widths + 2 * radius) byte operations per pixel, which vectorise.
#include "segmentation/disc_filter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <vigra/flatmorphology.hxx>
#include <vigra/stdimage.hxx>

#include "frame/bands.hpp"
#include "frame/overlap.hpp"
#include "passes/row_ring.hpp"
#include "passes/streamed_rows.hpp"

namespace imgop {
namespace {

using Byte = unsigned char;
using ByteImage = vigra::BasicImage<Byte>;

// Float to byte: below 0 and NaN give 0, above 255 gives 255, everything
// else is rounded half up, exactly: no float rounding of value + 0.5, the
// fraction doubled and truncated gives the carry instead.
inline float clampedToBytes(float value) { return std::min(std::max(0.0f, value), 255.0f); }
inline Byte roundedHalfUp(float clamped) {
    const int whole = int(clamped);
    return Byte(whole + int((clamped - float(whole)) * 2.0f));
}
inline Byte toByte(float value) { return roundedHalfUp(clampedToBytes(value)); }

struct ToByte {
    Byte operator()(float value) const { return toByte(value); }
};

struct ToFloat {
    float operator()(Byte b) const { return float(b); }
};

// A disc of radius width + height already covers the whole image from every
// pixel; a larger one gives the same result but costs tables of its size.
int clampedRadius(int radius, int width, int height) {
    return int(std::min<long long>(radius, (long long)width + height));
}

// Half-widths of the disc's rows at vertical offsets 0..rows-1, computed as
// vigra::discRankOrderFilter computes them. They never grow with the offset.
std::vector<int> chordHalfWidths(int radius, int rows) {
    std::vector<int> half(static_cast<std::size_t>(rows));
    half[0] = radius;
    const double r2 = double(radius) * radius;
    for (int i = 1; i < rows; ++i) {
        const double r = double(i) - 0.5;
        half[std::size_t(i)] = int(std::sqrt(r2 - r * r) + 0.5);
    }
    return half;
}

// The disc's rows that reach inside the image: offsets 0..reach, each with
// its half-width clipped to width - 1 (a chord that long already spans the
// row from every pixel), grouped by half-width.
struct Chords {
    std::vector<int> half;                  // by vertical offset
    std::vector<int> widths;                // the distinct half-widths, ascending
    std::vector<std::vector<int>> offsets;  // the offsets of each of them
    Chords(int radius, int width, int height) {
        half = chordHalfWidths(radius, std::min(radius, height - 1) + 1);
        for (int& c : half)
            c = std::min(c, width - 1);
        widths = half;
        std::sort(widths.begin(), widths.end());
        widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
        offsets.resize(widths.size());
        for (std::size_t j = 0; j < half.size(); ++j) {
            const auto k = std::lower_bound(widths.begin(), widths.end(), half[j]) - widths.begin();
            offsets[std::size_t(k)].push_back(int(j));
        }
    }
    int widest() const { return widths.back(); }
    int reach() const { return int(half.size()) - 1; }  // the largest vertical offset
};

// The row loops of one vector level: the plain loops of
// segmentation/disc_rows.hpp, compiled once per level, which the compiler
// vectorises 16, 32 or 64 bytes wide (64-byte minimum and maximum need
// AVX-512BW, which the AVX-512 level includes).
using Combine = void (*)(Byte* out, const Byte* a, const Byte* b, std::size_t n);
struct RowLoops {
    Combine minimumInto, maximumInto;  // out[i] = op(a[i], b[i]) for i < n
    // One row through toByte; `clamped` holds n floats.
    void (*quantiseRow)(const float* row, float* clamped, Byte* out, std::size_t n);
    void (*widenRow)(const Byte* row, float* out, std::size_t n);
};

struct Minimum {
    static constexpr Byte neutral = 255;
    static Byte of(Byte a, Byte b) { return a < b ? a : b; }
    static Combine in(const RowLoops& loops) { return loops.minimumInto; }
};

struct Maximum {
    static constexpr Byte neutral = 0;
    static Byte of(Byte a, Byte b) { return a > b ? a : b; }
    static Combine in(const RowLoops& loops) { return loops.maximumInto; }
};

}  // namespace
}  // namespace imgop

#define IMGOP_LEVEL_BODY "segmentation/disc_rows.hpp"
#include "passes/each_level.hpp"

namespace imgop {
namespace {

const RowLoops& rowLoops(SimdLevel level) { return atLevel(level, IMGOP_PER_LEVEL(loops)); }

// The output rows within the disc's reach of the source row: row t in slot
// t mod size, neutral until a chord row reaches it.
class OutputRows {
public:
    OutputRows(int rows, std::size_t width, Byte neutral, const RowLoops& loops)
        : loops_(loops), width_(width), neutral_(neutral), bytes_(rows, width, neutral) {}
    Byte* row(int t) { return bytes_.row(t); }
    // Row t as floats into dest, then its slot made neutral for row t + size.
    void flush(int t, float* dest, bool streaming) {
        Byte* r = row(t);
        float* out = dest + std::size_t(t) * width_;
        if (streaming)
            streamedRow(r, width_, out);
        else
            loops_.widenRow(r, out, width_);
        std::memset(r, neutral_, width_);
    }

private:
    const RowLoops& loops_;
    std::size_t width_;
    Byte neutral_;
    RowRing<Byte> bytes_;
};

// Outputs of at least 8 MiB are streamed: the rows are widened from bytes
// as they are stored, with no copy, and at 2048 x 2048 this is about 25 %
// faster than writing them through the cache.
constexpr std::size_t kStreamingBytes = std::size_t(8) << 20;

// Filters src into dest (both width x height floats) through bytes. Source
// row s, run through the chord of half-width c, reaches output rows s - j
// and s + j for every offset j whose chord has that half-width. The running
// extreme of half-width c is built from the one of half-width c0 by one
// pass, ext_c[x] = op(ext_c0[x - k], ext_c0[x + k]) with k = c - c0 <= c0
// (the two windows then join), after a first pass from 0 to 1. Output row t
// is written once source row t + reach is in, so dest may be src itself.
template <class Op>
void discFilter(const float* src, float* dest, int width, int height, const Chords& chords,
                const RowLoops& loops) {
    const Combine into = Op::in(loops);
    const std::size_t w = std::size_t(width);
    const int pad = chords.widest(), reach = chords.reach();
    const std::size_t length = w + 2 * std::size_t(pad);
    std::vector<Byte> current(length), next(length);
    std::vector<float> clamped(w);
    OutputRows output(std::min(2 * reach + 1, height), w, Op::neutral, loops);
    const bool streaming = streamsOutput(w * std::size_t(height) * sizeof(float), kStreamingBytes);
    // The chord row `run` of source row `source` into the output rows it reaches.
    auto spread = [&](const Byte* run, int source, const std::vector<int>& offsets) {
        auto addTo = [&](int target) {
            if (target >= 0 && target < height) {
                Byte* out = output.row(target);
                into(out, out, run, w);
            }
        };
        for (int j : offsets) {
            addTo(source - j);
            if (j > 0)
                addTo(source + j);
        }
    };
    for (int s = 0; s < height; ++s) {
        // The source row between `pad` neutral bytes on each side: pixels
        // outside the image do not count.
        std::fill(current.begin(), current.begin() + pad, Op::neutral);
        loops.quantiseRow(src + std::size_t(s) * w, clamped.data(), current.data() + pad, w);
        std::fill(current.begin() + std::ptrdiff_t(pad + w), current.end(), Op::neutral);
        int have = 0;  // current holds the running extreme of half-width `have`
        for (std::size_t k = 0; k < chords.widths.size(); ++k) {
            const int target = chords.widths[k];
            while (have < target) {
                // Position i is exact while its window lies inside the buffer.
                const int step = have == 0 ? 1 : std::min(have, target - have);
                const int done = have + step;
                const std::size_t n = length - 2 * std::size_t(done);
                Byte* out = next.data() + done;
                const Byte* c = current.data() + done;
                if (have == 0) {
                    into(out, c - 1, c, n);
                    into(out, out, c + 1, n);
                } else {
                    into(out, c - step, c + step, n);
                }
                current.swap(next);
                have = done;
            }
            spread(current.data() + pad, s, chords.offsets[k]);
        }
        if (s - reach >= 0)
            output.flush(s - reach, dest, streaming);
    }
    for (int t = std::max(0, height - reach); t < height; ++t)
        output.flush(t, dest, streaming);
    if (streaming)
        streamedRowsDone();  // the streamed rows are visible before the call returns
}

// vigra::discDilation finds the maximum through the float quotient
// count / window size, which is exact (and below 1 unless every pixel is
// counted) while the window holds at most 2^24 pixels. Larger windows are
// left to VIGRA itself, which then may stop below the maximum.
bool maximumIsExact(int width, int height, const Chords& chords) {
    std::int64_t window = 0;
    for (std::size_t j = 0; j < chords.half.size(); ++j)
        window += (j == 0 ? 1 : 2) * (2 * std::int64_t(chords.half[j]) + 1);
    const std::int64_t limit = std::int64_t(1) << 24;
    return std::min(window, std::int64_t(width) * height) <= limit;
}

// VIGRA's own dilation on a byte copy of the whole image.
void vigraDilation(const float* src, float* dest, int width, int height, int radius) {
    const ByteImage input = gathered<Byte>(ConstBands<1>{src}, width, height, ToByte());
    ByteImage output(width, height, vigra::SkipInitialization);
    vigra::discDilation(vigra::srcImageRange(input), vigra::destImage(output), radius);
    scatterBands(output, Bands<1>{dest}, ToFloat());
}

}  // namespace

void discFiltered(const float* src, float* dest, int width, int height, int radius, DiscRank rank,
                  SimdLevel level) {
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // Rows are read just before the output rows they reach are written: a
    // source that overlaps dest otherwise than as the same buffer is read
    // from a copy.
    std::vector<float> copy;
    if (src != dest && overlaps(src, dest, count)) {
        copy.assign(src, src + count);
        src = copy.data();
    }
    const int r = clampedRadius(radius, width, height);
    const Chords chords(r, width, height);
    const RowLoops& loops = rowLoops(level);
    if (rank == DiscRank::minimum)
        discFilter<Minimum>(src, dest, width, height, chords, loops);
    else if (maximumIsExact(width, height, chords))
        discFilter<Maximum>(src, dest, width, height, chords, loops);
    else
        vigraDilation(src, dest, width, height, r);
}

}  // namespace imgop
