// Tensor interpretation (eigen-representation, trace, edge/corner split,
// hourglass filter) through the public entry points.
#include <cmath>
#include <functional>
#include <limits>

#include "test_support.hpp"

using imgop_test::kInf;
using imgop_test::kNaN;
using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

const double kPi = std::acos(-1.0);

using Triple = imgop_test::TensorField;

// Uses seeds seed, seed + 1 and seed + 2, so calls whose seeds lie closer than 3 apart share band
// seeds. The tensors need not be positive semidefinite: xx = yy = 0.1 with xy = 1 has eigenvalues
// 1.1 and -0.9.
Triple randomField(int w, int h, unsigned seed) {
    return Triple(randomImage(w, h, seed, 0.0f, 2.0f), randomImage(w, h, seed + 1, -1.0f, 1.0f),
                  randomImage(w, h, seed + 2, 0.0f, 2.0f));
}

// The worked tensors, one per pixel of a 3 x 2 field, through all three
// per-pixel interpreters: a swapped input band, output band or pixel fails.
TEST(TensorInterpretation, WorkedTensors) {
    // Expected values follow from t = xx + yy and d = hypot(xx - yy, 2 xy): the eigenvalues are (t
    // + d) / 2 and (t - d) / 2, the orientation atan2(2 xy, xx - yy) / 2, edgeness d and
    // cornerness twice the small eigenvalue. For (3, 1, 1), t = 4 and d = 2 sqrt(2), which gives 2
    // + sqrt(2), 2 - sqrt(2), pi / 8, 2 sqrt(2) and 4 - 2 sqrt(2).
    struct Case {
        float xx, xy, yy;
        double large, small, orientation, trace, edgeness, cornerness;
    };
    const double r2 = std::sqrt(2.0);
    const Case cases[] = {
        {2, 0, 2, 2, 2, 0, 4, 0, 4},            // isotropic
        {1, 0, 0, 1, 0, 0, 1, 1, 0},            //
        {0, 0, 1, 1, 0, kPi / 2, 1, 1, 0},      // atan2(0, -1) / 2
        {0, 1, 0, 1, -1, kPi / 4, 0, 2, -2},    //
        {0, -1, 0, 1, -1, -kPi / 4, 0, 2, -2},  //
        {3, 1, 1, 2 + r2, 2 - r2, kPi / 8, 4, 2 * r2, 4 - 2 * r2},
    };
    // The field size must match the number of cases, since the loops below index cases by pixel. A
    // new row needs new dimensions.
    const int w = 3, h = 2, n = w * h;
    Triple in(n);
    for (int i = 0; i < n; ++i) {
        in.xx[i] = cases[i].xx;
        in.xy[i] = cases[i].xy;
        in.yy[i] = cases[i].yy;
    }
    // Every output starts as a copy of the sentinel buffer, so a pixel that is skipped keeps the
    // sentinel instead of a plausible zero.
    std::vector<float> large = sentinelBuffer(n), small = large, orientation = large;
    std::vector<float> edgeness = large, edgeOrientation = large, cornerness = large;
    std::vector<float> trace = sentinelBuffer(n);
    ASSERT_EQ(
        imgop_tensoreigenrepresentation_c(in.xx.data(), in.xy.data(), in.yy.data(), large.data(),
                                          small.data(), orientation.data(), w, h),
        IMGOP_OK);
    ASSERT_EQ(imgop_tensortrace_c(in.xx.data(), in.xy.data(), in.yy.data(), trace.data(), w, h),
              IMGOP_OK);
    ASSERT_EQ(imgop_tensortoedgecorner_c(in.xx.data(), in.xy.data(), in.yy.data(), edgeness.data(),
                                         edgeOrientation.data(), cornerness.data(), w, h),
              IMGOP_OK);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(::testing::Message() << "tensor (" << cases[i].xx << ", " << cases[i].xy
                                          << ", " << cases[i].yy << ")");
        EXPECT_NEAR(large[i], cases[i].large, 1e-6);
        EXPECT_NEAR(small[i], cases[i].small, 1e-6);
        EXPECT_NEAR(orientation[i], cases[i].orientation, 1e-6);
        EXPECT_NEAR(trace[i], cases[i].trace, 1e-6);
        EXPECT_NEAR(edgeness[i], cases[i].edgeness, 1e-6);
        // The split has no angle column of its own: it must report the same orientation as the
        // eigen-representation.
        EXPECT_NEAR(edgeOrientation[i], cases[i].orientation, 1e-6);
        EXPECT_NEAR(cornerness[i], cases[i].cornerness, 1e-6);
    }
    // The tolerance above would accept a tiny angle left by rounding. With no preferred direction
    // the angle must be exactly zero, although this comparison also accepts -0.
    EXPECT_EQ(orientation[0], 0.0f);  // isotropic: exactly 0
    EXPECT_EQ(edgeOrientation[0], 0.0f);
}

