// Side by side: every entry point against the plain VIGRA call it wraps, on
// the same buffers, interleaved in one process (several rounds, medians);
// extra heap per call as a multiple of the image size; host-thread scaling.
//   cmake --preset bench && cmake --build --preset bench -j4
//   build/bench/bench/imgop_compare              # times, memory and threads
//   build/bench/bench/imgop_compare times 512 2048 --rounds 5
//   build/bench/bench/imgop_compare memory 1024
//   build/bench/bench/imgop_compare threads 512
//   build/bench/bench/imgop_compare times 2048 --only gaussian
//   build/bench/bench/imgop_compare levels 2048 4096   # each vector level forced
// Figures only: nothing here asserts a time.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/basicgeometry.hxx>
#include <vigra/boundarytensor.hxx>
#include <vigra/convolution.hxx>
#include <vigra/distancetransform.hxx>
#include <vigra/edgedetection.hxx>
#include <vigra/fftw3.hxx>
#include <vigra/flatmorphology.hxx>
#include <vigra/gradient_energy_tensor.hxx>
#include <vigra/labelimage.hxx>
#include <vigra/nonlineardiffusion.hxx>
#include <vigra/orientedtensorfilters.hxx>
#include <vigra/resizeimage.hxx>
#include <vigra/affinegeometry.hxx>
#include <vigra/splineimageview.hxx>
#include <vigra/tensorutilities.hxx>
#include <vigra/multi_array.hxx>
#include <vigra/watersheds.hxx>

#include "passes/gaussian_passes.hpp"
#include "passes/simd_level.hpp"
#include "segmentation/disc_filter.hpp"
#include "tensors/tensor_eigen.hpp"
#include "imgop.h"

// ---- heap accounting: every malloc of the process goes through these ----
extern "C" {
// glibc's own allocator entry points. The replacements below must forward to these names, because
// a call to malloc from inside malloc would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
// Signed on purpose: a block allocated before counting starts but freed while it runs takes
// heapNow below zero. Only differences from a base read just before a call mean anything. Both are
// plain atomics with constant initial values, so they are usable by allocations that happen before
// main().
std::atomic<long long> heapNow{0}, heapPeak{0};
std::atomic<bool> counting{false};  // only while the memory table runs

// Adds (sign 1) or removes (sign -1) a block by the size the allocator really set aside, not the
// size asked for, so that a block leaves the total with the same number it entered with. The block
// must still be live here, since its size is read from the block itself. Null and the uncounted
// phases cost one test and change nothing.
void account(void* p, long long sign) {
    if (!p || !counting.load(std::memory_order_relaxed))
        return;
    // The atomic += yields the total just after this block, so each thread compares a value that
    // really occurred.
    const long long now = heapNow += sign * (long long)malloc_usable_size(p);
    long long peak = heapPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak with the value another thread stored; the loop ends once the
    // stored peak is at least as high as this thread's total. The weak form may also fail for no
    // reason, which only costs another turn.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now))
        ;
}
}  // namespace

extern "C" {
// C++ containers and images are counted too, as the standard library's operator new gets its
// memory from malloc.
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    account(p, 1);
    return p;
}
void* calloc(size_t n, size_t m) {
    void* p = __libc_calloc(n, m);
    account(p, 1);
    return p;
}
void free(void* p) {
    // Has to come before the release, as the size can be read only while the block is live.
    account(p, -1);
    __libc_free(p);
}
void* realloc(void* p, size_t n) {
    // The old size is taken out before the call, because p may no longer be valid after it. A
    // block that grows from 100 to 300 usable bytes so changes the total by -100 and then +300.
    account(p, -1);
    void* q = __libc_realloc(p, n);
    account(q ? q : p, 1);
    return q;
}
void* memalign(size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    account(p, 1);
    return p;
}
// Goes through memalign above, which does the accounting; a second account() here would count the
// block twice.
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
// Reports failure through the return value and leaves *out untouched in that case. The counting
// happens inside memalign.
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = memalign(a, n);
    if (!p)
        return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

using Clock = std::chrono::steady_clock;
using FloatImage = vigra::BasicImage<float>;
using TensorImage = vigra::BasicImage<vigra::TinyVector<float, 3>>;

