// VIGRA's Gaussian filters over host buffers: the references the identity
// tests hold the entry points and the passes against, by name.
#pragma once

#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include <vigra/convolution.hxx>
#include <vigra/stdimage.hxx>

#include "frame/views.hpp"

namespace filtering_test {

using Image = std::vector<float>;
using Outputs = std::vector<Image>;
using VigraFilter = std::function<void(const Image& src, Outputs& out, int w, int h, double scale)>;

// `call` takes only data() of the images it writes, out[0] to out[outputs - 1], and never resizes
// them, so the caller must size each to w * h floats first.
struct VigraGaussian {
    const char* name;
    int outputs;
    int order;  // of the longest kernel, for the fit limit
    VigraFilter call;
};

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid.
inline const std::vector<VigraGaussian>& vigraGaussians() {
    using imgop::destIter;
    using imgop::srcRange;
    static const std::vector<VigraGaussian> table = {
        {"smoothing", 1, 0,
         [](const Image& s, Outputs& o, int w, int h, double sc) {
             vigra::gaussianSmoothing(srcRange(s.data(), w, h), destIter(o[0].data(), w), sc);
         }},
        {"gradient", 2, 1,
         [](const Image& s, Outputs& o, int w, int h, double sc) {
             vigra::gaussianGradient(srcRange(s.data(), w, h), destIter(o[0].data(), w),
                                     destIter(o[1].data(), w), sc);
         }},
        {"gradient magnitude", 1, 1,
         [](const Image& s, Outputs& o, int w, int h, double sc) {
             vigra::gaussianGradientMagnitude(srcRange(s.data(), w, h), destIter(o[0].data(), w),
                                              sc);
         }},
        {"laplacian", 1, 2,
         [](const Image& s, Outputs& o, int w, int h, double sc) {
             vigra::laplacianOfGaussian(srcRange(s.data(), w, h), destIter(o[0].data(), w), sc);
         }},
        {"hessian", 3, 2,
         [](const Image& s, Outputs& o, int w, int h, double sc) {
             // The three outputs are, in VIGRA's order, the xx, xy and yy derivatives.
             vigra::hessianMatrixOfGaussian(srcRange(s.data(), w, h), destIter(o[0].data(), w),
                                            destIter(o[1].data(), w), destIter(o[2].data(), w), sc);
         }},
        {"sharpening 0.7", 1, 0,
         [](const Image& s, Outputs& o, int w, int h, double sc) {
             // Widening 0.7f gives about 0.69999999, not the double nearest 0.7. A float parameter
             // of 0.7f widens to this same value, so a bitwise comparison needs it spelled this
             // way.
             vigra::gaussianSharpening(srcRange(s.data(), w, h), destIter(o[0].data(), w),
                                       double(0.7f), sc);
         }},
        // Outer scale 1.5 times the inner.
        {"structure tensor", 3, 1,
         [](const Image& s, Outputs& o, int w, int h, double sc) {
             // The scale passed in is the inner one: with sc = 2 the gradients are taken at 2 and
             // their products smoothed at 3.
             vigra::structureTensor(srcRange(s.data(), w, h), destIter(o[0].data(), w),
                                    destIter(o[1].data(), w), destIter(o[2].data(), w), sc,
                                    1.5 * sc);
         }},
    };
    return table;
}

// Finds the row by its exact name, spaces included, as in "sharpening 0.7".
inline const VigraGaussian& vigraGaussian(const char* name) {
    for (const VigraGaussian& filter : vigraGaussians())
        if (std::strcmp(filter.name, name) == 0)
            return filter;
    // A misspelt name thus stops the test with that name as the message, instead of handing back a
    // null or a wrong row.
    throw std::invalid_argument(name);
}

}  // namespace filtering_test
