// Shared by the fuzz targets: every input is written to a file of its own
// process, because the entry points read files by path.
#pragma once

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// Runs `calls` with fd 1 and 2 going to a scratch file, and aborts when
// anything was written there: the entry points print nothing. Sanitizer
// reports go to the real stderr meanwhile.
template <class Calls>
void expectSilent(Calls calls) {
    static const int scratch = memfd_create("imgop-fuzz-output", 0);
    static const int realStderr = [] {
        const int fd = dup(2);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(fd)));
        return fd;
    }();
    if (scratch < 0 || realStderr < 0 || ftruncate(scratch, 0) != 0)
        std::abort();
    std::fflush(nullptr);
    const int out = dup(1);
    if (out < 0 || dup2(scratch, 1) < 0 || dup2(scratch, 2) < 0)
        std::abort();
    calls();
    std::fflush(nullptr);
    if (dup2(out, 1) < 0 || dup2(realStderr, 2) < 0)
        std::abort();
    close(out);
    struct stat info {};
    if (fstat(scratch, &info) != 0 || info.st_size != 0) {
        std::fprintf(stderr, "imgop_fuzz: the entry points wrote %lld bytes to fd 1 or 2\n",
                     static_cast<long long>(info.st_size));
        std::abort();
    }
}

// Host buffers larger than this are not allocated: the import is then
// called with a 1 x 1 size (the size-mismatch path).
constexpr long kMaxHostPixels = 16L << 20;

}  // namespace imgop_fuzz
