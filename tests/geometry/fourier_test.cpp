// imgop_fouriertransform_c: the centred, unnormalised forward spectrum.
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "test_support.hpp"

using imgop_test::randomImage;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

// Both planes are row-major and as long as the source, so one index addresses the same frequency
// in each.
struct Spectrum {
    std::vector<float> real, imag;
};

// Starts both planes from sentinels, so a pixel the call skips does not pass as a plausible zero.
// The status check is an EXPECT because gtest's ASSERT macros return without a value and cannot be
// used in a function that returns one.
Spectrum transformed(const std::vector<float>& src, int width, int height) {
    Spectrum s{sentinelBuffer(src.size()), sentinelBuffer(src.size())};
    EXPECT_EQ(imgop_fouriertransform_c(src.data(), s.real.data(), s.imag.data(), width, height),
              IMGOP_OK);
    return s;
}

// F(u, v) = sum f(x, y) exp(-2 pi i (u x / W + v y / H)), straight from the
// formula, delivered at column (u + W/2) mod W, row (v + H/2) mod H.
std::vector<std::complex<double>> naiveCentredDft(const std::vector<float>& f, int w, int h) {
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> out(f.size());
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            // Each output sums over every pixel, so the cost grows with the square of the pixel
            // count; keep the sizes passed here small. Accumulating in double keeps the
            // reference's own rounding far below the test tolerance.
            std::complex<double> sum = 0.0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += double(f[y * w + x]) *
                           std::polar(1.0, -2.0 * pi * (double(u) * x / w + double(v) * y / h));
            // For w = 5 the shift is 2: u = 0 lands in column 2 and u = 3 wraps to column 0. The
            // upper half of the frequencies, which stand for negative ones, therefore ends up left
            // of the centre.
            out[((v + h / 2) % h) * w + (u + w / 2) % w] = sum;
        }
    return out;
}

// Equal up to float rounding: FFTW may pick other codelets for buffers of
// another alignment, so results can differ in the last bits between calls.
bool nearlyEqual(const std::vector<float>& a, const std::vector<float>& b) {
    // The comparison is written as a negated <= so that a NaN on either side counts as a
    // difference; a plain > would let it through.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-4f))
            return false;
    return a.size() == b.size();
}

}  // namespace

TEST(FourierTransform, MatchesNaiveDftOnOddAndEvenSizes) {
    // Odd sides matter because there the centring shift and its inverse differ: for 5 they are 2
    // and 3, while for 4 both are 2. The last two sizes reduce the transform to one column and one
    // row.
    const int sizes[][2] = {{5, 4}, {4, 3}, {7, 6}, {6, 9}, {1, 5}, {8, 1}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        const std::vector<float> src = randomImage(w, h, unsigned(w * 31 + h), -1.0f, 1.0f);
        const Spectrum s = transformed(src, w, h);
        const std::vector<std::complex<double>> expected = naiveCentredDft(src, w, h);
        for (int i = 0; i < w * h; ++i) {
            EXPECT_NEAR(s.real[i], expected[i].real(), 1e-4) << w << "x" << h << " at " << i;
            EXPECT_NEAR(s.imag[i], expected[i].imag(), 1e-4) << w << "x" << h << " at " << i;
        }
    }
}