// The buffers one case works on; every thread has its own set.
struct Images {
    int w, h;
    // src holds uniform random values, binary is a sparse 0/1 mask and levels a dense 0/1 label
    // image, both derived from src. xx, xy and yy are the three bands of the structure tensor of
    // src, kept as separate planes.
    std::vector<float> src, binary, levels, xx, xy, yy;
    // The entry points write from out[0] upwards and the plain calls use the slots after those, as
    // with the Hessian: 0 to 2 against 3 to 5. Six slots are therefore enough for three bands on
    // each side, and neither overwrites the other's result.
    std::vector<float> out[6];
    // Both sides of a resize or crack edge case write here in turn, so it holds the result of
    // whichever ran last.
    std::vector<float> big;  // resize target, up to 2w x 2h
    // VIGRA's own pixel types for the plain calls, prepared untimed.
    TensorImage tensor, tensorOut;
    vigra::BasicImage<vigra::TinyVector<float, 2>> edge;
    vigra::BasicImage<unsigned char> bytes, bytesOut;
    // Only src, out[] and the bytes unless `every` (the levels table at
    // 8192 x 8192 needs no more than those).
    explicit Images(int side, bool every = true)
        : w(side),
          h(side),
          tensor(every ? side : 0, every ? side : 0),
          tensorOut(every ? side : 0, every ? side : 0),
          edge(every ? side : 0, every ? side : 0),
          bytes(side, side),
          bytesOut(side, side) {
        // The cast makes the product 64-bit on the usual 64-bit targets; an int product would
        // overflow from a side of 46341 on.
        const std::size_t n = std::size_t(w) * h;
        // The fixed seed gives two image sets of the same size identical pixels, so runs and
        // threads work on the same data.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(0.0f, 255.0f);
        src.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            src[i] = dist(rng);
            // Adding 0.5 before the cast rounds to the nearest byte: 100.7 becomes 101.2 and is
            // stored as 101. The top of the range, 255 + 0.5, still truncates to 255.
            bytes.begin()[i] = (unsigned char)(src[i] + 0.5f);
        }
        // The vectors not filled here stay empty, and withTensors() relies on that: an empty xx
        // tells it that the tensors are still to be made.
        if (!every) {
            for (auto& o : out)
                o.assign(n, 0.0f);
            return;
        }
        binary.resize(n);
        levels.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // About one pixel in 255 exceeds 254, so the set pixels are scattered thinly and the
            // distances between them are not trivial.
            binary[i] = src[i] > 254.0f ? 1.0f : 0.0f;
            // Splits at 128: 127.9 / 32 is 3.99, truncated to 3, giving 0; 128 / 32 is 4, giving
            // 1. About half the pixels fall in each class, which makes many small regions to
            // label.
            levels[i] = float(int(src[i] / 32.0f) > 3);
        }
        xx.resize(n);
        xy.resize(n);
        yy.resize(n);
        // Needs src filled and the three bands already sized. The input for the tensor cases comes
        // from the library's own entry point, and both sides then read the same values.
        imgop_structuretensor_c(src.data(), xx.data(), xy.data(), yy.data(), w, h, 1.0f, 3.0f);
        for (auto& o : out)
            o.assign(n, 0.0f);
        // 4n floats are exactly 2w x 2h, the largest target in use; the crack edge image of (2w -
        // 1) x (2h - 1) fits as well.
        big.assign(4 * n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            // The same three bands again, interleaved per pixel, because VIGRA's tensor functions
            // read one image of three-vectors while the entry points take three planes.
            tensor.begin()[i] = vigra::TinyVector<float, 3>(xx[i], xy[i], yy[i]);
        }
    }
    std::size_t pixels() const { return std::size_t(w) * h; }
    // k must be 0 to 5. The pointer stays good as long as out[k] is not resized, and no case
    // resizes it.
    float* o(int k) { return out[k].data(); }
};

// VIGRA iterators straight over the buffers.
vigra::ConstImageIterator<float> cul(const std::vector<float>& v, int w) {
    // The second argument is the row length in pixels: one step down in y moves w floats ahead in
    // the buffer.
    return vigra::ConstImageIterator<float>(v.data(), w);
}
vigra::ImageIterator<float> ul(float* p, int w) { return vigra::ImageIterator<float>(p, w); }
// Builds the (upper left, lower right, accessor) triple that VIGRA takes as a source range. The
// lower right corner lies one past the last pixel on both axes. Nothing is copied, so v must
// outlive the call that uses the range.
auto srcR(const std::vector<float>& v, int w, int h) {
    auto u = cul(v, w);
    return vigra::triple<vigra::ConstImageIterator<float>, vigra::ConstImageIterator<float>,
                         vigra::StandardConstValueAccessor<float>>(
        u, u + vigra::Diff2D(w, h), vigra::StandardConstValueAccessor<float>());
}
// A destination carries no size: VIGRA takes the extent from the source range, so the buffer
// behind p must be large enough and w must be its true row length.
auto dst(float* p, int w) {
    return std::make_pair(ul(p, w), vigra::StandardValueAccessor<float>());
}

// lib and plain do the same job on the same Images. A name that starts with '(' marks a yardstick
// that is no entry point; cases() and threadScaling() test for that character. The name is also
// the key by which levels() finds the plain call, so a change here has to be made in levelCases()
// too.
struct Case {
    const char* name;
    bool perPixel;  // also timed at the largest size (Gaussian family, structure tensor)
    std::function<void(Images&)> lib, plain;
};

// kernel5x5 and kernel9 are zero until allCases() fills them. The lambdas read these globals when
// they run, not when they are created, so allCases() must have run before a convolution case from
// either list does.
double kernel5x5[25], kernel9[9], derivative3[3] = {0.5, 0.0, -0.5}, smooth3[3] = {0.25, 0.5, 0.25};
// Stored column by column, as the VIGRA view in the affine case has its first index running
// fastest. The last three values are the shift: x' = 0.9x - 0.1y + 5 and y' = 0.1x + 0.9y + 3.
double affine[9] = {0.9, 0.1, 0, -0.1, 0.9, 0, 5, 3, 1};

std::string onlyCases;  // --only TEXT: the cases whose name contains TEXT
std::string onlyLevel;  // --level NAME: the levels table times that level only

std::vector<Case> allCases();

// The filter is a plain substring test: --only gaussian picks "laplacianofgaussian s=2" as well,
// but not "gradientmagnitude s=2", whose name lacks the word. Yardsticks in brackets drop out as
// soon as a filter is given, even if the text matches them.
std::vector<Case> cases() {
    std::vector<Case> chosen;
    for (Case& c : allCases())
        if (c.name[0] != '(' || onlyCases.empty())
            if (std::string(c.name).find(onlyCases) != std::string::npos)
                chosen.push_back(c);
    return chosen;
}

