// The Fourier entry point against vigra::fourierTransform and
// vigra::moveDCToCenter called directly, bit for bit.
#include <vector>

#include <vigra/fftw3.hxx>

#include "bit_identity.hpp"
#include "imgop.h"

using imgop_test::identitySizes;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

// VIGRA's spectrum of src, centred, rounded to float, as real and imaginary parts.
void vigraSpectrum(const std::vector<float>& src, int w, int h, std::vector<float>& re,
                   std::vector<float>& im) {
    // FFTWComplexImage stores double-precision complex values, so the transform and the shift both
    // run in double. Rounding to float is left to the copy loop.
    vigra::FFTWComplexImage spectrum(w, h), centred(w, h);
    // The iterator wraps the raw row-major buffer with w as its row stride, so nothing is copied;
    // ul + Diff2D(w, h) is the exclusive lower right corner.
    vigra::ConstImageIterator<float> ul(src.data(), w);
    vigra::fourierTransform(ul, ul + vigra::Diff2D(w, h),
                            vigra::StandardConstValueAccessor<float>(), spectrum.upperLeft(),
                            spectrum.accessor());
    // The shift writes to a second image because it is not an in-place operation. It puts
    // frequency zero at (w / 2, h / 2) in integer division, column 2 for w = 5.
    vigra::moveDCToCenter(vigra::srcImageRange(spectrum), vigra::destImage(centred));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            re[std::size_t(y) * w + x] = float(centred(x, y).re());
            im[std::size_t(y) * w + x] = float(centred(x, y).im());
        }
}

TEST(FourierIdentity, MatchesVigraAcrossSizes) {
    unsigned seed = 1;
    for (auto [w, h] : identitySizes({}, 11))
        for (bool special : {false, true}) {
            // Advancing the seed on every pass gives each size, with and without special values,
            // its own image.
            const std::vector<float> src = mixedImage(w, h, seed++, special);
            std::vector<float> re(src.size(), 1.0f), im(src.size(), 1.0f);
            std::vector<float> wantRe(src.size()), wantIm(src.size());
            ASSERT_EQ(imgop_fouriertransform_c(src.data(), re.data(), im.data(), w, h), IMGOP_OK);
            vigraSpectrum(src, w, h, wantRe, wantIm);
            EXPECT_TRUE(sameBitsNaNsAlike(re, wantRe)) << w << "x" << h;
            EXPECT_TRUE(sameBitsNaNsAlike(im, wantIm)) << w << "x" << h;
        }
}

}  // namespace
