// The completeness check of the files VIGRA's own encoders write. A failed
// write leaves a file that stops short of what the encoder meant to write:
// a stored size is compared exactly, a chunked file is walked to its end
// marker, which must end the file.
#include <sys/stat.h>

#include <cstdint>
#include <stdexcept>

#include "files/checks/bytes.hpp"
#include "files/encoders/encoders.hpp"
#include "files/encoders/write_failure.hpp"

namespace imgop {
namespace {

using formats::Bytes;
using formats::u64;

// PNG: the signature, then chunks (length, type, data, CRC) up to IEND,
// which ends the file.
void requirePngComplete(const FileBytes& file) {
    u64 at = 8;
    for (;;) {
        unsigned char head[8];
        requireWrite(file.read(at, head, 8), "PNG ends before IEND");
        const u64 next = at + 12 + formats::be32(head);
        if (head[4] == 'I' && head[5] == 'E' && head[6] == 'N' && head[7] == 'D') {
            requireWrite(next == file.size(), "PNG does not end with IEND");
            return;
        }
        at = next;
    }
}

// Skips the sub-blocks at *at, up to and including the empty one.
void skipSubBlocks(const FileBytes& file, u64* at) {
    for (;;) {
        unsigned char count;
        requireWrite(file.read(*at, &count, 1), "GIF ends inside a block");
        *at += 1 + u64(count);
        if (count == 0)
            return;
    }
}

u64 colourTableBytes(unsigned char flags) {
    return (flags & 0x80) ? 3 * (u64(2) << (flags & 7)) : 0;
}

// GIF: header and screen descriptor, then extensions and images up to the
// trailer, which ends the file.
void requireGifComplete(const FileBytes& file) {
    unsigned char screen[13];
    requireWrite(file.read(0, screen, 13), "GIF ends in its header");
    u64 at = 13 + colourTableBytes(screen[10]);
    for (;;) {
        unsigned char kind;
        requireWrite(file.read(at, &kind, 1), "GIF ends before its trailer");
        if (kind == 0x3b) {
            requireWrite(at + 1 == file.size(), "GIF does not end with its trailer");
            return;
        }
        if (kind == 0x21) {
            at += 2;
        } else {
            requireWrite(kind == 0x2c, "GIF block of unknown kind");
            unsigned char image[10];
            requireWrite(file.read(at, image, 10), "GIF ends in an image descriptor");
            at += 10 + colourTableBytes(image[9]) + 1;  // and the LZW code size
        }
        skipSubBlocks(file, &at);
    }
}

// PNM: VIGRA's header is four lines (magic, comment, size, maximum).
u64 pnmHeaderBytes(const FileBytes& file) {
    const Bytes head = formats::readHead(file, 256);
    int lines = 0;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (head[i] == '\n' && ++lines == 4)
            return i + 1;
    failWrite("PNM header incomplete");
}

u64 storedBytes(ImageFormat format, const FileBytes& file, u64 width, u64 height, u64 bands) {
    switch (format) {
    case ImageFormat::Bmp:  // headers, gray palette, rows padded to 4 bytes
        return 54 + (bands == 1 ? 1024 : 0) + (width * bands + 3) / 4 * 4 * height;
    case ImageFormat::Pnm:
        return pnmHeaderBytes(file) + width * height * bands;
    case ImageFormat::Sun:  // VIGRA writes one row more than the header counts
        return 32 + width * bands * (height + 1);
    case ImageFormat::Viff:  // float samples
        return 1024 + width * height * bands * 4;
    default:
        failWrite("not a format VIGRA writes here");
    }
}

}  // namespace

void requireComplete(ImageFormat format, int fd, unsigned width, unsigned height, unsigned bands) {
    struct stat info;
    requireWrite(fstat(fd, &info) == 0, "written file cannot be examined");
    const FileBytes file(fd, std::uint64_t(info.st_size));
    if (format == ImageFormat::Png)
        return requirePngComplete(file);
    if (format == ImageFormat::Gif)
        return requireGifComplete(file);
    requireWrite(file.size() == storedBytes(format, file, width, height, bands),
                 "written file is incomplete");
}

}  // namespace imgop