std::vector<Case> allCases() {
    // A box mean: 25 taps of 1/25 sum to 1, so the brightness is kept. Refilling on each call
    // writes the same values again.
    for (double& k : kernel5x5)
        k = 1.0 / 25;
    // A triangle with its peak in the middle: i = 4 gives 5/25, i = 0 and i = 8 give 1/25. The
    // weights 1+2+3+4+5+4+3+2+1 make 25, so the taps sum to 1.
    for (int i = 0; i < 9; ++i)
        kernel9[i] = (5.0 - std::abs(i - 4)) / 25.0;
    std::vector<Case> c;
    c.push_back(
        {"convolveimage 5x5", false,
         [](Images& m) { imgop_convolveimage_c(m.src.data(), m.o(0), kernel5x5, m.w, m.h, 5, 5); },
         [](Images& m) {
             // VIGRA wants the kernel iterator on the centre tap: index 12 is row 2, column 2 of
             // the 5 x 5 array. The corners (-2, -2) and (2, 2) further down are relative to that
             // point.
             vigra::ImageIterator<double> k(kernel5x5 + 12, 5);
             vigra::ImageIterator<float> s(m.src.data(), m.w);
             vigra::convolveImage(s, s + vigra::Diff2D(m.w, m.h),
                                  vigra::StandardValueAccessor<float>(), ul(m.o(1), m.w),
                                  vigra::StandardValueAccessor<float>(), k,
                                  vigra::StandardValueAccessor<double>(), vigra::Diff2D(-2, -2),
                                  vigra::Diff2D(2, 2), vigra::BORDER_TREATMENT_REFLECT);
         }});
    c.push_back(
        {"separableconvolve 9+9", false,
         [](Images& m) {
             imgop_separableconvolveimage_c(m.src.data(), m.o(0), kernel9, kernel9, m.w, m.h, 9, 9);
         },
         [](Images& m) {
             // The plain version needs a place for the result of the x pass. It is allocated
             // inside the call, so it counts in both the time and the memory table, where it shows
             // up as about one image size.
             FloatImage tmp(m.w, m.h);
             vigra::ImageIterator<float> s(m.src.data(), m.w);
             const vigra::StandardAccessor<double> taps;
             // kernel9 + 4 is the centre tap and -4 to 4 its reach, nine taps in all.
             vigra::separableConvolveX(s, s + vigra::Diff2D(m.w, m.h),
                                       vigra::StandardValueAccessor<float>(), tmp.upperLeft(),
                                       tmp.accessor(), kernel9 + 4, taps, -4, 4,
                                       vigra::BORDER_TREATMENT_REFLECT);
             // Reads what the x pass wrote to tmp, so the two passes cannot change places.
             vigra::separableConvolveY(tmp.upperLeft(), tmp.lowerRight(), tmp.accessor(),
                                       ul(m.o(1), m.w), vigra::StandardValueAccessor<float>(),
                                       kernel9 + 4, taps, -4, 4, vigra::BORDER_TREATMENT_REFLECT);
         }});
    c.push_back({"gaussiansmoothing s=1", true,
                 [](Images& m) { imgop_gaussiansmoothing_c(m.src.data(), m.o(0), m.w, m.h, 1); },
                 [](Images& m) {
                     vigra::gaussianSmoothing(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 1.0);
                 }});
    c.push_back({"gaussiansmoothing s=2", true,
                 [](Images& m) { imgop_gaussiansmoothing_c(m.src.data(), m.o(0), m.w, m.h, 2); },
                 [](Images& m) {
                     vigra::gaussianSmoothing(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 2.0);
                 }});
    c.push_back({"gaussiansmoothing s=4", true,
                 [](Images& m) { imgop_gaussiansmoothing_c(m.src.data(), m.o(0), m.w, m.h, 4); },
                 [](Images& m) {
                     vigra::gaussianSmoothing(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 4.0);
                 }});
    c.push_back(
        {"gaussiangradient s=2", true,
         [](Images& m) { imgop_gaussiangradient_c(m.src.data(), m.o(0), m.o(1), m.w, m.h, 2); },
         [](Images& m) {
             vigra::gaussianGradient(srcR(m.src, m.w, m.h), dst(m.o(2), m.w), dst(m.o(3), m.w),
                                     2.0);
         }});
    c.push_back(
        {"gradientmagnitude s=2", true,
         [](Images& m) { imgop_gaussiangradientmagnitude_c(m.src.data(), m.o(0), m.w, m.h, 2); },
         [](Images& m) {
             vigra::gaussianGradientMagnitude(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 2.0);
         }});
    c.push_back({"laplacianofgaussian s=2", true,
                 [](Images& m) { imgop_laplacianofgaussian_c(m.src.data(), m.o(0), m.w, m.h, 2); },
                 [](Images& m) {
                     vigra::laplacianOfGaussian(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 2.0);
                 }});
    c.push_back({"hessianofgaussian s=2", true,
                 [](Images& m) {
                     // Both sides give three separate planes here, unlike the boundary tensor
                     // cases below, where VIGRA writes one image of three-vectors.
                     imgop_hessianmatrixofgaussian_c(m.src.data(), m.o(0), m.o(1), m.o(2), m.w, m.h,
                                                     2);
                 },
                 [](Images& m) {
                     vigra::hessianMatrixOfGaussian(srcR(m.src, m.w, m.h), dst(m.o(3), m.w),
                                                    dst(m.o(4), m.w), dst(m.o(5), m.w), 2.0);
                 }});
    c.push_back(
        {"simplesharpening 0.5", false,
         [](Images& m) { imgop_simplesharpening_c(m.src.data(), m.o(0), m.w, m.h, 0.5f); },
         [](Images& m) { vigra::simpleSharpening(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 0.5); }});
    c.push_back(
        {"gaussiansharpening 0.5 s=2", true,
         [](Images& m) { imgop_gaussiansharpening_c(m.src.data(), m.o(0), m.w, m.h, 0.5f, 2.0f); },
         [](Images& m) {
             vigra::gaussianSharpening(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 0.5, 2.0);
         }});
    c.push_back(
        {"nonlineardiffusion 10 s=6", false,
         [](Images& m) { imgop_nonlineardiffusion_c(m.src.data(), m.o(0), m.w, m.h, 10.0f, 6.0f); },
         [](Images& m) {
             vigra::nonlinearDiffusion(srcR(m.src, m.w, m.h), dst(m.o(1), m.w),
                                       vigra::DiffusivityFunctor<float>(10.0f), 6.0);
         }});
    c.push_back({"structuretensor 1,3", true,
                 [](Images& m) {
                     imgop_structuretensor_c(m.src.data(), m.o(0), m.o(1), m.o(2), m.w, m.h, 1, 3);
                 },
                 [](Images& m) {
                     vigra::structureTensor(srcR(m.src, m.w, m.h), dst(m.o(3), m.w),
                                            dst(m.o(4), m.w), dst(m.o(5), m.w), 1.0, 3.0);
                 }});
    c.push_back({"boundarytensor s=2", false,
                 [](Images& m) {
                     imgop_boundarytensor_c(m.src.data(), m.o(0), m.o(1), m.o(2), m.w, m.h, 2);
                 },
                 [](Images& m) {
                     vigra::boundaryTensor(srcR(m.src, m.w, m.h), vigra::destImage(m.tensorOut),
                                           2.0);
                 }});
    c.push_back({"boundarytensor1 s=2", false,
                 [](Images& m) {
                     imgop_boundarytensor1_c(m.src.data(), m.o(0), m.o(1), m.o(2), m.w, m.h, 2);
                 },
                 [](Images& m) {
                     vigra::boundaryTensor1(srcR(m.src, m.w, m.h), vigra::destImage(m.tensorOut),
                                            2.0);
                 }});
    c.push_back({"gradientenergytensor 3,3", false,
                 [](Images& m) {
                     imgop_gradientenergytensor_c(m.src.data(), derivative3, smooth3, m.o(0),
                                                  m.o(1), m.o(2), m.w, m.h, 3, 3);
                 },
                 [](Images& m) {
                     vigra::Kernel1D<double> d, s;
                     // The comma list fills positions -1, 0 and 1 from left to right. The values
                     // repeat derivative3 and smooth3, so a change to those arrays has to be made
                     // here as well or the two sides filter with different taps.
                     d.initExplicitly(-1, 1) = 0.5, 0.0, -0.5;
                     s.initExplicitly(-1, 1) = 0.25, 0.5, 0.25;
                     vigra::gradientEnergyTensor(srcR(m.src, m.w, m.h),
                                                 vigra::destImage(m.tensorOut), d, s);
                 }});
    c.push_back({"tensoreigenrepresentation", false,
                 [](Images& m) {
                     imgop_tensoreigenrepresentation_c(m.xx.data(), m.xy.data(), m.yy.data(),
                                                       m.o(0), m.o(1), m.o(2), m.w, m.h);
                 },
                 [](Images& m) {
                     vigra::tensorEigenRepresentation(vigra::srcImageRange(m.tensor),
                                                      vigra::destImage(m.tensorOut));
                 }});
    c.push_back(
        {"tensortrace", false,
         [](Images& m) {
             imgop_tensortrace_c(m.xx.data(), m.xy.data(), m.yy.data(), m.o(0), m.w, m.h);
         },
         [](Images& m) { vigra::tensorTrace(vigra::srcImageRange(m.tensor), dst(m.o(1), m.w)); }});
    c.push_back({"tensortoedgecorner", false,
                 [](Images& m) {
                     imgop_tensortoedgecorner_c(m.xx.data(), m.xy.data(), m.yy.data(), m.o(0),
                                                m.o(1), m.o(2), m.w, m.h);
                 },
                 [](Images& m) {
                     // VIGRA puts the edge part into an image of two-vectors and the corner part
                     // into a scalar image; the entry point returns the same three bands as
                     // planes.
                     vigra::tensorToEdgeCorner(vigra::srcImageRange(m.tensor),
                                               vigra::destImage(m.edge), dst(m.o(3), m.w));
                 }});
    c.push_back({"hourglassfilter 1,0.4", false,
                 [](Images& m) {
                     imgop_hourglassfilter_c(m.xx.data(), m.xy.data(), m.yy.data(), m.o(0), m.o(1),
                                             m.o(2), m.w, m.h, 1.0f, 0.4f);
                 },
                 [](Images& m) {
                     vigra::hourGlassFilter(vigra::srcImageRange(m.tensor),
                                            vigra::destImage(m.tensorOut), 1.0, 0.4);
                 }});
    // The array is local, but its elements point to string literals, which live as long as the
    // program, so the Case may keep the pointer.
    const char* resizeNames[] = {"resize nearest x2", "resize linear x2", "resize cubic x2"};
    for (int method = 0; method < 3; ++method) {
        // Maps the loop index to the interpolation code, which is the spline order except that 0
        // means nearest: 0, 1 and 2 become 0, 1 and 3.
        const int code = method == 2 ? 3 : method;
        // code is captured by value, because the lambdas run long after the loop variable is gone.
        c.push_back(
            {resizeNames[method], false,
             [code](Images& m) {
                 imgop_resizeimage_c(m.src.data(), m.big.data(), m.w, m.h, 2 * m.w, 2 * m.h, code);
             },
             [code](Images& m) {
                 auto in = srcR(m.src, m.w, m.h);
                 auto o = ul(m.big.data(), 2 * m.w);
                 // A resize target needs its lower right corner as well, since the scale follows
                 // from the two extents; dst() would not carry it.
                 auto out = vigra::triple<vigra::ImageIterator<float>, vigra::ImageIterator<float>,
                                          vigra::StandardValueAccessor<float>>(
                     o, o + vigra::Diff2D(2 * m.w, 2 * m.h), vigra::StandardValueAccessor<float>());
                 if (code == 0)
                     vigra::resizeImageNoInterpolation(in, out);
                 else if (code == 1)
                     vigra::resizeImageLinearInterpolation(in, out);
                 else
                     vigra::resizeImageSplineInterpolation(in, out, vigra::BSpline<3, float>());
             }});
    }
    c.push_back({"resize linear x0.5", false,
                 [](Images& m) {
                     imgop_resizeimage_c(m.src.data(), m.o(0), m.w, m.h, m.w / 2, m.h / 2, 1);
                 },
                 [](Images& m) {
                     // The row length is the halved width, so the small image lies packed at the
                     // start of the buffer. An odd side rounds down on both sides of the
                     // comparison: 513 gives 256.
                     auto o = ul(m.o(1), m.w / 2);
                     vigra::resizeImageLinearInterpolation(
                         srcR(m.src, m.w, m.h),
                         vigra::triple<vigra::ImageIterator<float>, vigra::ImageIterator<float>,
                                       vigra::StandardValueAccessor<float>>(
                             o, o + vigra::Diff2D(m.w / 2, m.h / 2),
                             vigra::StandardValueAccessor<float>()));
                 }});
    c.push_back({"rotateimage 30deg linear", false,
                 [](Images& m) { imgop_rotateimage_c(m.src.data(), m.o(0), m.w, m.h, 30.0f, 1); },
                 [](Images& m) {
                     vigra::BasicImageView<float> v(m.src.data(), m.w, m.h);
                     // The spline view is built inside the call, so its set-up belongs to the
                     // plain time, as a user calling VIGRA once per image would pay it.
                     vigra::SplineImageView<1, float> s(vigra::srcImageRange(v));
                     // The centre of rotation is the middle between the first and last pixel: for
                     // a width of 512 it is 255.5, not 256.
                     vigra::rotateImage(
                         s, dst(m.o(1), m.w), 30.0,
                         vigra::TinyVector<double, 2>((m.w - 1) * 0.5, (m.h - 1) * 0.5));
                 }});
    c.push_back({"rotateimage 30deg cubic", false,
                 [](Images& m) { imgop_rotateimage_c(m.src.data(), m.o(0), m.w, m.h, 30.0f, 3); },
                 [](Images& m) {
                     vigra::BasicImageView<float> v(m.src.data(), m.w, m.h);
                     vigra::SplineImageView<3, float> s(vigra::srcImageRange(v));
                     vigra::rotateImage(
                         s, dst(m.o(1), m.w), 30.0,
                         vigra::TinyVector<double, 2>((m.w - 1) * 0.5, (m.h - 1) * 0.5));
                 }});
    c.push_back(
        {"affinewarpimage cubic", false,
         [](Images& m) { imgop_affinewarpimage_c(m.src.data(), m.o(0), affine, m.w, m.h, 3); },
         [](Images& m) {
             vigra::BasicImageView<float> v(m.src.data(), m.w, m.h);
             vigra::SplineImageView<3, float> s(vigra::srcImageRange(v));
             // A view over the global array without a copy; its first index runs fastest, which
             // fixes the column order of affine.
             vigra::MultiArrayView<2, double, vigra::UnstridedArrayTag> a(vigra::Shape2(3, 3),
                                                                          affine);
             auto o = ul(m.o(1), m.w);
             vigra::affineWarpImage(
                 s,
                 vigra::triple<vigra::ImageIterator<float>, vigra::ImageIterator<float>,
                               vigra::StandardValueAccessor<float>>(
                     o, o + vigra::Diff2D(m.w, m.h), vigra::StandardValueAccessor<float>()),
                 a);
         }});
    c.push_back({"reflectimage both", false,
                 [](Images& m) { imgop_reflectimage_c(m.src.data(), m.o(0), m.w, m.h, 3); },
                 [](Images& m) {
                     vigra::reflectImage(srcR(m.src, m.w, m.h), dst(m.o(1), m.w),
                                         vigra::horizontal | vigra::vertical);
                 }});
    // A yardstick: both sides do the same copy, so its ratio should lie near 1 and any distance
    // from it shows the noise of the measurement. Its time is a rough floor for anything that
    // reads and writes a whole image.
    c.push_back({"(memcpy of the image)", false,
                 [](Images& m) { std::memcpy(m.o(0), m.src.data(), m.pixels() * 4); },
                 [](Images& m) { std::memcpy(m.o(1), m.src.data(), m.pixels() * 4); }});
    c.push_back(
        {"fouriertransform", false,
         [](Images& m) { imgop_fouriertransform_c(m.src.data(), m.o(0), m.o(1), m.w, m.h); },
         [](Images& m) {
             // The complex result has two doubles per pixel, 16 bytes against 4 for a float, so
             // this image alone adds about 4 image sizes to the plain column of the memory table.
             vigra::FFTWComplexImage out(m.w, m.h);
             vigra::fourierTransform(srcR(m.src, m.w, m.h), vigra::destImage(out));
         }});
    c.push_back({"labelimage", false,
                 [](Images& m) { imgop_labelimage_c(m.levels.data(), m.o(0), m.w, m.h); },
                 [](Images& m) {
                     // VIGRA labels into integers, so the plain call needs an image of its own: 4
                     // bytes per pixel, one image size in the memory table. The true below asks
                     // for eight neighbours.
                     vigra::BasicImage<unsigned int> l(m.w, m.h);
                     vigra::labelImage(srcR(m.levels, m.w, m.h), vigra::destImage(l), true,
                                       std::equal_to<float>());
                 }});
    c.push_back({"watersheds", false,
                 [](Images& m) { imgop_watersheds_c(m.src.data(), m.o(0), m.w, m.h); },
                 [](Images& m) {
                     vigra::BasicImage<unsigned int> l(m.w, m.h);
                     vigra::watershedsUnionFind(srcR(m.src, m.w, m.h), vigra::destImage(l),
                                                vigra::EightNeighborhood::NeighborCode());
                 }});
    c.push_back({"regiontocrackedge", false,
                 [](Images& m) {
                     imgop_regionimagetocrackedgeimage_c(m.levels.data(), m.big.data(), m.w, m.h,
                                                         2.0f);
                 },
                 [](Images& m) {
                     // One cell for each pixel and one for each crack between two pixels make 2w -
                     // 1 per row: 1023 for a width of 512. A row length of 2w would shear the
                     // result.
                     vigra::regionImageToCrackEdgeImage(srcR(m.levels, m.w, m.h),
                                                        dst(m.big.data(), 2 * m.w - 1), 2.0f);
                 }});
    c.push_back(
        {"distancetransform L2", false,
         [](Images& m) { imgop_distancetransform_c(m.binary.data(), m.o(0), m.w, m.h, 0.0f, 2); },
         [](Images& m) {
             vigra::distanceTransform(srcR(m.binary, m.w, m.h), dst(m.o(1), m.w), 0.0f, 2);
         }});
    c.push_back({"discerosion r=4", false,
                 [](Images& m) { imgop_discerosion_c(m.src.data(), m.o(0), m.w, m.h, 4); },
                 [](Images& m) {
                     // The plain disc filters run on the rounded byte copy of src while the entry
                     // points take floats, so this case and the next compare the same operation on
                     // different pixel types.
                     vigra::discErosion(vigra::srcImageRange(m.bytes), vigra::destImage(m.bytesOut),
                                        4);
                 }});
    c.push_back({"discdilation r=4", false,
                 [](Images& m) { imgop_discdilation_c(m.src.data(), m.o(0), m.w, m.h, 4); },
                 [](Images& m) {
                     vigra::discDilation(vigra::srcImageRange(m.bytes),
                                         vigra::destImage(m.bytesOut), 4);
                 }});
    c.push_back({"cannyedgeimage 1.5,10", false,
                 [](Images& m) {
                     imgop_cannyedgeimage_c(m.src.data(), m.o(0), m.w, m.h, 1.5f, 10.0f, 1.0f);
                 },
                 [](Images& m) {
                     vigra::cannyEdgeImage(srcR(m.src, m.w, m.h), dst(m.o(1), m.w), 1.5, 10.0,
                                           1.0f);
                 }});
    c.push_back({"differenceofexponential 1,10", false,
                 [](Images& m) {
                     imgop_differenceofexponentialedgeimage_c(m.src.data(), m.o(0), m.w, m.h, 1.0f,
                                                              10.0f, 1.0f);
                 },
                 [](Images& m) {
                     vigra::differenceOfExponentialEdgeImage(srcR(m.src, m.w, m.h),
                                                             dst(m.o(1), m.w), 1.0, 10.0, 1.0f);
                 }});
    return c;
}

