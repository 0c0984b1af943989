// libjpeg's messages kept inside the library, for the decoder and the
// encoder alike: an error jumps back to the caller's setjmp, nothing is
// printed, and a warning about the image data is noted.
#pragma once

#include <cstdio>  // before jpeglib.h, which needs FILE

#include <jpeglib.h>

#include <csetjmp>

namespace imgop {

struct JpegErrors {
    jpeg_error_mgr pub;  // first: libjpeg passes &pub
    std::jmp_buf jump;
    // A warning other than those about metadata (an unknown JFIF revision
    // or Adobe transform code, a bad ICC marker): corrupt or missing
    // entropy data, for which libjpeg invents pixels.
    bool dataWarning = false;
};

// Sets up errors with these handlers; the result is the compress or
// decompress structure's err.
jpeg_error_mgr* quietErrors(JpegErrors* errors);

}  // namespace imgop
