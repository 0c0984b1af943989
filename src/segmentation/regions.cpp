// Region images: connected components, watershed basins, crack-edge images.
#include <iostream>  // vigra/watersheds.hxx uses std::cerr without including it

#include <climits>
#include <cstddef>
#include <functional>

#include <vigra/labelimage.hxx>
#include <vigra/pixelneighborhood.hxx>
#include <vigra/watersheds.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "frame/views.hpp"
#include "segmentation/components.hpp"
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
