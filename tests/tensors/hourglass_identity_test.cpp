// The hourglass filter against vigra::hourGlassFilter into a tensor image,
// bit for bit: into separate outputs, in place over its inputs, and with
// tensors so large that the result may overflow (then refused, outputs
// untouched, exactly when VIGRA's result holds inf or NaN).
#include <cmath>
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/orientedtensorfilters.hxx>

#include "bit_identity.hpp"
#include "test_support.hpp"

using imgop_test::Bands;
using imgop_test::mixedImage;
using imgop_test::sameBitsNaNsAlike;

namespace {

using Tensor = vigra::TinyVector<float, 3>;

// VIGRA's result as three bands, and whether it is finite throughout.
Bands vigraHourglass(const Bands& in, int w, int h, float sigma, float rho, bool* finite) {
    vigra::BasicImage<Tensor> src(w, h), dest(w, h);
    for (std::size_t i = 0; i < in[0].size(); ++i)
        src.begin()[i] = Tensor(in[0][i], in[1][i], in[2][i]);
    vigra::hourGlassFilter(vigra::srcImageRange(src), vigra::destImage(dest), double(sigma),
                           double(rho));
    Bands out(3, std::vector<float>(in[0].size()));
    *finite = true;
    for (std::size_t i = 0; i < in[0].size(); ++i)
        for (int k = 0; k < 3; ++k) {
            out[std::size_t(k)][i] = dest.begin()[i][k];
            *finite = *finite && std::isfinite(dest.begin()[i][k]);
        }
    return out;
}

struct Case {
    int w, h;
    float sigma, rho;
    float magnitude;  // inputs scaled to about this size
    bool special;     // NaN and inf among the inputs
};

TEST(HourglassIdentity, MatchesVigraSeparateAndInPlace) {
    const Case cases[] = {
        {1, 1, 1.0f, 0.4f, 1.0f, false},    {7, 5, 0.3f, 0.4f, 1.0f, false},
        {40, 31, 1.0f, 0.4f, 1.0f, false},  {31, 40, 2.5f, 3.0f, 1.0f, false},
        {64, 9, 1.0f, 0.4f, 1.0f, true},    {9, 64, 0.7f, 1.0f, 1.0f, true},
        {23, 17, 1.0f, 0.4f, 3e35f, false},  // the bound holds: straight into the outputs
        {23, 17, 1.0f, 0.4f, 3e37f, false},  // past the bound, result finite: via a temporary
        {23, 17, 0.3f, 0.4f, 3e38f, false},  // overflows: refused
        {5, 4, 1e-3f, 0.4f, 1.0f, false},    // weight 1.6e5 on the pixel itself
    };
    unsigned seed = 9;
    int refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " sigma " << c.sigma << " rho "
                                          << c.rho << " size " << c.magnitude);
        Bands in;
        for (int k = 0; k < 3; ++k) {
            std::vector<float> band = mixedImage(c.w, c.h, seed++, c.special);
            for (float& v : band)
                v = v / 100.0f * c.magnitude;
            in.push_back(band);
        }
        bool finite = true;
        const Bands want = vigraHourglass(in, c.w, c.h, c.sigma, c.rho, &finite);
        const bool refused = !finite && !c.special;
        const int status = refused ? IMGOP_FAILED : IMGOP_OK;

        imgop_test::TensorField out(in[0].size());
        EXPECT_EQ(imgop_hourglassfilter_c(in[0].data(), in[1].data(), in[2].data(), out.xx.data(),
                                          out.xy.data(), out.yy.data(), c.w, c.h, c.sigma, c.rho),
                  status);
        Bands inPlace = in;
        EXPECT_EQ(imgop_hourglassfilter_c(inPlace[0].data(), inPlace[1].data(), inPlace[2].data(),
                                          inPlace[0].data(), inPlace[1].data(), inPlace[2].data(),
                                          c.w, c.h, c.sigma, c.rho),
                  status);
        if (refused) {
            ++refusals;
            EXPECT_TRUE(out.untouched());
            EXPECT_EQ(inPlace, in);
            continue;
        }
        const Bands got = {out.xx, out.xy, out.yy};
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(sameBitsNaNsAlike(got[std::size_t(k)], want[std::size_t(k)])) << k;
            EXPECT_TRUE(sameBitsNaNsAlike(inPlace[std::size_t(k)], want[std::size_t(k)])) << k;
        }
    }
    EXPECT_EQ(refusals, 1);  // the 3e38 case
}

}  // namespace
