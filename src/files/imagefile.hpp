// Opening image files for reading: the one place every query and import
// goes through before a decoder parses a file.
#pragma once

#include <memory>

#include <vigra/codec.hxx>

#include "files/decoders/whole_image_decoder.hpp"

namespace imgop {

// An image file open for reading: a regular file whose header passed the
// preflight checks, and the decoder of that same file. The file is opened
// once: PNG, JPEG and TIFF are read from duplicates of its descriptor by
// the decoders of files/decoders/, the other formats by VIGRA's decoders
// through /proc/self/fd, so a file replaced after the checks is never
// decoded.
class ImageFile {
public:
    // Throws std::runtime_error when the path is not a regular file or its
    // header is refused, and whatever the decoder throws for an unreadable
    // file.
    explicit ImageFile(const char* path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    vigra::Decoder& decoder() { return *decoder_; }
    // Decodes the whole image where the decoder can (PNG, JPEG, TIFF), so
    // that every error is known before a sample is read, and returns true;
    // false for VIGRA's decoders, which can still fail while samples are
    // read. Throws on errors.
    bool decodeAhead();

private:
    int fd_ = -1;
    std::unique_ptr<vigra::Decoder> decoder_;
    WholeImageDecoder* whole_ = nullptr;  // decoder_, when it is one of ours
};

}  // namespace imgop
