// Runs one import on arbitrary bytes, with buffers of the size the queries
// report, and checks that a refused import left the buffers untouched and
// that nothing was printed.
#pragma once

#include <vector>

#include "harness.hpp"
#include "imgop.h"
#include "sentinel.hpp"

namespace imgop_fuzz {

// import(buffers, width, height, path) returns the status.
template <int Bands, class Import>
void fuzzImport(const std::uint8_t* data, std::size_t size, Import import) {
    const char* path = writeInput(data, size);
    int width = 0, height = 0;
    expectSilent([&] {
        width = get_width_c(path);
        height = get_height_c(path);
    });
    if (width <= 0 || height <= 0 || long(width) * long(height) > kMaxHostPixels)
        width = height = 1;
    imgop_test::Bands bands =
        imgop_test::sentinelBands(Bands, std::size_t(width) * std::size_t(height));
    int status = -1;
    expectSilent([&] { status = import(bands, width, height, path); });
    if (status < 0 || status > 3)
        std::abort();
    // Nothing is written on failure.
    if (status != 0 && !imgop_test::untouched(bands))
        std::abort();
}

}  // namespace imgop_fuzz