// Wall time of a single call by a clock that never runs backwards. Whatever the call allocates and
// frees is part of it.
double seconds(const std::function<void(Images&)>& f, Images& m) {
    const auto t0 = Clock::now();
    f(m);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes a copy because it sorts. Five values give the third smallest, four the mean of the second
// and third. v must hold at least one value.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void times(const std::vector<int>& sides, int rounds) {
    // sides must not be empty; main() puts in default sizes when none are given.
    const int largest = *std::max_element(sides.begin(), sides.end());
    std::printf("# entry point vs plain VIGRA: medians of %d interleaved rounds, one thread\n",
                rounds);
    std::printf("%-30s %6s %11s %11s %7s %9s\n", "case", "side", "imgop ms", "vigra ms", "ratio",
                "ns/pixel");
    for (int side : sides) {
        Images m(side);
        for (const Case& c : cases()) {
            // With three or more sizes, the largest is kept for the cases marked perPixel. With
            // the default 512, 2048 and 4096 the cubic resize stops at 2048; with only two sizes
            // given each case runs at both.
            if (side == largest && sides.size() > 2 && !c.perPixel)
                continue;
            // One untimed run of each, so that costs of a first call, such as cold caches or
            // tables built once, stay out of the medians.
            c.lib(m);
            c.plain(m);
            std::vector<double> a, b;
            // Taking turns spreads a slow phase of the machine over both sides instead of charging
            // it to one.
            for (int r = 0; r < rounds; ++r) {
                a.push_back(seconds(c.lib, m));
                b.push_back(seconds(c.plain, m));
            }
            // A ratio below 1 means the entry point is faster. The last column belongs to the
            // entry point alone: 2.62 ms at 512 x 512, which is 262144 pixels, is about 10 ns per
            // pixel.
            const double ta = median(a), tb = median(b);
            std::printf("%-30s %6d %11.3f %11.3f %7.2f %9.2f\n", c.name, side, ta * 1e3, tb * 1e3,
                        ta / tb, ta * 1e9 / double(m.pixels()));
            std::fflush(stdout);
        }
    }
}

