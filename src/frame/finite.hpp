// The scan for NaN and infinite samples, over host buffers and VIGRA images
// of scalar or vector pixels alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace imgop {

template <class Pixel>
bool finitePixel(const Pixel& pixel) {
    if constexpr (std::is_arithmetic_v<Pixel>) {
        return std::isfinite(pixel);
    } else {
        return std::all_of(pixel.begin(), pixel.end(), [](auto c) { return std::isfinite(c); });
    }
}

// True when every sample of every pixel in [begin, end) is finite.
template <class Iterator>
bool allFinite(Iterator begin, Iterator end) {
    return std::all_of(begin, end, [](const auto& pixel) { return finitePixel(pixel); });
}

// True when a result [out_begin, out_end) holds inf or NaN although its input
// [in_begin, in_end) is finite: the computation overflowed float.
template <class In, class Out>
bool overflowedFrom(In in_begin, In in_end, Out out_begin, Out out_end) {
    return !allFinite(out_begin, out_end) && allFinite(in_begin, in_end);
}

}  // namespace imgop
