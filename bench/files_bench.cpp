// Import of a 4000 x 3000 16-bit RGB LZW TIFF through the library, next to
// VIGRA's plain importImage of the same file (the reference it must stay
// within 10% of): compare the two in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "imgop.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Written once: smooth ramps with some texture, so that LZW has work to do.
const std::string& lzwTiff() {
    static const std::string path = [] {
        const std::string p = "/tmp/imgop_bench_rgb16_lzw.tif";
        vigra::BasicImage<vigra::RGBValue<vigra::UInt16>> image(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                image(x, y) = vigra::RGBValue<vigra::UInt16>(vigra::UInt16(x * 16 + (y & 7)),
                                                             vigra::UInt16(y * 21 + (x % 13)),
                                                             vigra::UInt16((x * y) & 0xffff));
        vigra::ImageExportInfo info(p.c_str());
        info.setPixelType("UINT16");
        info.setCompression("LZW");
        vigra::exportImage(vigra::srcImageRange(image), info);
        return p;
    }();
    return path;
}

void BM_ImportRgbTiff16Lzw(benchmark::State& state) {
    const std::size_t n = std::size_t(kWidth) * kHeight;
    std::vector<float> red(n), green(n), blue(n);
    const std::string& path = lzwTiff();
    for (auto _ : state)
        if (imgop_importrgbimage_c(red.data(), green.data(), blue.data(), kWidth, kHeight,
                                   path.c_str()) != IMGOP_OK)
            state.SkipWithError("import failed");
}
BENCHMARK(BM_ImportRgbTiff16Lzw)->Unit(benchmark::kMillisecond);

void BM_VigraImportRgbTiff16Lzw(benchmark::State& state) {
    vigra::FRGBImage image(kWidth, kHeight);
    const std::string& path = lzwTiff();
    for (auto _ : state) {
        vigra::ImageImportInfo info(path.c_str());
        vigra::importImage(info, vigra::destImage(image));
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_VigraImportRgbTiff16Lzw)->Unit(benchmark::kMillisecond);

}  // namespace
