// Shared by the fuzz targets: every input is written to a file of its own
// process, because the entry points read files by path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace imgop_fuzz {

inline const std::string& inputPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                        "/imgop-fuzz-" + std::to_string(getpid()) + ".img";
        static std::string removeAtExit = p;
        std::atexit([] { unlink(removeAtExit.c_str()); });
        return p;
    }();
    return path;
}

// Writes the input to the process's file and returns its path.
inline const char* writeInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = inputPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path.c_str();
}

// Host buffers larger than this are not allocated: the import is then
// called with a 1 x 1 size (the size-mismatch path).
constexpr long kMaxHostPixels = 16L << 20;

}  // namespace imgop_fuzz