// The levels table's images hold no tensors until a tensor case needs them
// (made at its first, untimed, run): the structure tensor of src, as a band
// triple and as VIGRA's tensor image, with VIGRA's output images.
void withTensors(Images& m) {
    // The vector doubles as the flag, so later runs return at once and the timed ones pay only
    // this test.
    if (!m.xx.empty())
        return;
    const std::size_t n = m.pixels();
    m.xx.resize(n);
    m.xy.resize(n);
    m.yy.resize(n);
    // Must keep the scales 1 and 3 used by the Images constructor, so the tensor cases see the
    // same input in each table.
    imgop_structuretensor_c(m.src.data(), m.xx.data(), m.xy.data(), m.yy.data(), m.w, m.h, 1.0f,
                            3.0f);
    // These were created as 0 x 0. The plain tensor calls in levels() read them too, so a run that
    // passes through here has to come before those.
    m.tensor.resize(m.w, m.h);
    m.tensorOut.resize(m.w, m.h);
    m.edge.resize(m.w, m.h);
    for (std::size_t i = 0; i < n; ++i)
        m.tensor.begin()[i] = vigra::TinyVector<float, 3>(m.xx[i], m.xy[i], m.yy[i]);
}

// The filter passes, the disc filter and the tensor lanes behind the entry
// points, at one vector level each.
struct LevelCase {
    const char* name;  // as in allCases(), whose plain VIGRA call is the last column
    std::function<void(Images&, imgop::SimdLevel)> run;
};

