// Fourier transform: imgop_fouriertransform_c.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

#include <fftw3.h>

#include "frame/barrier.hpp"
#include "frame/limits.hpp"
#include "imgop.h"

namespace imgop {
namespace {

// FFTW's planner keeps global state and is not thread-safe: plan creation and
// destruction run under this one lock. Executing a plan on the call's own
// array is thread-safe and runs outside.
std::mutex& fftwMutex() {
    static std::mutex mutex;
    return mutex;
}

struct FftwFree {
    void operator()(double* p) const { fftw_free(p); }
};
using FftwBuffer = std::unique_ptr<double[], FftwFree>;

// `count` doubles from fftw_malloc (aligned for FFTW's vector codelets);
// throws bad_alloc where fftw_malloc would return NULL.
FftwBuffer fftwDoubles(std::size_t count) {
    if (count > std::size_t(-1) / sizeof(double))
        throw std::bad_alloc();
    auto* memory = static_cast<double*>(fftw_malloc(count * sizeof(double)));
    if (memory == nullptr)
        throw std::bad_alloc();
    return FftwBuffer(memory);
}

// The in-place real-input layout: each row of width samples padded to
// 2 * (width / 2 + 1) doubles, which then hold the row's width / 2 + 1
// complex outputs (the non-negative frequencies u = 0 .. width / 2).
struct HalfSpectrum {
    int width, height, stride;  // stride in doubles
    FftwBuffer data;

    HalfSpectrum(int w, int h)
        : width(w),
          height(h),
          stride(2 * (w / 2 + 1)),
          data(fftwDoubles(std::size_t(stride) * std::size_t(h))) {}

    double* row(int y) const { return data.get() + std::size_t(y) * std::size_t(stride); }
};

void gather(const float* src, const HalfSpectrum& s) {
    for (int y = 0; y < s.height; ++y) {
        const float* in = src + std::size_t(y) * std::size_t(s.width);
        double* out = s.row(y);
        for (int x = 0; x < s.width; ++x)
            out[x] = double(in[x]);
    }
}

// The forward real-to-complex transform of s in place, with an FFTW_ESTIMATE
// plan (made without measuring, so on every call), only the planner locked.
bool transform(HalfSpectrum& s) {
    double* data = s.data.get();
    fftw_plan plan;
    {
        std::lock_guard<std::mutex> lock(fftwMutex());
        plan = fftw_plan_dft_r2c_2d(s.height, s.width, data, reinterpret_cast<fftw_complex*>(data),
                                    FFTW_ESTIMATE);
    }
    if (plan == nullptr)
        return false;
    fftw_execute(plan);
    std::lock_guard<std::mutex> lock(fftwMutex());
    fftw_destroy_plan(plan);
    return true;
}

// Row v of the full spectrum, centred, into one output row: F(u, v) for
// u <= width / 2 from the half spectrum, the rest as conj F(width - u, -v)
// from row `mirror` = (height - v) % height. Frequency u goes to column
// (u + width / 2) % width. The columns u = 0 and u = width / 2 (width even)
// are their own mirrors: rows past height / 2 there are taken as the
// conjugates of their mirror rows too, and the points that are their own
// conjugates get imaginary part 0, so the spectrum is exactly Hermitian.
void scatterRow(const HalfSpectrum& s, int v, float* real, float* imag) {
    const int w = s.width, h = s.height, half = w / 2, shift = w / 2;
    const int mirror = (h - v) % h;
    const double* here = s.row(v);
    const double* there = s.row(mirror);
    for (int u = 0; u <= half; ++u) {
        const int c = u + shift < w ? u + shift : u + shift - w;
        real[c] = float(here[2 * u]);
        imag[c] = float(here[2 * u + 1]);
    }
    for (int u = half + 1; u < w; ++u) {
        const int c = u + shift - w;
        real[c] = float(there[2 * (w - u)]);
        imag[c] = float(-there[2 * (w - u) + 1]);
    }
    for (int u : {0, half}) {
        if (u == half && w % 2 != 0)
            continue;
        const int c = u + shift < w ? u + shift : u + shift - w;
        if (mirror < v) {
            real[c] = float(there[2 * u]);
            imag[c] = float(-there[2 * u + 1]);
        } else if (mirror == v && imag[c] == imag[c]) {
            imag[c] = 0.0f;
        }
    }
}

// F(u, v) goes to row (v + height / 2) % height.
void scatterCentred(const HalfSpectrum& s, float* real, float* imag) {
    const std::size_t w = std::size_t(s.width);
    for (int v = 0; v < s.height; ++v) {
        const int r = (v + s.height / 2) % s.height;
        scatterRow(s, v, real + std::size_t(r) * w, imag + std::size_t(r) * w);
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
        // The whole half spectrum exists before any output is written (src
        // may be real or imag).
        HalfSpectrum spectrum(width, height);
        gather(src, spectrum);
        if (!transform(spectrum))
            return IMGOP_FAILED;
        scatterCentred(spectrum, real, imag);
        return IMGOP_OK;
    });
}
