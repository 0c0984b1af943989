// Region images: connected components, watershed basins, crack-edge images.
#include <iostream>  // vigra/watersheds.hxx uses std::cerr without including it

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vigra/labelimage.hxx>
#include <vigra/pixelneighborhood.hxx>
#include <vigra/watersheds.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "imgop.h"

namespace imgop {
namespace {

using LabelImage = vigra::BasicImage<unsigned int>;

// Runs `label` into an unsigned int image and copies the labels out as floats.
// VIGRA's union-find keeps its provisional labels (up to one per pixel) in the
// destination's pixel type; in a float buffer they stop being exact beyond
// 2^24 pixels and regions get merged or miscounted. The count stays exact.
template <class Labelling>
int labelledRegions(const float* src, float* dest, int width, int height, Labelling label) {
    LabelImage labels(width, height);
    const unsigned int count = label(srcRange(src, width, height), vigra::destImage(labels));
    scatterBands(labels, Bands<1>{dest}, [](unsigned int l) { return float(l); });
    return int(count);  // VIGRA's unsigned labels stop at 2^31 - 1
}

// Provisional labels of the one-scan labelling and their union-find forest.
// Labels are handed out in raster order and every parent is smaller than its
// child, so a tree's root is the label of its first pixel.
class Provisional {
public:
    std::uint32_t fresh() {
        const auto label = std::uint32_t(parent_.size());
        parent_.push_back(label);
        return label;
    }
    // Joins two trees under the smaller root (path halving on the way up).
    void merge(std::uint32_t a, std::uint32_t b) {
        a = root(a);
        b = root(b);
        if (a < b)
            parent_[b] = a;
        else
            parent_[a] = b;
    }
    // Final labels 1, 2, ... in the order of the roots; returns their count.
    std::uint32_t numberRoots() {
        std::uint32_t count = 0;
        for (std::size_t l = 0; l < parent_.size(); ++l)
            parent_[l] = parent_[l] == l ? ++count : parent_[parent_[l]];
        return count;
    }
    std::uint32_t final(std::uint32_t label) const { return parent_[label]; }

private:
    std::uint32_t root(std::uint32_t l) {
        while (parent_[l] != l) {
            parent_[l] = parent_[parent_[l]];
            l = parent_[l];
        }
        return l;
    }
    std::vector<std::uint32_t> parent_;
};

// The provisional label of pixel x of row `s` (labels `out`), given the row
// above (`up`, labels `above`). The upper neighbour touches the other three
// earlier ones, so when it matches nothing needs merging; the left and the
// upper-left neighbour do not touch the upper-right one.
inline std::uint32_t labelBelowFirstRow(const float* s, const float* up, const std::uint32_t* out,
                                        const std::uint32_t* above, int x, int width,
                                        Provisional& forest) {
    const float v = s[x];
    if (v == up[x])
        return above[x];
    const bool upRight = x + 1 < width && v == up[x + 1];
    if (x > 0 && v == s[x - 1]) {
        if (upRight)
            forest.merge(out[x - 1], above[x + 1]);
        return out[x - 1];
    }
    if (x > 0 && v == up[x - 1]) {
        if (upRight)
            forest.merge(above[x - 1], above[x + 1]);
        return above[x - 1];
    }
    return upRight ? above[x + 1] : forest.fresh();
}

// The 8-connected components of equal pixels (compared as floats: a NaN
// equals nothing), numbered 1, 2, ... in the raster order of each
// component's first pixel: VIGRA's labelImage with std::equal_to, in one
// scan. dest is written only after every allocation succeeded, and src is
// read only before, so the two may be one buffer.
unsigned int labelComponents(const float* src, float* dest, int width, int height) {
    const std::size_t w = std::size_t(width), count = w * std::size_t(height);
    const std::unique_ptr<std::uint32_t[]> labels(new std::uint32_t[count]);
    Provisional forest;
    labels[0] = forest.fresh();
    for (std::size_t x = 1; x < w; ++x)
        labels[x] = src[x] == src[x - 1] ? labels[x - 1] : forest.fresh();
    for (std::size_t y = 1; y < std::size_t(height); ++y) {
        const float* s = src + y * w;
        std::uint32_t* out = labels.get() + y * w;
        for (int x = 0; x < width; ++x)
            out[x] = labelBelowFirstRow(s, s - w, out, out - w, x, width, forest);
    }
    const std::uint32_t regions = forest.numberRoots();
    for (std::size_t i = 0; i < count; ++i)
        dest[i] = float(forest.final(labels[i]));
    return regions;
}

// 2 * width - 1, the crack-edge image's row step, must fit an int.
constexpr int kMaxCrackWidth = INT_MAX / 2 + 1;

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_labelimage_c(const float* src, float* dest, int width, int height) {
    if (!hasPixels(width, height))
        return IMGOP_REGIONS_FAILED;
    return guarded(IMGOP_REGIONS_FAILED,
                   [&] { return int(labelComponents(src, dest, width, height)); });
}

extern "C" IMGOP_API int imgop_watersheds_c(const float* src, float* dest, int width, int height) {
    // VIGRA's steepest-descent pass reads outside a one-pixel-wide or -high image.
    if (width < 2 || height < 2 || !hasPixels(width, height))
        return IMGOP_REGIONS_FAILED;
    return guarded(IMGOP_REGIONS_FAILED, [&] {
        return labelledRegions(src, dest, width, height, [](auto source, auto labels) {
            return vigra::watershedsUnionFind(source, labels,
                                              vigra::EightNeighborhood::NeighborCode());
        });
    });
}

extern "C" IMGOP_API int imgop_regionimagetocrackedgeimage_c(const float* src, float* dest,
                                                             int width, int height,
                                                             float edge_marker) {
    // VIGRA checks nothing and would write beyond empty buffers.
    if (!hasPixels(width, height) || width > kMaxCrackWidth ||
        !pixelCountFits(2LL * width - 1, 2LL * height - 1))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        vigra::regionImageToCrackEdgeImage(srcRange(src, width, height),
                                           destIter(dest, 2 * width - 1), edge_marker);
        return IMGOP_OK;
    });
}