// The names have to equal those in allCases() letter for letter. The convolution entries read the
// shared kernel arrays, which allCases() fills.
std::vector<LevelCase> levelCases() {
    using L = imgop::SimdLevel;
    std::vector<LevelCase> c = {
        {"convolveimage 5x5",
         [](Images& m, L l) {
             imgop::convolved2d(m.src.data(), m.o(0), m.w, m.h, kernel5x5, 5, 5, l);
         }},
        {"separableconvolve 9+9",
         [](Images& m, L l) {
             imgop::separableConvolved(m.src.data(), m.o(0), m.w, m.h, kernel9, 9, kernel9, 9, l);
         }},
    };
    for (double s : {1.0, 2.0, 4.0}) {
        // LevelCase keeps only a pointer to the name, so the text made at run time needs static
        // storage to outlive this function. The index int(s) / 2 sends 1, 2 and 4 to 0, 1 and 2.
        static std::string names[3];
        std::string& name = names[int(s) / 2];
        name = "gaussiansmoothing s=" + std::to_string(int(s));
        c.push_back({name.c_str(), [s](Images& m, L l) {
                         imgop::gaussianSmoothed(m.src.data(), m.o(0), m.w, m.h, s, l);
                     }});
    }
    c.push_back({"gaussiangradient s=2", [](Images& m, L l) {
                     imgop::gaussianGradients(m.src.data(), m.o(0), m.o(1), m.w, m.h, 2.0, l);
                 }});
    c.push_back({"gradientmagnitude s=2", [](Images& m, L l) {
                     imgop::gaussianGradientMagnitudes(m.src.data(), m.o(0), m.w, m.h, 2.0, l);
                 }});
    c.push_back({"laplacianofgaussian s=2", [](Images& m, L l) {
                     imgop::laplaciansOfGaussian(m.src.data(), m.o(0), m.w, m.h, 2.0, l);
                 }});
    c.push_back({"hessianofgaussian s=2", [](Images& m, L l) {
                     imgop::hessiansOfGaussian(m.src.data(), m.o(0), m.o(1), m.o(2), m.w, m.h, 2.0,
                                               l);
                 }});
    c.push_back({"gaussiansharpening 0.5 s=2", [](Images& m, L l) {
                     imgop::gaussianSharpened(m.src.data(), m.o(0), m.w, m.h, 0.5, 2.0, l);
                 }});
    c.push_back({"structuretensor 1,3", [](Images& m, L l) {
                     imgop::structureTensors(m.src.data(), m.o(0), m.o(1), m.o(2), m.w, m.h, 1.0,
                                             3.0, l);
                 }});
    // Erosion and dilation are one filter that picks the smallest or the largest value under the
    // disc; rank is captured by value so each entry keeps its own.
    for (auto rank : {imgop::DiscRank::minimum, imgop::DiscRank::maximum})
        c.push_back({rank == imgop::DiscRank::minimum ? "discerosion r=4" : "discdilation r=4",
                     [rank](Images& m, L l) {
                         imgop::discFiltered(m.src.data(), m.o(0), m.w, m.h, 4, rank, l);
                     }});
    c.push_back({"tensoreigenrepresentation", [](Images& m, L l) {
                     // Sits inside the run because the image set is not known earlier. The untimed
                     // first run in levels() makes the tensors, so the medians do not include
                     // them.
                     withTensors(m);
                     // Takes a pixel count instead of width and height: each tensor is handled on
                     // its own, without neighbours.
                     imgop::tensorEigenPixels(m.xx.data(), m.xy.data(), m.yy.data(), m.o(0), m.o(1),
                                              m.o(2), m.pixels(), l);
                 }});
    c.push_back({"tensortoedgecorner", [](Images& m, L l) {
                     withTensors(m);
                     imgop::tensorEdgeCornerPixels(m.xx.data(), m.xy.data(), m.yy.data(), m.o(0),
                                                   m.o(1), m.o(2), m.pixels(), l);
                 }});
    return c;
}

