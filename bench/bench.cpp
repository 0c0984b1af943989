// Throughput of representative entry points on a 1024 x 1024 image.
//   cmake -S . -B build/bench -DIMGOP_BENCH=ON && cmake --build build/bench
//   build/bench/bench/imgop_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "imgop.h"

namespace {

constexpr int kSide = 1024;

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

std::vector<float> output() { return std::vector<float>(std::size_t(kSide) * kSide); }

void reportPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_ExportImportTiff(benchmark::State& state) {
    const std::string path = "/tmp/imgop_bench.tif";
    std::vector<float> out = output();
    for (auto _ : state) {
        imgop_exportgrayimage_c(input().data(), kSide, kSide, path.c_str());
        benchmark::DoNotOptimize(imgop_importgrayimage_c(out.data(), kSide, kSide, path.c_str()));
    }
    std::remove(path.c_str());
    reportPixels(state);
}
BENCHMARK(BM_ExportImportTiff)->Unit(benchmark::kMillisecond);

void BM_Convolve5x5(benchmark::State& state) {
    std::vector<float> out = output();
    std::vector<double> kernel(25, 1.0 / 25);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_convolveimage_c(input().data(), out.data(), kernel.data(), kSide, kSide, 5, 5));
    reportPixels(state);
}
BENCHMARK(BM_Convolve5x5)->Unit(benchmark::kMillisecond);

void BM_GaussianSmoothing(benchmark::State& state) {
    std::vector<float> out = output();
    const float scale = float(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            imgop_gaussiansmoothing_c(input().data(), out.data(), kSide, kSide, scale));
    reportPixels(state);
}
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

}  // namespace

BENCHMARK_MAIN();
