// libtiff handles whose messages go to handlers of that handle alone, for
// the decoder and the encoder alike: libtiff's process-wide handlers are
// never called and nothing is printed.
#pragma once

#include <tiffio.h>

namespace imgop {

// Opens a duplicate of fd in `mode` ("rm", "w"; fd stays open), every
// error and warning going to onMessage with `data`. nullptr when libtiff
// cannot open it; throws std::bad_alloc.
TIFF* openTiffHandle(int fd, const char* mode, TIFFErrorHandlerExtR onMessage, void* data);

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

}  // namespace imgop