TEST(TensorInterpretation, TraceIgnoresXy) {
    const int w = 6, h = 5;
    const Triple in = randomField(w, h, 31);
    // The replacement band spans -50 to 50 against -1 to 1 in the field, so even a small
    // contribution from xy would change the sums.
    const std::vector<float> otherXy = randomImage(w, h, 99, -50.0f, 50.0f);
    std::vector<float> trace(in.xx.size()), again(in.xx.size());
    ASSERT_EQ(imgop_tensortrace_c(in.xx.data(), in.xy.data(), in.yy.data(), trace.data(), w, h),
              IMGOP_OK);
    ASSERT_EQ(imgop_tensortrace_c(in.xx.data(), otherXy.data(), in.yy.data(), again.data(), w, h),
              IMGOP_OK);
    EXPECT_EQ(trace, again);
    // Exact equality is fair here because the trace is a single addition rounded to float, leaving
    // no order of operations to differ.
    for (std::size_t i = 0; i < trace.size(); ++i)
        EXPECT_EQ(trace[i], in.xx[i] + in.yy[i]);
}

// One interpreter with its parameters bound: (xx, xy, yy, out0, out1, out2,
// width, height). The trace writes out0 only.
using Interpret =
    std::function<int(const float*, const float*, const float*, float*, float*, float*, int, int)>;

// The name labels failures, but OutputsMayBeTheInputs also compares it with "trace" to decide
// which bands to check, so renaming that entry changes the test.
struct Interpreter {
    const char* name;
    Interpret run;
};

// The lambdas adapt entry points with other signatures: the trace drops two outputs, the hourglass
// fixes sigma at 1.2 and rho at 0.4. An entry added here is run by the size, aliasing and
// one-pixel tests alike.
const Interpreter kInterpreters[] = {
    {"eigenrepresentation", imgop_tensoreigenrepresentation_c},
    {"trace", [](const float* a, const float* b, const float* c, float* t, float*, float*, int w,
                 int h) { return imgop_tensortrace_c(a, b, c, t, w, h); }},
    {"edgecorner", imgop_tensortoedgecorner_c},
    {"hourglass",
     [](const float* a, const float* b, const float* c, float* x, float* y, float* z, int w,
        int h) { return imgop_hourglassfilter_c(a, b, c, x, y, z, w, h, 1.2f, 0.4f); }},
};

TEST(TensorInterpretation, EmptyOrNegativeSizeFailsUntouched) {
    const Triple in = randomField(3, 3, 5);
    // Covers a zero in either dimension, in both, and a negative in either. The last two pairs
    // show that a positive partner does not rescue a negative side.
    const int sizes[][2] = {{0, 3}, {3, 0}, {0, 0}, {-1, 3}, {3, -4}};
    for (const Interpreter& op : kInterpreters)
        for (const auto& size : sizes) {
            SCOPED_TRACE(::testing::Message() << op.name << " " << size[0] << "x" << size[1]);
            // A new output per call keeps a stray write in one case from being reported against
            // the next.
            Triple out(in.xx.size());
            EXPECT_EQ(op.run(in.xx.data(), in.xy.data(), in.yy.data(), out.xx.data(), out.xy.data(),
                             out.yy.data(), size[0], size[1]),
                      IMGOP_FAILED);
            EXPECT_TRUE(out.untouched());
        }
}

// Inputs are read completely before any output is written: outputs may be
// the input buffers, here crossed over (out0 = yy, out1 = xy, out2 = xx).
TEST(TensorInterpretation, OutputsMayBeTheInputs) {
    const int w = 9, h = 7;
    const Triple in = randomField(w, h, 17);
    for (const Interpreter& op : kInterpreters) {
        SCOPED_TRACE(op.name);
        Triple expected(in.xx.size());
        ASSERT_EQ(op.run(in.xx.data(), in.xy.data(), in.yy.data(), expected.xx.data(),
                         expected.xy.data(), expected.yy.data(), w, h),
                  IMGOP_OK);
        // Works on a copy, because the aliased call destroys its inputs and the next interpreter
        // needs the original field.
        Triple buffers = in;
        ASSERT_EQ(op.run(buffers.xx.data(), buffers.xy.data(), buffers.yy.data(), buffers.yy.data(),
                         buffers.xy.data(), buffers.xx.data(), w, h),
                  IMGOP_OK);
        EXPECT_EQ(buffers.yy, expected.xx);
        // The trace writes out0 only, so buffers.xy and buffers.xx still hold input there, while
        // the matching expected bands were never written. Comparing them would fail for no reason.
        if (std::string(op.name) != "trace") {
            EXPECT_EQ(buffers.xy, expected.xy);
            EXPECT_EQ(buffers.xx, expected.yy);
        }
    }
}