// Medians per vector level (levels the processor lacks print "-") and of
// the plain VIGRA call.
void levels(const std::vector<int>& sides, int rounds) {
    using L = imgop::SimdLevel;
    // The order must match the column headings below, as the loop prints one cell per entry.
    const L all[] = {L::sse2, L::avx2, L::avx512};
    std::printf(
        "# passes at each vector level vs plain VIGRA: medians of %d rounds, one thread "
        "(dispatch picks %s)\n",
        rounds, imgop::simdLevelName(imgop::processorSimdLevel()));
    std::printf("%-30s %6s %9s %9s %9s %9s %9s\n", "case", "side", "sse2 ms", "avx2 ms",
                "avx512 ms", "vigra ms", "ns/pixel");
    // Has to come before the runs below, because this call also fills the convolution kernels.
    const std::vector<Case> plain = allCases();
    for (int side : sides) {
        // Without the extra buffers, which keeps large sides affordable; the tensor cases add
        // theirs through withTensors().
        Images m(side, false);
        for (const LevelCase& c : levelCases()) {
            if (std::string(c.name).find(onlyCases) == std::string::npos)
                continue;
            std::printf("%-30s %6d", c.name, side);
            // Holds the median of the last level that ran, not the smallest one: with three levels
            // timed, the ns/pixel column describes avx512 even if avx2 was faster. It stays 0 when
            // no level ran.
            double best = 0.0;
            for (L level : all) {
                if (!imgop::processorHas(level) ||
                    (!onlyLevel.empty() && onlyLevel != imgop::simdLevelName(level))) {
                    // A skipped level still prints a cell, so the later columns keep their places.
                    std::printf(" %9s", "-");
                    continue;
                }
                // Binds the level so that seconds() can time it like any other case. The captures
                // by reference are fine, as run does not leave this loop turn.
                const std::function<void(Images&)> run = [&](Images& im) { c.run(im, level); };
                run(m);
                std::vector<double> t;
                for (int r = 0; r < rounds; ++r)
                    t.push_back(seconds(run, m));
                best = median(t);
                std::printf(" %9.2f", best * 1e3);
            }
            // Stays 0.00 in the table if no case in allCases() has this name.
            double vigra_ms = 0.0;
            for (const Case& p : plain)
                if (std::string(p.name) == c.name) {
                    std::vector<double> t;
                    // Half the rounds, as this column is only the reference, but at least one: 5
                    // rounds give 2, and 1 gives 1 rather than 0.
                    for (int r = 0; r < std::max(1, rounds / 2); ++r)
                        t.push_back(seconds(p.plain, m));
                    vigra_ms = median(t) * 1e3;
                }
            std::printf(" %9.2f %9.2f\n", vigra_ms, best * 1e9 / double(m.pixels()));
            std::fflush(stdout);
        }
    }
}

