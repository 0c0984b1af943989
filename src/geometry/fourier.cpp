// Fourier transform: imgop_fouriertransform_c.
#include <mutex>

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

}  // namespace

extern "C" IMGOP_API int imgop_fouriertransform_c(const float* src, float* real, float* imag,
                                                  int width, int height) {
    if (!hasPixels(width, height))
        return IMGOP_FAILED;
    return guarded(IMGOP_FAILED, [&] {
        using Complex = vigra::FFTWComplex<double>;
        // The input as complex numbers (imaginary part 0), then the spectrum
        // and its centred copy; all three exist before any output is written.
        const vigra::FFTWComplexImage input = gathered<Complex>(ConstBands<1>{src}, width, height);
        vigra::FFTWComplexImage spectrum(width, height);
        vigra::FFTWComplexImage centred(width, height);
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