// Checks only the status, which matters most for the hourglass, whose window reaches past a single
// pixel on every side. OnePixelIsScaledByTheCentreWeight checks its values.
TEST(TensorInterpretation, OnePixelField) {
    const Triple in({1.0f}, {2.0f}, {3.0f});
    for (const Interpreter& op : kInterpreters) {
        SCOPED_TRACE(op.name);
        Triple out(1);
        EXPECT_EQ(op.run(in.xx.data(), in.xy.data(), in.yy.data(), out.xx.data(), out.xy.data(),
                         out.yy.data(), 1, 1),
                  IMGOP_OK);
    }
}

// ---------------------------------------------------------------- hourglass

int hourglass(const Triple& in, Triple& out, int w, int h, float sigma, float rho) {
    // Only raw pointers are passed on, so both fields must already hold w * h values per band.
    return imgop_hourglassfilter_c(in.xx.data(), in.xy.data(), in.yy.data(), out.xx.data(),
                                   out.xy.data(), out.yy.data(), w, h, sigma, rho);
}

// A 1 x 1 field keeps only the pixel's own weight 1 / (2 pi sigma^2), for
// every rho, 0 included.
TEST(HourglassFilter, OnePixelIsScaledByTheCentreWeight) {
    const Triple in({1.0f}, {2.0f}, {3.0f});
    for (float rho : {0.5f, 0.0f}) {
        SCOPED_TRACE(rho);
        Triple out(1);
        ASSERT_EQ(hourglass(in, out, 1, 1, 2.0f, rho), IMGOP_OK);
        // The 4.0 is the square of the sigma 2 passed above and must change with it. The weight is
        // about 0.0398, so the bands come out near 0.0398, 0.0796 and 0.1194.
        const double weight = 1.0 / (2.0 * kPi * 4.0);
        EXPECT_NEAR(out.xx[0], 1.0 * weight, 1e-7);
        EXPECT_NEAR(out.xy[0], 2.0 * weight, 1e-7);
        EXPECT_NEAR(out.yy[0], 3.0 * weight, 1e-7);
    }
}

// rho 0 is the closed hourglass: one tensor in the centre of a zero field is
// spread with Gaussian weights exp(-r^2/2)/(2 pi) (sigma 1, radius 3) along
// the line through it perpendicular to its orientation, and nowhere else.
TEST(HourglassFilter, RhoZeroSpreadsAlongTheEdgeLine) {
    // The step is in pixels, with y counting rows downwards. It is perpendicular to the
    // orientation: for pi/4, direction (1, 1), the step is (1, -1).
    struct Case {
        const char* name;
        float xx, xy, yy;
        int dx, dy;  // step along the line
    };
    const Case cases[] = {
        {"orientation 0: column", 1, 0, 0, 0, 1},
        {"orientation pi/2: row", 0, 0, 1, 1, 0},
        {"orientation pi/4: anti-diagonal", 0, 1, 0, 1, -1},
        {"orientation -pi/4: diagonal", 0, -1, 0, 1, 1},
    };
    // With the centre at 3 in a 7-pixel row, the radius 3 window just fits and the border clips
    // nothing.
    const int n = 7, c = 3;
    for (const Case& k : cases)
        for (float rho : {0.0f, -0.0f}) {
            SCOPED_TRACE(::testing::Message() << k.name << ", rho " << rho);
            Triple in(std::vector<float>(n * n, 0.0f), std::vector<float>(n * n, 0.0f),
                      std::vector<float>(n * n, 0.0f));
            in.xx[c * n + c] = k.xx;
            in.xy[c * n + c] = k.xy;
            in.yy[c * n + c] = k.yy;
            Triple out(n * n);
            ASSERT_EQ(hourglass(in, out, n, n, 1.0f, rho), IMGOP_OK);
            std::vector<double> weight(n * n, 0.0);
            // Builds the expected weights by walking the line from one border to the other. On a
            // diagonal t = 3 gives r2 = 18 and a weight of about 2e-5, still well above the 1e-7
            // tolerance, so the corner pixels are really tested.
            for (int t = -c; t <= c; ++t) {
                const double r2 = double(t * k.dx) * (t * k.dx) + double(t * k.dy) * (t * k.dy);
                // The index is row times n plus column: for the pi/4 case, t = 1 lands on row 2,
                // column 4, which is 18.
                weight[(c + t * k.dy) * n + c + t * k.dx] = std::exp(-r2 / 2.0) / (2.0 * kPi);
            }
            // Visits all pixels, not just the line: off it the weight stays 0, so any leak to the
            // side fails. The other input tensors are zero and add nothing, so each output is the
            // centre tensor times one weight.
            for (int i = 0; i < n * n; ++i) {
                ASSERT_NEAR(out.xx[i], weight[i] * k.xx, 1e-7) << "pixel " << i;
                ASSERT_NEAR(out.xy[i], weight[i] * k.xy, 1e-7) << "pixel " << i;
                ASSERT_NEAR(out.yy[i], weight[i] * k.yy, 1e-7) << "pixel " << i;
            }
        }
}

