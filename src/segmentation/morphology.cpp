// Grayscale erosion and dilation with a disc, on 8-bit copies of the image.
//
// vigra::discErosion and vigra::discDilation keep a histogram of the disc
// per pixel; for these two ranks that is the minimum and the maximum over
// the disc's pixels inside the image. Here the disc is split into its row
// chords: each source row is filtered once per chord half-width (running
// minimum or maximum, built up by doubling), and every output row within
// the radius takes the minimum or maximum of the chord rows that reach it.
// Same disc, same quantisation, same result; cost about (number of chord
// widths + 2 * radius) byte operations per pixel, which vectorise.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <vigra/flatmorphology.hxx>
#include <vigra/stdimage.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"

namespace imgop {
namespace {

using ByteImage = vigra::BasicImage<unsigned char>;
using Byte = unsigned char;

// Float to byte: below 0 and NaN give 0, above 255 gives 255, everything
// else is rounded half up.
struct ToByte {
    unsigned char operator()(float value) const {
        const double v = value;
        if (!(v >= 0.0))
            return 0;
        if (v > 255.0)
            return 255;
        return static_cast<unsigned char>(v + 0.5);
    }
};

struct ToFloat {
    float operator()(unsigned char b) const { return float(b); }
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

struct Minimum {
    static constexpr Byte neutral = 255;
    static Byte of(Byte a, Byte b) { return a < b ? a : b; }
};

struct Maximum {
    static constexpr Byte neutral = 0;
    static Byte of(Byte a, Byte b) { return a > b ? a : b; }
};

// out[i] = op(a[i], b[i]) for i < n.
template <class Op>
void combineInto(Byte* out, const Byte* a, const Byte* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = Op::of(a[i], b[i]);
}

// The disc's rows that reach inside the image: offsets 0..rows-1, each with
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
};

// Filters `input` with the disc into `output` (both width x height bytes).
// Source row s, run through the chord of half-width c, reaches output rows
// s - j and s + j for every offset j whose chord has that half-width. The
// running extreme of half-width c is built from the one of half-width c0 by
// one pass, ext_c[x] = op(ext_c0[x - k], ext_c0[x + k]) with k = c - c0 <= c0
// (the two windows then join), after a first pass from 0 to 1.
template <class Op>
void discFilter(const Byte* input, Byte* output, int width, int height, const Chords& chords) {
    const std::size_t w = std::size_t(width);
    const int pad = chords.widest();
    const std::size_t length = w + 2 * std::size_t(pad);
    std::vector<Byte> current(length), next(length);
    std::memset(output, Op::neutral, w * std::size_t(height));
    // The chord row `run` of source row `source` into the output rows it reaches.
    auto spread = [&](const Byte* run, int source, const std::vector<int>& offsets) {
        auto into = [&](int target) {
            if (target >= 0 && target < height) {
                Byte* out = output + std::size_t(target) * w;
                combineInto<Op>(out, out, run, w);
            }
        };
        for (int j : offsets) {
            into(source - j);
            if (j > 0)
                into(source + j);
        }
    };
    for (int s = 0; s < height; ++s) {
        // The source row between `pad` neutral bytes on each side: pixels
        // outside the image do not count.
        std::fill(current.begin(), current.begin() + pad, Op::neutral);
        std::memcpy(current.data() + pad, input + std::size_t(s) * w, w);
        std::fill(current.begin() + std::ptrdiff_t(pad + w), current.end(), Op::neutral);
        int have = 0;  // current holds the running extreme of half-width `have`
        for (std::size_t k = 0; k < chords.widths.size(); ++k) {
            const int target = chords.widths[k];
            while (have < target) {
                // Position i is exact while its window lies inside the buffer.
                const int step = have == 0 ? 1 : std::min(have, target - have);
                const int reach = have + step;
                const std::size_t n = length - 2 * std::size_t(reach);
                Byte* out = next.data() + reach;
                if (have == 0) {
                    const Byte* c = current.data() + reach;
                    combineInto<Op>(out, c - 1, c, n);
                    combineInto<Op>(out, out, c + 1, n);
                } else {
                    const Byte* c = current.data() + reach;
                    combineInto<Op>(out, c - step, c + step, n);
                }
                current.swap(next);
                have = reach;
            }
            spread(current.data() + pad, s, chords.offsets[k]);
        }
    }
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

enum class Rank { minimum, maximum };

int discFiltered(const float* src, float* dest, int width, int height, int radius, Rank rank) {
    if (!hasPixels(width, height) || radius < 0)
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        const ByteImage input =
            gathered<unsigned char>(ConstBands<1>{src}, width, height, ToByte());
        ByteImage output(width, height, vigra::SkipInitialization);
        const int r = clampedRadius(radius, width, height);
        const Chords chords(r, width, height);
        if (rank == Rank::minimum) {
            discFilter<Minimum>(&*input.begin(), &*output.begin(), width, height, chords);
        } else if (maximumIsExact(width, height, chords)) {
            discFilter<Maximum>(&*input.begin(), &*output.begin(), width, height, chords);
        } else {
            vigra::discDilation(vigra::srcImageRange(input), vigra::destImage(output), r);
        }
        scatterBands(output, Bands<1>{dest}, ToFloat());
        return IMGOP_OK;
    });
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_discerosion_c(const float* src, float* dest, int width, int height,
                                             int radius) {
    return discFiltered(src, dest, width, height, radius, Rank::minimum);
}

extern "C" IMGOP_API int imgop_discdilation_c(const float* src, float* dest, int width, int height,
                                              int radius) {
    return discFiltered(src, dest, width, height, radius, Rank::maximum);
}
