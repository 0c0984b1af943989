// Fourier transform: imgop_fouriertransform_c.
#include <cstddef>
#include <mutex>
#include <new>

#include <vigra/fftw3.hxx>

#include "frame/bands.hpp"
#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// FFTW's planner keeps global state and is not thread-safe, and VIGRA does
// not serialise it: plan creation and destruction run under this one lock.
// Executing a plan on the call's own arrays is thread-safe and runs outside.
std::mutex& fftwMutex() {
    static std::mutex mutex;
    return mutex;
}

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

// vigra::fourierTransform's own steps (a forward FFTW_ESTIMATE plan on the
// two contiguous images, executed once), with only the planner locked.
bool transformed(const ComplexImage& input, ComplexImage& spectrum, int width, int height) {
    auto* in = reinterpret_cast<fftw_complex*>(const_cast<Complex*>(&*input.upperLeft()));
    auto* out = reinterpret_cast<fftw_complex*>(&*spectrum.upperLeft());
    fftw_plan plan;
    {
        std::lock_guard<std::mutex> lock(fftwMutex());
        plan = fftw_plan_dft_2d(height, width, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    if (plan == nullptr)
        return false;
    fftw_execute(plan);
    std::lock_guard<std::mutex> lock(fftwMutex());
    fftw_destroy_plan(plan);
    return true;
}

// vigra::moveDCToCenter straight into the float outputs: spectrum (x, y)
// goes to column (x + width/2) % width, row (y + height/2) % height.
void scatterCentred(const ComplexImage& spectrum, float* real, float* imag, int w, int h) {
    const int w1 = w / 2, w2 = (w + 1) / 2, h2 = (h + 1) / 2;
    for (int r = 0; r < h; ++r) {
        const Complex* row = &spectrum(0, (r + h2) % h);
        const std::size_t base = std::size_t(r) * std::size_t(w);
        for (int c = 0; c < w; ++c) {
            const Complex& z = row[c < w1 ? c + w2 : c - w1];
            real[base + std::size_t(c)] = float(z.re());
            imag[base + std::size_t(c)] = float(z.im());
        }
    }
}

}  // namespace
}  // namespace imgop

using namespace imgop;

extern "C" IMGOP_API int imgop_fouriertransform_c(const float* src, float* real, float* imag,
                                                  int width, int height) {
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        // The input as complex numbers (imaginary part 0) and the spectrum
        // both exist before any output is written.
        const ComplexImage input = complexImage(src, width, height);
        ComplexImage spectrum(width, height);
        if (!transformed(input, spectrum, width, height))
            return IMGOP_FAILED;
        scatterCentred(spectrum, real, imag, width, height);
        return IMGOP_OK;
    });
}
