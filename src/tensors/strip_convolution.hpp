// vigra::convolveImage with two 1-D kernels, delivered row by row through
// strips of rows, so no image-sized temporary is needed. Each strip runs
// VIGRA's own separableConvolveX and separableConvolveY over the source rows
// its output rows reach; only output rows whose whole column window lies in
// the strip are kept (or whose window is mirrored at the image's own top or
// bottom, which is the strip's too), and those sum the same products in the
// same order as the whole-image call. So every row is the whole-image result
// bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <vigra/separableconvolution.hxx>
#include <vigra/stdimage.hxx>

#include "frame/views.hpp"

namespace imgop {

// Kernels along x and along y of one convolveImage call.
using KernelPair = std::pair<const vigra::Kernel1D<double>*, const vigra::Kernel1D<double>*>;

// How convolvedRows cuts `height` rows into strips for these kernel pairs.
struct StripGeometry {
    int reachUp = 0, reachDown = 0, taps = 1, rows = 0, longest = 0;
    StripGeometry(const std::vector<KernelPair>& pairs, int height) {
        for (const KernelPair& p : pairs) {
            reachUp = std::max(reachUp, p.second->right());
            reachDown = std::max(reachDown, -p.second->left());
            taps = std::max(taps, p.second->right() - p.second->left() + 1);
        }
        // Output rows per strip: the rows filtered twice (the kernels' reach
        // above and below) stay a small share, the strips an eighth of the
        // image or less (64 to 256 rows, at least twice the kernel).
        rows = std::max(2 * taps, std::min(256, std::max(64, height / 8)));
        longest = std::min(height, rows + reachUp + reachDown);
    }
};

// The strips of rows convolvedRows filters in: two per kernel pair, made
// once so that several passes can share them (a subset of the pairs they
// were made for never needs longer strips).
struct StripBuffers {
    std::vector<vigra::BasicImage<float>> across, down;
    StripBuffers(int width, int longest, std::size_t pairs) {
        for (std::size_t k = 0; k < pairs; ++k) {
            across.emplace_back(width, longest, vigra::SkipInitialization);
            down.emplace_back(width, longest, vigra::SkipInitialization);
        }
    }
};

// Calls row(y, values) for y = 0, 1, ..., height - 1, with values[k] holding
// output row y of vigra::convolveImage(image, *pairs[k].first,
// *pairs[k].second) (width floats each, valid during the call), in the given
// strips. The image is read through source(first, last): rows first to
// last - 1 of it, width floats each, one after the other, valid until the
// next call. Every kernel along y must fit the height.
template <class Source, class Row>
void convolvedRowsIn(StripBuffers& strips, Source&& source, int width, int height,
                     const std::vector<KernelPair>& pairs, Row&& row) {
    const StripGeometry g(pairs, height);
    std::vector<const float*> values(pairs.size());
    for (int y0 = 0; y0 < height; y0 += g.rows) {
        const int y1 = std::min(height, y0 + g.rows);
        int first = std::max(0, y0 - g.reachUp);
        const int last = std::min(height, y1 + g.reachDown);
        // VIGRA needs a column at least as long as the kernel: a short last
        // strip takes more rows above, which changes none of its outputs.
        first = std::max(0, std::min(first, last - g.taps));
        const ConstIter ul(source(first, last), width);
        const vigra::Diff2D size(width, last - first);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            vigra::separableConvolveX(vigra::srcIterRange(ul, ul + size, ConstAccessor()),
                                      vigra::destImage(strips.across[k]),
                                      vigra::kernel1d(*pairs[k].first));
            vigra::separableConvolveY(vigra::srcIterRange(strips.across[k].upperLeft(),
                                                          strips.across[k].upperLeft() + size,
                                                          strips.across[k].accessor()),
                                      vigra::destImage(strips.down[k]),
                                      vigra::kernel1d(*pairs[k].second));
        }
        for (int y = y0; y < y1; ++y) {
            for (std::size_t k = 0; k < pairs.size(); ++k)
                values[k] = &strips.down[k](0, y - first);
            row(y, values.data());
        }
    }
}

// convolvedRowsIn over the image `src` (width x height floats, row-major),
// with strips of its own.
template <class Row>
void convolvedRows(const float* src, int width, int height, const std::vector<KernelPair>& pairs,
                   Row&& row) {
    StripBuffers strips(width, StripGeometry(pairs, height).longest, pairs.size());
    const std::size_t w = std::size_t(width);
    convolvedRowsIn(
        strips, [&](int first, int) { return src + std::size_t(first) * w; }, width, height, pairs,
        row);
}

}  // namespace imgop