void memory(int side) {
    std::printf("# extra heap at the peak of one call, in image sizes (%d x %d floats)\n", side,
                side);
    std::printf("%-30s %10s %10s\n", "case", "imgop", "vigra");
    Images m(side);
    // Peaks are divided by this, so a call that holds one temporary float image at its peak prints
    // about 1.00; at a side of 1024 that is 4 MiB.
    const double image = double(m.pixels()) * sizeof(float);
    // Switched on only after the images exist, so their own buffers stay out of the totals.
    counting = true;
    for (const Case& c : cases()) {
        double peaks[2];
        // Pointers, so the stored functions are not copied and add no heap traffic of their own.
        const std::function<void(Images&)>* fs[2] = {&c.lib, &c.plain};
        for (int k = 0; k < 2; ++k) {
            // Memory that earlier calls kept is part of the base and so drops out of the
            // difference. There is no untimed run first, so a buffer that a library makes once and
            // keeps counts for the first case that needs it.
            const long long base = heapNow.load();
            // The peak restarts at the base, so the difference cannot be negative even if the call
            // only frees memory.
            heapPeak = base;
            (*fs[k])(m);
            peaks[k] = double(heapPeak.load() - base) / image;
        }
        std::printf("%-30s %10.2f %10.2f\n", c.name, peaks[0], peaks[1]);
        std::fflush(stdout);
    }
    // Off again before the thread table, which follows in the "all" mode: the shared counters
    // would make threads contend on each allocation and spoil the scaling.
    counting = false;
}

// Calls per second with `threads` host threads, each on its own images.
double throughput(const Case& c, std::vector<Images>& sets, int threads, int calls) {
    std::vector<std::thread> pool;
    const auto t0 = Clock::now();
    // t is captured by value, since the loop changes it while threads start; the rest is by
    // reference, which the joins below make good. sets must have at least `threads` entries, so
    // that no two threads write the same buffers.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < calls; ++i)
                c.lib(sets[t]);
        });
    for (auto& th : pool)
        th.join();
    // The time covers starting and joining the threads too. Each thread makes the full number of
    // calls: 4 threads with 10 calls each in 2 s give 20 per second.
    return threads * calls / std::chrono::duration<double>(Clock::now() - t0).count();
}

void threadScaling(int side) {
    std::printf(
        "# host threads: throughput relative to one thread (%d x %d, each thread its "
        "own images)\n",
        side, side);
    std::printf("%-30s %8s %8s %8s %8s\n", "case", "1", "2", "4", "8");
    std::vector<Images> sets;
    // Eight sets for the largest thread count in the table; the smaller counts use the first ones.
    for (int t = 0; t < 8; ++t)
        sets.emplace_back(side);
    for (const Case& c : cases()) {
        if (c.name[0] == '(')
            continue;
        const double once = seconds(c.lib, sets[0]);
        // Aims at about 0.3 s of work per thread: 10 ms per call gives about 30 calls, a full
        // second still gives 2. The floor of one microsecond avoids a division by zero and caps
        // the count near 300000.
        const int calls = std::max(2, int(0.3 / std::max(once, 1e-6)));
        // The base also runs through throughput(), in a thread of its own, so the cost of starting
        // threads is in both figures. Perfect scaling would print 4.00 in the column for 4
        // threads.
        const double one = throughput(c, sets, 1, calls);
        std::printf("%-30s %8.2f", c.name, 1.0);
        for (int threads : {2, 4, 8})
            std::printf(" %8.2f", throughput(c, sets, threads, calls) / one);
        std::printf("\n");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument is taken as the mode, so sizes and options are read from the second on,
    // in any order.
    std::string what = argc > 1 ? argv[1] : "all";
    std::vector<int> sides;
    int rounds = 5;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--only" && i + 1 < argc)
            onlyCases = argv[++i];
        else if (std::string(argv[i]) == "--level" && i + 1 < argc)
            onlyLevel = argv[++i];
        else
            sides.push_back(std::atoi(argv[i]));
    }
    if (what == "times" || what == "all")
        times(sides.empty() ? std::vector<int>{512, 2048, 4096} : sides, rounds);
    // Runs only when asked for by name; "all" does not include it.
    if (what == "levels")
        levels(sides.empty() ? std::vector<int>{1024, 2048, 4096} : sides, rounds);
    // The memory and thread tables use just the first size given, while the other tables go
    // through the whole list.
    if (what == "memory" || what == "all")
        memory(sides.empty() ? 1024 : sides[0]);
    if (what == "threads" || what == "all")
        threadScaling(sides.empty() ? 512 : sides[0]);
    return 0;
}
