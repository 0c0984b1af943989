// Strip-by-strip decode of a TIFF file, with error handlers of its own.
#include "frame/tiffstrips.hpp"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <new>
#include <stdexcept>
#include <vector>

namespace imgop {
namespace {

int noteError(TIFF*, void* failed, const char*, const char*, va_list) {
    *static_cast<bool*>(failed) = true;
    return 1;  // handled: libtiff's default handler does not print it
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens a duplicate of fd (TIFFClose closes the descriptor it is given)
// with the handlers above.
TIFF* openWithHandlers(int fd, bool* failed) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, noteError, failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    const int copy = dup(fd);
    TIFF* tiff = copy >= 0 ? TIFFFdOpenExt(copy, "image", "rm", options) : nullptr;
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr && copy >= 0)
        close(copy);
    return tiff;
}

}  // namespace

void checkTiffStrips(int fd) {
    bool failed = false;
    TIFF* tiff = openWithHandlers(fd, &failed);
    if (tiff == nullptr)
        throw std::runtime_error("TIFF cannot be opened");
    try {
        const tmsize_t stripSize = TIFFStripSize(tiff);
        std::vector<unsigned char> strip(stripSize > 0 ? std::size_t(stripSize) : 0);
        const uint32_t strips = TIFFNumberOfStrips(tiff);
        for (uint32_t s = 0; s < strips && !failed && !strip.empty(); ++s)
            if (TIFFReadEncodedStrip(tiff, s, strip.data(), stripSize) < 0)
                failed = true;
        failed = failed || strip.empty();
    } catch (...) {
        TIFFClose(tiff);
        throw;
    }
    TIFFClose(tiff);
    if (failed)
        throw std::runtime_error("TIFF strip cannot be decoded");
}

}  // namespace imgop
