// Gathering host band buffers into a temporary multi-band VIGRA image and
// scattering it back out: band by band, in buffer order (element y*width + x).
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include <vigra/basicimage.hxx>

namespace imgop {

namespace detail {
template <class Pixel>
auto& component(Pixel& pixel, std::size_t k) {
    if constexpr (std::is_arithmetic_v<Pixel>) {
        (void)k;
        return pixel;
    } else {
        return pixel[k];
    }
}

struct Unchanged {
    template <class T>
    T operator()(T v) const {
        return v;
    }
};
}  // namespace detail

template <std::size_t N>
using ConstBands = std::array<const float*, N>;
template <std::size_t N>
using Bands = std::array<float*, N>;

// Copies band k of every pixel from bands[k] into component k of `image`,
// passing each sample through `convert` (unchanged by default).
template <class Pixel, class Alloc, std::size_t N, class Convert = detail::Unchanged>
void gatherBands(const ConstBands<N>& bands, vigra::BasicImage<Pixel, Alloc>& image,
                 Convert convert = Convert()) {
    const std::size_t count = std::size_t(image.width()) * std::size_t(image.height());
    if (count == 0)
        return;
    Pixel* pixels = &*image.begin();  // pixels are contiguous, row by row
    for (std::size_t k = 0; k < N; ++k)
        for (std::size_t i = 0; i < count; ++i)
            detail::component(pixels[i], k) = convert(bands[k][i]);
}

// A new zero-filled temporary of width x height holding the gathered bands.
// VIGRA refuses a negative size here (status 1 through the barrier).
template <class Pixel, std::size_t N, class Convert = detail::Unchanged>
vigra::BasicImage<Pixel> gathered(const ConstBands<N>& bands, int width, int height,
                                  Convert convert = Convert()) {
    vigra::BasicImage<Pixel> image(width, height);
    gatherBands(bands, image, convert);
    return image;
}

// Copies component k of every pixel of `image` into bands[k], through `convert`.
template <class Pixel, class Alloc, std::size_t N, class Convert = detail::Unchanged>
void scatterBands(const vigra::BasicImage<Pixel, Alloc>& image, const Bands<N>& bands,
                  Convert convert = Convert()) {
    const std::size_t count = std::size_t(image.width()) * std::size_t(image.height());
    if (count == 0)
        return;
    const Pixel* pixels = &*image.begin();
    for (std::size_t k = 0; k < N; ++k)
        for (std::size_t i = 0; i < count; ++i)
            bands[k][i] = convert(detail::component(const_cast<Pixel&>(pixels[i]), k));
}

}  // namespace imgop