// An angular fall-off that divides by rho squared would yield inf or NaN at rho 0, with 0 / 0 on
// the line itself. A random field exercises many orientations, where the cases above use only
// four.
TEST(HourglassFilter, RhoZeroIsFiniteOnAnyField) {
    const int w = 12, h = 10;
    const Triple in = randomField(w, h, 41);
    Triple out(in.xx.size());
    ASSERT_EQ(hourglass(in, out, w, h, 1.5f, 0.0f), IMGOP_OK);
    for (const auto* band : {&out.xx, &out.xy, &out.yy})
        for (float v : *band)
            ASSERT_TRUE(std::isfinite(v));
}

// Transposing the field (positions, and xx with yy) transposes the result:
// the hourglass turns with each tensor's orientation.
TEST(HourglassFilter, TransposedFieldGivesTransposedResult) {
    const int w = 9, h = 7;
    const Triple in = randomField(w, h, 23);
    // The copy only provides the size. Each (x, y) maps to a distinct t, so every element is
    // overwritten.
    Triple flipped = in;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // i indexes the field with rows of w, t the transposed one with rows of h. Pixel x =
            // 2, y = 1 is i = 11 in the 9-wide field and t = 15 in the 7-wide one.
            const std::size_t i = std::size_t(y) * w + x, t = std::size_t(x) * h + y;
            // Exchanging the axes swaps xx with yy and leaves xy alone, which turns an orientation
            // a into pi/2 - a.
            flipped.xx[t] = in.yy[i];
            flipped.xy[t] = in.xy[i];
            flipped.yy[t] = in.xx[i];
        }
    Triple out(in.xx.size()), outFlipped(in.xx.size());
    ASSERT_EQ(hourglass(in, out, w, h, 1.2f, 0.4f), IMGOP_OK);
    // Width and height are exchanged along with the data, otherwise the rows would be read with
    // the wrong stride.
    ASSERT_EQ(hourglass(flipped, outFlipped, h, w, 1.2f, 0.4f), IMGOP_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x, t = std::size_t(x) * h + y;
            // A tolerance is used because neighbours may be summed in another order in the
            // transposed field, and float sums then round differently.
            ASSERT_NEAR(out.xx[i], outFlipped.yy[t], 1e-5) << x << "," << y;
            ASSERT_NEAR(out.xy[i], outFlipped.xy[t], 1e-5) << x << "," << y;
            ASSERT_NEAR(out.yy[i], outFlipped.xx[t], 1e-5) << x << "," << y;
        }
}

// sigma must be above 0 and finite, rho 0 or above and finite; a result that
// overflows float from finite input is refused. All before any output.
TEST(HourglassFilter, RefusedScalesLeaveOutputsUntouched) {
    // NaN fails every ordered comparison, so a plain "sigma <= 0" test would let it through. The
    // pair {0, 0} shows that rho 0 does not excuse sigma 0. For 1e-25, sigma squared is 1e-50 and
    // the weight about 1.6e49, beyond the float maximum of about 3.4e38.
    const float cases[]
                     [2] = {
                         {0.0f, 0.5f}, {-0.0f, 0.5f},  {-1.0f, 0.5f}, {kNaN, 0.5f},
                         {kInf, 0.5f}, {0.0f, 0.0f},   {1.0f, -1.0f}, {1.0f, kNaN},
                         {1.0f, kInf}, {1e-25f, 0.5f},  // weight 1/(2 pi sigma^2) overflows float
                     };
    const int w = 4, h = 3;
    const Triple in = randomField(w, h, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sigma " << c[0] << " rho " << c[1]);
        Triple out(in.xx.size());
        EXPECT_EQ(hourglass(in, out, w, h, c[0], c[1]), IMGOP_FAILED);
        EXPECT_TRUE(out.untouched());
    }
}

}  // namespace
