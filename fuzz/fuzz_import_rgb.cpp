// The colour import on arbitrary bytes.
#include "fuzz_import.hpp"

// Passes each input to the three-plane import through fuzzImport<3>, which aborts when a check
// fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    imgop_fuzz::fuzzImport<3>(data, size, [](auto& b, int w, int h, const char* path) {
        return imgop_importrgbimage_c(b[0].data(), b[1].data(), b[2].data(), w, h, path);
    });
    return 0;
}
