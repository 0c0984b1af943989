// Runs the five file entry points on every file named on the command line,
// with buffers of the queried size, and writes the pixels of every
// successful import to /dev/null: run under valgrind, it reports reads of
// uninitialised or out-of-bounds memory inside the decoders, which the
// AddressSanitizer fuzz targets cannot see in the uninstrumented VIGRA
// library. scripts/valgrind-sweep.sh runs it over the fuzz corpora.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "harness.hpp"
#include "imgop.h"

namespace {

bool drain(int sink, const std::vector<float>& band) {
    return write(sink, band.data(), band.size() * sizeof(float)) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int sink = open("/dev/null", O_WRONLY);
    if (sink < 0)
        return 2;
    int read = 0;
    for (int i = 1; i < argc; ++i) {
        const char* path = argv[i];
        int width = get_width_c(path), height = get_height_c(path);
        get_numbands_c(path);
        if (width <= 0 || height <= 0 || long(width) * long(height) > imgop_fuzz::kMaxHostPixels)
            width = height = 1;
        const std::size_t n = std::size_t(width) * std::size_t(height);
        std::vector<float> gray(n, 0.0f), red(n, 0.0f), green(n, 0.0f), blue(n, 0.0f);
        if (imgop_importgrayimage_c(gray.data(), width, height, path) == IMGOP_OK) {
            ++read;
            if (!drain(sink, gray))
                return 2;
        }
        if (imgop_importrgbimage_c(red.data(), green.data(), blue.data(), width, height, path) ==
            IMGOP_OK) {
            ++read;
            if (!drain(sink, red) || !drain(sink, green) || !drain(sink, blue))
                return 2;
        }
    }
    std::printf("imgop_sweep: %d files, %d imports read\n", argc - 1, read);
    return 0;
}
