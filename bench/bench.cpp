// Throughput of representative entry points on a 1024 x 1024 image.
//   cmake --preset bench && cmake --build --preset bench -j4
//   build/bench/bench/imgop_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "imgop.h"

namespace {

// Side of the square test image. Each buffer holds kSide * kSide floats, 4 MiB, and the same
// constant goes to the library as width and height, so one change here resizes everything
// together.
constexpr int kSide = 1024;

// Builds the picture on the first call and hands out the same read-only vector afterwards, so the
// benchmarks work on identical pixels. The fixed seed repeats the picture from run to run.
const std::vector<float>& input() {
    static const std::vector<float> image = [] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> dist(0.0f, 255.0f);
        std::vector<float> v(std::size_t(kSide) * kSide);
        for (float& x : v)
            x = dist(rng);
        return v;
    }();
    return image;
}

// A zero-filled result plane. The benchmarks create theirs ahead of the timing loop, which keeps
// the allocation out of the measured time.
std::vector<float> output() { return std::vector<float>(std::size_t(kSide) * kSide); }

// Counts one item per pixel, so the items-per-second column reads as pixels per second. Call it
// after the loop, once the iteration count is final.
void reportPixels(benchmark::State& state) {
    // The 64-bit iteration count stands first, so the whole product is 64-bit: 5000 iterations
    // give about 5.2e9 pixels, too many for an int.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_ExportImportTiff(benchmark::State& state) {
    const std::string path = "/tmp/imgop_bench.tif";
    std::vector<float> out = output();
    for (auto _ : state) {
        // The export comes first because the import reads back the file just written. One
        // iteration is the full round trip, yet each pixel is counted once.
        imgop_exportgrayimage_c(input().data(), kSide, kSide, path.c_str());
        benchmark::DoNotOptimize(imgop_importgrayimage_c(out.data(), kSide, kSide, path.c_str()));
    }
    std::remove(path.c_str());
    reportPixels(state);
}
BENCHMARK(BM_ExportImportTiff)->Unit(benchmark::kMillisecond);

void BM_Convolve5x5(benchmark::State& state) {
    std::vector<float> out = output();
    // Twenty-five weights of 0.04 add up to 1, which makes this a plain box mean.
    std::vector<double> kernel(25, 1.0 / 25);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_convolveimage_c(input().data(), out.data(), kernel.data(), kSide, kSide, 5, 5));
    reportPixels(state);
}
BENCHMARK(BM_Convolve5x5)->Unit(benchmark::kMillisecond);

void BM_GaussianSmoothing(benchmark::State& state) {
    std::vector<float> out = output();
    // The value registered through Arg() arrives here and is used as the smoothing scale.
    const float scale = float(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_gaussiansmoothing_c(input().data(), out.data(), kSide, kSide, scale));
    reportPixels(state);
}
// Each Arg() makes a separate row, one at scale 1 and one at scale 4, to show how the cost grows
// with the scale.
BENCHMARK(BM_GaussianSmoothing)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_GaussianGradientMagnitude(benchmark::State& state) {
    std::vector<float> out = output();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_gaussiangradientmagnitude_c(input().data(), out.data(), kSide, kSide, 2.0f));
    reportPixels(state);
}
BENCHMARK(BM_GaussianGradientMagnitude)->Unit(benchmark::kMillisecond);

void BM_NonlinearDiffusion(benchmark::State& state) {
    std::vector<float> out = output();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_nonlineardiffusion_c(input().data(), out.data(), kSide, kSide, 10.0f, 6.0f));
    reportPixels(state);
}
BENCHMARK(BM_NonlinearDiffusion)->Unit(benchmark::kMillisecond);

void BM_StructureTensor(benchmark::State& state) {
    std::vector<float> xx = output(), xy = output(), yy = output();
    for (auto _ : state)
        benchmark::DoNotOptimize(imgop_structuretensor_c(input().data(), xx.data(), xy.data(),
                                                         yy.data(), kSide, kSide, 1.0f, 3.0f));
    reportPixels(state);
}
BENCHMARK(BM_StructureTensor)->Unit(benchmark::kMillisecond);

void BM_HourglassFilter(benchmark::State& state) {
    std::vector<float> xx = output(), xy = output(), yy = output();
    // The tensor is computed once before the loop, so only the hourglass filter itself is timed.
    imgop_structuretensor_c(input().data(), xx.data(), xy.data(), yy.data(), kSide, kSide, 1.0f,
                            3.0f);
    // Separate result planes leave the input tensor unchanged, so each iteration filters the same
    // data.
    std::vector<float> oxx = output(), oxy = output(), oyy = output();
    for (auto _ : state)
        benchmark::DoNotOptimize(imgop_hourglassfilter_c(xx.data(), xy.data(), yy.data(),
                                                         oxx.data(), oxy.data(), oyy.data(), kSide,
                                                         kSide, 1.0f, 0.4f));
    reportPixels(state);
}
BENCHMARK(BM_HourglassFilter)->Unit(benchmark::kMillisecond);

// Few regions: the picture quantised to 8 levels.
void BM_LabelImage(benchmark::State& state) {
    std::vector<float> levels(input().size()), out = output();
    // Dividing by 32, truncating and comparing leaves two values, split at 128: 100 gives 3 and
    // becomes 0, 130 gives 4 and becomes 1.
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = float(int(input()[i] / 32.0f) > 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(imgop_labelimage_c(levels.data(), out.data(), kSide, kSide));
    reportPixels(state);
}
BENCHMARK(BM_LabelImage)->Unit(benchmark::kMillisecond);

void BM_Watersheds(benchmark::State& state) {
    std::vector<float> out = output();
    for (auto _ : state)
        benchmark::DoNotOptimize(imgop_watersheds_c(input().data(), out.data(), kSide, kSide));
    reportPixels(state);
}
BENCHMARK(BM_Watersheds)->Unit(benchmark::kMillisecond);

void BM_DistanceTransformL2(benchmark::State& state) {
    std::vector<float> sparse(input().size()), out = output();
    // Roughly one pixel in 255 lies above 254, so about 4100 scattered ones remain on a background
    // of zeros.
    for (std::size_t i = 0; i < sparse.size(); ++i)
        sparse[i] = input()[i] > 254.0f ? 1.0f : 0.0f;
    // The last two arguments are the background value, 0, and the norm, where 2 selects Euclidean
    // distance.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_distancetransform_c(sparse.data(), out.data(), kSide, kSide, 0.0f, 2));
    reportPixels(state);
}
BENCHMARK(BM_DistanceTransformL2)->Unit(benchmark::kMillisecond);

void BM_DiscErosion(benchmark::State& state) {
    std::vector<float> out = output();
    const int radius = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_discerosion_c(input().data(), out.data(), kSide, kSide, radius));
    reportPixels(state);
}
// Two radii show how the cost grows with the disc: 2 spans 5 pixels across, 8 spans 17.
BENCHMARK(BM_DiscErosion)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_CannyEdgeImage(benchmark::State& state) {
    std::vector<float> out = output();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_cannyedgeimage_c(input().data(), out.data(), kSide, kSide, 1.5f, 10.0f, 1.0f));
    reportPixels(state);
}
BENCHMARK(BM_CannyEdgeImage)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main(), which parses the benchmark options and runs the functions registered above.
BENCHMARK_MAIN();
