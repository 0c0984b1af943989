// Header checks made before any decoder sees an image file: the format is
// told by its magic bytes, and the header is refused when the decoder would
// crash, hang, return invented pixels or allocate far beyond what the file
// can hold. Every format gets the same three kinds of limit:
//  - the header itself complete and consistent (VIGRA's own decoders read
//    missing fields as uninitialised memory and loop at end of file);
//  - the pixel data the header promises must fit in the file: exactly for
//    uncompressed data, within a compression ratio for compressed data;
//  - sizes that the decoders compute in 32 bits must not wrap.
// The rules of each format open its file in files/checks/.
#pragma once

#include "files/checks/bytes.hpp"
#include "files/format.hpp"

namespace imgop {

// The file's format. Throws std::runtime_error when the magic bytes are
// those of no format read here, or the header is refused.
ImageFormat preflight(const FileBytes& file);

}  // namespace imgop
