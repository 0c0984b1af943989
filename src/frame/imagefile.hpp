// Opening image files for reading: the one place every query and import
// goes through before VIGRA parses a file.
#pragma once

#include <memory>

#include <vigra/codec.hxx>

namespace imgop {

// An image file open for reading: a regular file whose header passed the
// preflight checks, and the VIGRA decoder of that same file. The file is
// opened once; VIGRA reads it through /proc/self/fd, so a file replaced
// after the checks is never decoded.
class ImageFile {
public:
    // Throws std::runtime_error when the path is not a regular file or its
    // header is refused, and whatever VIGRA throws for an unreadable file.
    explicit ImageFile(const char* path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    vigra::Decoder& decoder() { return *decoder_; }
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::unique_ptr<vigra::Decoder> decoder_;
};

}  // namespace imgop
