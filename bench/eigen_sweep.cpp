// Every float as xy, with xx = +-2 and yy = 0 (so d2 = +-2, d3 = 2 xy and
// atan2f's ratio |d3 / d2| = |xy|: every argument of atanf on both sides of
// the y axis), through the eigen-representation's and edge/corner split's
// lanes at each level the processor has, against VIGRA bit for bit. Too long
// for the test suite (2^33 pixels, some minutes on one core):
//   cmake --preset bench && cmake --build --preset bench -j4 --target imgop_eigen_sweep
//   build/bench/bench/imgop_eigen_sweep [--threads N]
// Prints the pixels that differ per level; exits 1 when there is one.
#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <vigra/stdimage.hxx>
#include <vigra/tensorutilities.hxx>

#include "passes/simd_level.hpp"
#include "tensors/tensor_eigen.hpp"

namespace {

using imgop::SimdLevel;
using Tensor = vigra::TinyVector<float, 3>;

constexpr std::uint64_t kChunk = std::uint64_t(1) << 20;
constexpr int kLevels = 3;

struct Tally {
    std::atomic<std::uint64_t> differing[kLevels] = {};
    std::atomic<std::uint64_t> firstPattern[kLevels];
    Tally() {
        for (auto& f : firstPattern)
            f = UINT64_MAX;
    }
};

// The lanes' three bands against VIGRA's, for one chunk and level.
std::uint64_t differing(const std::vector<float>& got, const std::vector<float>& want,
                        std::uint64_t& first) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::memcmp(&got[i], &want[i], sizeof(float)) != 0) {
            if (count++ == 0)
                first = i % kChunk;
        }
    return count;
}

void sweepChunk(std::uint64_t chunk, Tally& tally) {
    const float xx = chunk < (std::uint64_t(1) << 32) / kChunk ? 2.0f : -2.0f;
    const std::uint64_t base = (chunk * kChunk) & 0xffffffffu;
    std::vector<float> bx(kChunk, xx), bxy(kChunk), by(kChunk, 0.0f);
    vigra::BasicImage<Tensor> tensor(int(kChunk), 1), eigen(int(kChunk), 1);
    vigra::BasicImage<vigra::TinyVector<float, 2>> edge(int(kChunk), 1);
    vigra::BasicImage<float> corner(int(kChunk), 1);
    for (std::uint64_t i = 0; i < kChunk; ++i) {
        const std::uint32_t bits = std::uint32_t(base + i);
        std::memcpy(&bxy[i], &bits, sizeof bits);
        tensor(int(i), 0) = Tensor(xx, bxy[i], 0.0f);
    }
    vigra::tensorEigenRepresentation(vigra::srcImageRange(tensor), vigra::destImage(eigen));
    vigra::tensorToEdgeCorner(vigra::srcImageRange(tensor), vigra::destImage(edge),
                              vigra::destImage(corner));
    std::vector<float> wantEigen(3 * kChunk), wantEdge(3 * kChunk), got(3 * kChunk);
    for (std::uint64_t i = 0; i < kChunk; ++i)
        for (int k = 0; k < 3; ++k) {
            wantEigen[k * kChunk + i] = eigen(int(i), 0)[k];
            wantEdge[k * kChunk + i] = k < 2 ? edge(int(i), 0)[k] : corner(int(i), 0);
        }
    for (int l = 0; l < kLevels; ++l) {
        const SimdLevel level = SimdLevel(l);
        if (!imgop::processorHas(level))
            continue;
        std::uint64_t first = 0, count = 0;
        imgop::tensorEigenPixels(bx.data(), bxy.data(), by.data(), got.data(), got.data() + kChunk,
                                 got.data() + 2 * kChunk, kChunk, level);
        count += differing(got, wantEigen, first);
        imgop::tensorEdgeCornerPixels(bx.data(), bxy.data(), by.data(), got.data(),
                                      got.data() + kChunk, got.data() + 2 * kChunk, kChunk, level);
        count += differing(got, wantEdge, first);
        if (count > 0) {
            tally.differing[l] += count;
            const std::uint64_t pattern = chunk * kChunk + first;
            std::uint64_t seen = tally.firstPattern[l];
            while (pattern < seen && !tally.firstPattern[l].compare_exchange_weak(seen, pattern)) {
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
    const std::uint64_t chunks = (std::uint64_t(1) << 33) / kChunk;
    std::atomic<std::uint64_t> next{0};
    Tally tally;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::uint64_t c; (c = next++) < chunks;)
                sweepChunk(c, tally);
        });
    for (auto& t : pool)
        t.join();
    int status = 0;
    for (int l = 0; l < kLevels; ++l) {
        const SimdLevel level = SimdLevel(l);
        if (!imgop::processorHas(level)) {
            std::printf("%-7s not on this processor\n", imgop::simdLevelName(level));
            continue;
        }
        const std::uint64_t count = tally.differing[l];
        std::printf("%-7s %" PRIu64 " differing outputs", imgop::simdLevelName(level), count);
        if (count > 0) {
            const std::uint64_t p = tally.firstPattern[l];
            std::printf(" (first: xx %s2, xy bits %08" PRIx64 ")", p >> 32 ? "-" : "",
                        p & 0xffffffffu);
            status = 1;
        }
        std::printf("\n");
    }
    return status;
}
