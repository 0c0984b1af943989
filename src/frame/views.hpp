// In-place VIGRA views over host buffers: row step == width, no copy.
// Callers check width >= 1 and height >= 1 first: VIGRA derives row counts by
// dividing by the row step, so a zero width must never reach these.
#pragma once

#include <utility>

#include <vigra/basicimageview.hxx>
#include <vigra/imageiterator.hxx>
#include <vigra/utilities.hxx>

namespace imgop {

using ConstIter = vigra::ConstImageIterator<float>;
using Iter = vigra::ImageIterator<float>;
using ConstAccessor = vigra::StandardConstValueAccessor<float>;
using Accessor = vigra::StandardValueAccessor<float>;

// Source range (upper-left, lower-right, accessor) over a read-only buffer.
inline vigra::triple<ConstIter, ConstIter, ConstAccessor> srcRange(const float* data, int width,
                                                                   int height) {
    ConstIter ul(data, width);
    return vigra::triple<ConstIter, ConstIter, ConstAccessor>(ul, ul + vigra::Diff2D(width, height),
                                                              ConstAccessor());
}

// Destination upper-left and accessor over an output buffer.
inline std::pair<Iter, Accessor> destIter(float* data, int width) {
    return std::pair<Iter, Accessor>(Iter(data, width), Accessor());
}

// Destination range, for VIGRA functions that take the output's extent too.
inline vigra::triple<Iter, Iter, Accessor> destRange(float* data, int width, int height) {
    Iter ul(data, width);
    return vigra::triple<Iter, Iter, Accessor>(ul, ul + vigra::Diff2D(width, height), Accessor());
}

// Image view over a read-only buffer (for SplineImageView and friends).
inline vigra::BasicImageView<float> constImageView(const float* data, int width, int height) {
    return vigra::BasicImageView<float>(const_cast<float*>(data), width, height);
}

}  // namespace imgop
