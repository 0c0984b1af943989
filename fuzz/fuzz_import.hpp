// Runs one import on arbitrary bytes, with buffers of the size the queries
// report, and checks that a refused import left the buffers untouched.
#pragma once

#include <cstring>
#include <vector>

#include "harness.hpp"
#include "imgop.h"

namespace imgop_fuzz {

constexpr float kSentinel = -12345.5f;

inline bool untouched(const std::vector<float>& buffer) {
    for (float v : buffer)
        if (std::memcmp(&v, &kSentinel, sizeof v) != 0)
            return false;
    return true;
}

// import(buffers, width, height, path) returns the status.
template <int Bands, class Import>
void fuzzImport(const std::uint8_t* data, std::size_t size, Import import) {
    const char* path = writeInput(data, size);
    int width = get_width_c(path), height = get_height_c(path);
    if (width <= 0 || height <= 0 || long(width) * long(height) > kMaxHostPixels)
        width = height = 1;
    std::vector<std::vector<float>> bands(
        Bands, std::vector<float>(std::size_t(width) * std::size_t(height), kSentinel));
    const int status = import(bands, width, height, path);
    if (status < 0 || status > 3)
        std::abort();
    // Nothing is written on failure.
    if (status != 0)
        for (const auto& band : bands)
            if (!untouched(band))
                std::abort();
}

}  // namespace imgop_fuzz
