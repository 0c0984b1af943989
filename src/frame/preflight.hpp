// Header checks made before VIGRA parses an image file: each format's header
// is read by its magic bytes and refused when VIGRA's decoder would crash,
// hang or allocate far beyond what the file can hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imgop {

// Byte ranges of a file that is already open.
class FileBytes {
public:
    FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const { return size_; }
    // True when all n bytes at offset were read into out.
    bool read(std::uint64_t offset, void* out, std::size_t n) const;

private:
    int fd_;
    std::uint64_t size_;
};

// Throws std::runtime_error when the file's header is refused.
void preflight(const FileBytes& file);

}  // namespace imgop
