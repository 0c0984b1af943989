// The encoders the library drives itself, and the check that a file VIGRA's
// own encoders wrote is complete.
#pragma once

#include <memory>
#include <string>

#include <vigra/codec.hxx>

#include "files/format.hpp"

namespace imgop {

// TIFF, JPEG and HDR are encoded here, writing to `fd` with every result
// checked and every codec message kept from the process's output; the
// bytes are those of VIGRA's own encoders. Throws std::runtime_error on a
// write or codec failure, from any call up to and including close().
std::unique_ptr<vigra::Encoder> tiffEncoder(int fd);
std::unique_ptr<vigra::Encoder> jpegEncoder(int fd);
std::unique_ptr<vigra::Encoder> hdrEncoder(int fd);

// VIGRA's BMP, GIF, PNG, PNM, SUN and VIFF encoders drop the result of a
// late write (a buffered write, the final flush): a file they wrote is
// checked here to hold every byte they meant to write. Throws
// std::runtime_error when it is shorter or ends early.
void requireComplete(ImageFormat format, int fd, unsigned width, unsigned height, unsigned bands);

}  // namespace imgop
