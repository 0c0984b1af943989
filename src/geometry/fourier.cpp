// Fourier transform: imgop_fouriertransform_c.
#include <cstddef>
#include <mutex>
#include <new>

#include <vigra/fftw3.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"

using namespace imgop;

namespace {

// FFTW's planner keeps global state and is not thread-safe, and VIGRA does
// not serialise it: every FFTW call this library makes (plan, execute,
// destroy, all inside vigra::fourierTransform) runs under this one lock.
std::mutex& fftwMutex() {
    static std::mutex mutex;
    return mutex;
}

float toFloat(double v) { return static_cast<float>(v); }

// VIGRA allocates FFTW's complex pixels with fftw_malloc, which returns NULL
// when memory runs out (and VIGRA then fills through it). This allocator
// throws bad_alloc instead, so exhausted memory reaches the barrier.
template <class T>
struct CheckedFftwAllocator {
    using value_type = T;
    using size_type = std::size_t;
    template <class U>
    struct rebind {
        using other = CheckedFftwAllocator<U>;
    };
    CheckedFftwAllocator() = default;
    template <class U>
    CheckedFftwAllocator(const CheckedFftwAllocator<U>&) {}
    // T is a pointer type too: BasicImage rebinds this allocator for its row table.
    // NOLINTBEGIN(bugprone-sizeof-expression)
    T* allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        void* memory = fftw_malloc(count * sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    // NOLINTEND(bugprone-sizeof-expression)
    void deallocate(T* memory, std::size_t) { fftw_free(memory); }
};

using Complex = vigra::FFTWComplex<double>;
using ComplexImage = vigra::BasicImage<Complex, CheckedFftwAllocator<Complex>>;

// src as complex numbers with imaginary part 0.
ComplexImage complexImage(const float* src, int width, int height) {
    ComplexImage image(width, height);
    gatherBands(ConstBands<1>{src}, image);
    return image;
}

}  // namespace

extern "C" IMGOP_API int imgop_fouriertransform_c(const float* src, float* real, float* imag,
                                                  int width, int height) {
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        // The input as complex numbers (imaginary part 0), then the spectrum
        // and its centred copy; all three exist before any output is written.
        const ComplexImage input = complexImage(src, width, height);
        ComplexImage spectrum(width, height);
        ComplexImage centred(width, height);
        {
            std::lock_guard<std::mutex> lock(fftwMutex());
            vigra::fourierTransform(input.upperLeft(), input.lowerRight(), input.accessor(),
                                    spectrum.upperLeft(), spectrum.accessor());
        }
        vigra::moveDCToCenter(vigra::srcImageRange(spectrum), vigra::destImage(centred));
        scatterBands(centred, Bands<2>{real, imag}, toFloat);
        return IMGOP_OK;
    });
}