TEST(FourierTransform, WorkedExamples) {
    struct Case {
        std::vector<float> src, real, imag;
    };
    // In the second case the impulse at x = 1 gives F(u) = exp(-2 pi i u / 4), which is 1, -i, -1,
    // i for u = 0 to 3. Centred, the order becomes u = 2, 3, 0, 1, hence -1, i, 1, -i. A positive
    // exponent would swap the signs of the imaginary part.
    const Case cases[] = {
        {{1, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        // negative exponent, zero frequency at index 2
        {{0, 1, 0, 0}, {-1, 0, 1, 0}, {0, 1, 0, -1}},
    };
    for (const Case& c : cases) {
        const Spectrum s = transformed(c.src, 4, 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(s.real[i], c.real[i], 1e-6) << i;
            EXPECT_NEAR(s.imag[i], c.imag[i], 1e-6) << i;
        }
    }
    // A single pixel is its own spectrum, with no sum or twiddle factor to round, so the
    // comparison can be exact.
    const Spectrum one = transformed({-2.75f}, 1, 1);
    EXPECT_EQ(one.real[0], -2.75f);
    EXPECT_EQ(one.imag[0], 0.0f);
}

TEST(FourierTransform, ConstantImagePutsEverythingAtTheCentre) {
    const int w = 5, h = 4;
    const Spectrum s = transformed(std::vector<float>(w * h, 0.5f), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The centre is (5 / 2, 4 / 2) = (2, 2). It holds the plain sum 0.5 * 20 = 10, which
            // would be 0.5 if the transform divided by the pixel count.
            const bool centre = x == 2 && y == 2;
            EXPECT_NEAR(s.real[y * w + x], centre ? 0.5 * w * h : 0.0, 1e-5);
            EXPECT_NEAR(s.imag[y * w + x], 0.0, 1e-5);
        }
}

TEST(FourierTransform, SourceMayBeAnOutputBuffer) {
    const int w = 6, h = 5;
    const std::vector<float> src = randomImage(w, h, 9);
    const Spectrum expected = transformed(src, w, h);
    // The copy serves as source and real output at once, while src stays intact for the reference
    // result computed above.
    std::vector<float> shared = src, imag(src.size());
    ASSERT_EQ(imgop_fouriertransform_c(shared.data(), shared.data(), imag.data(), w, h), IMGOP_OK);
    EXPECT_TRUE(nearlyEqual(shared, expected.real));
    EXPECT_TRUE(nearlyEqual(imag, expected.imag));
}

TEST(FourierTransform, EmptyOrNegativeSizesTouchNothing) {
    // The pair -2, -2 has a positive product, so a check on width * height alone would accept it;
    // each side has to be tested.
    const int sizes[][2] = {{0, 3}, {3, 0}, {0, 0}, {-1, 3}, {3, -1}, {-2, -2}};
    const std::vector<float> src = randomImage(3, 3, 4);
    for (const auto& size : sizes) {
        std::vector<float> real = sentinelBuffer(9), imag = sentinelBuffer(9);
        EXPECT_EQ(imgop_fouriertransform_c(src.data(), real.data(), imag.data(), size[0], size[1]),
                  IMGOP_FAILED)
            << size[0] << "x" << size[1];
        EXPECT_TRUE(untouched(real));
        EXPECT_TRUE(untouched(imag));
    }
}

// FFTW's planner is not thread-safe; the library serialises its FFTW work,
// so concurrent calls must neither crash nor differ from single-threaded ones.
TEST(FourierTransform, ConcurrentCallsMatchSingleThreadedResults) {
    const int sizes[][2] = {{16, 9}, {12, 12}, {7, 30}, {25, 4}, {64, 3}, {9, 11}};
    constexpr int kCases = sizeof sizes / sizeof sizes[0];
    // Inputs and references are complete before the first thread starts, and the workers only read
    // them, so they need no lock.
    std::vector<std::vector<float>> inputs;
    std::vector<Spectrum> expected;
    for (const auto& size : sizes) {
        inputs.push_back(randomImage(size[0], size[1], unsigned(size[0] + 100 * size[1])));
        expected.push_back(transformed(inputs.back(), size[0], size[1]));
    }
    constexpr int kThreads = 8, kRounds = 25;
    // Each thread increments only its own element, which avoids a data race without atomics. The
    // counts are checked after the join, on the main thread.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads run. Everything else is
    // captured by reference and stays valid because the threads are joined before the test's
    // locals go away.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // The offset by t makes threads work on different sizes in the same round: in
                // round 0, threads 0 to 5 take cases 0 to 5, and threads 6 and 7 take cases 0 and
                // 1 again. With 25 rounds, each thread meets every size at least four times.
                const int c = (t + round) % kCases;
                const int w = sizes[c][0], h = sizes[c][1];
                std::vector<float> real(w * h), imag(w * h);
                if (imgop_fouriertransform_c(inputs[c].data(), real.data(), imag.data(), w, h) !=
                        IMGOP_OK ||
                    !nearlyEqual(real, expected[c].real) || !nearlyEqual(imag, expected[c].imag))
                    ++mismatches[t];
            }
        });
    // Joining comes before reading the counters, since it is what makes the workers' writes
    // visible here.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
