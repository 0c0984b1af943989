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

// Calls row(y, values) for y = 0, 1, ..., height - 1, with values[k] holding
// output row y of vigra::convolveImage(src, *pairs[k].first, *pairs[k].second)
// (width floats each, valid during the call). `src` is width x height
// floats, row-major. Every kernel along y must fit the height.
template <class Row>
void convolvedRows(const float* src, int width, int height, const std::vector<KernelPair>& pairs,
                   Row&& row) {
    int reachUp = 0, reachDown = 0, taps = 1;
    for (const KernelPair& p : pairs) {
        reachUp = std::max(reachUp, p.second->right());
        reachDown = std::max(reachDown, -p.second->left());
        taps = std::max(taps, p.second->right() - p.second->left() + 1);
    }
    // Output rows per strip: the rows filtered twice (the kernels' reach
    // above and below) stay a small share, the strips an eighth of the image
    // or less (64 to 256 rows, at least twice the kernel).
    const int rows = std::max(2 * taps, std::min(256, std::max(64, height / 8)));
    const int longest = std::min(height, rows + reachUp + reachDown);
    std::vector<vigra::BasicImage<float>> across, down;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        across.emplace_back(width, longest, vigra::SkipInitialization);
        down.emplace_back(width, longest, vigra::SkipInitialization);
    }
    std::vector<const float*> values(pairs.size());
    for (int y0 = 0; y0 < height; y0 += rows) {
        const int y1 = std::min(height, y0 + rows);
        int first = std::max(0, y0 - reachUp);
        const int last = std::min(height, y1 + reachDown);
        // VIGRA needs a column at least as long as the kernel: a short last
        // strip takes more rows above, which changes none of its outputs.
        first = std::max(0, std::min(first, last - taps));
        const ConstIter ul(src + std::size_t(first) * std::size_t(width), width);
        const vigra::Diff2D size(width, last - first);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            vigra::separableConvolveX(vigra::srcIterRange(ul, ul + size, ConstAccessor()),
                                      vigra::destImage(across[k]),
                                      vigra::kernel1d(*pairs[k].first));
            vigra::separableConvolveY(
                vigra::srcIterRange(across[k].upperLeft(), across[k].upperLeft() + size,
                                    across[k].accessor()),
                vigra::destImage(down[k]), vigra::kernel1d(*pairs[k].second));
        }
        for (int y = y0; y < y1; ++y) {
            for (std::size_t k = 0; k < pairs.size(); ++k)
                values[k] = &down[k](0, y - first);
            row(y, values.data());
        }
    }
}

}  // namespace imgop
