// The grayscale import on arbitrary bytes.
#include "fuzz_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    imgop_fuzz::fuzzImport<1>(data, size, [](auto& b, int w, int h, const char* path) {
        return imgop_importgrayimage_c(b[0].data(), w, h, path);
    });
    return 0;
}
