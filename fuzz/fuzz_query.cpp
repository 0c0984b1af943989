// The three file queries on arbitrary bytes: nothing printed, and the
// answers consistent.
#include "harness.hpp"
#include "imgop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = imgop_fuzz::writeInput(data, size);
    int width = 0, height = 0, bands = 0;
    imgop_fuzz::expectSilent([&] {
        width = get_width_c(path);
        height = get_height_c(path);
        bands = get_numbands_c(path);
    });
    // A file is either read (all three positive) or refused (all three 0).
    if ((width > 0) != (height > 0) || (width > 0) != (bands > 0))
        std::abort();
    return 0;
}
