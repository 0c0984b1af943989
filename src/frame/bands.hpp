// Gathering host band buffers into a temporary multi-band VIGRA image and
// scattering it back out: band by band, in buffer order (element y*width + x).
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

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
// pixel by pixel in one pass,
// passing each sample through `convert` (unchanged by default).
template <class Pixel, class Alloc, std::size_t N, class Convert = detail::Unchanged>
void gatherBands(const ConstBands<N>& bands, vigra::BasicImage<Pixel, Alloc>& image,
                 Convert convert = Convert()) {
    const std::size_t count = std::size_t(image.width()) * std::size_t(image.height());
    if (count == 0)
        return;
    Pixel* pixels = &*image.begin();  // pixels are contiguous, row by row
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < N; ++k)
            detail::component(pixels[i], k) = convert(bands[k][i]);
}

// A new temporary of width x height holding the gathered bands. It is
// zero-filled first only when the bands leave components of a pixel unset.
// VIGRA refuses a negative size here (status 1 through the barrier).
template <class Pixel, std::size_t N, class Convert = detail::Unchanged>
vigra::BasicImage<Pixel> gathered(const ConstBands<N>& bands, int width, int height,
                                  Convert convert = Convert()) {
    using Component =
        std::remove_reference_t<decltype(detail::component(std::declval<Pixel&>(), 0))>;
    constexpr bool everyComponentSet = sizeof(Pixel) == N * sizeof(Component);
    vigra::BasicImage<Pixel> image =
        everyComponentSet ? vigra::BasicImage<Pixel>(width, height, vigra::SkipInitialization)
                          : vigra::BasicImage<Pixel>(width, height);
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
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < N; ++k)
            bands[k][i] = convert(detail::component(const_cast<Pixel&>(pixels[i]), k));
}

}  // namespace imgop

namespace imgop {

// A VIGRA accessor straight over host band buffers, for VIGRA functions that
// walk one pixel at a time: the iterator walks band 0 as a plain float
// image, and component k of the pixel at it is element (it - bands[0]) of
// bands[k]. No temporary image is needed. Sample is float for outputs and
// const float for inputs (setComponent is then never instantiated).
template <class Sample, std::size_t N>
class BandsAccessorOver {
public:
    using component_type = float;
    using value_type = vigra::TinyVector<float, int(N)>;
    explicit BandsAccessorOver(const std::array<Sample*, N>& bands) : bands_(bands) {}
    template <class Iterator>
    std::size_t size(const Iterator&) const {
        return N;
    }
    template <class Iterator>
    float getComponent(const Iterator& it, int k) const {
        return bands_[std::size_t(k)][index(it)];
    }
    // VIGRA's vector accessors convert through RequiresExplicitCast; so does this.
    template <class V, class Iterator>
    void setComponent(const V& value, const Iterator& it, int k) const {
        bands_[std::size_t(k)][index(it)] = vigra::detail::RequiresExplicitCast<float>::cast(value);
    }
    // The whole pixel, for VIGRA functions that read and write vectors.
    template <class Iterator>
    value_type operator()(const Iterator& it) const {
        value_type pixel;
        for (std::size_t k = 0; k < N; ++k)
            pixel[int(k)] = bands_[k][index(it)];
        return pixel;
    }
    template <class V, class Iterator>
    void set(const V& value, const Iterator& it) const {
        for (std::size_t k = 0; k < N; ++k)
            setComponent(value[int(k)], it, int(k));
    }

private:
    template <class Iterator>
    std::size_t index(const Iterator& it) const {
        return std::size_t(&*it - bands_[0]);
    }
    std::array<Sample*, N> bands_;
};

template <std::size_t N>
using ConstBandsAccessor = BandsAccessorOver<const float, N>;
template <std::size_t N>
using BandsAccessor = BandsAccessorOver<float, N>;

}  // namespace imgop
