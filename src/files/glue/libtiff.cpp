// Opening libtiff handles with handlers of their own.
#include "files/glue/libtiff.hpp"

#include <unistd.h>

#include <new>

namespace imgop {

TIFF* openTiffHandle(int fd, const char* mode, TIFFErrorHandlerExtR onMessage, void* data) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onMessage, data);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onMessage, data);
    const int copy = dup(fd);  // TIFFClose closes the descriptor it is given
    TIFF* tiff = copy >= 0 ? TIFFFdOpenExt(copy, "image", mode, options) : nullptr;
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr && copy >= 0)
        close(copy);
    return tiff;
}

}  // namespace imgop
