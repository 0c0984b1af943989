// BMP header check. A caller sees:
//  - a Windows 3 header (40 bytes) or its V4/V5 extension (108, 124 bytes),
//    1 plane, 1, 8 or 24 bits (VIGRA reads 4-bit files wrongly);
//  - uncompressed, or RLE8 with 8 bits;
//  - the full colour map of 2^bits entries inside the file;
//  - uncompressed rows complete; an RLE8 stream of the size the header
//    gives that stays inside the image and ends with the end-of-bitmap code;
//  - at most 2^31-1 decoded bytes (VIGRA holds the image as 8-bit RGB).
#include <cstddef>

#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
namespace {

// Walks an RLE8 stream and refuses any run, delta or absolute block
// that leaves the image or the stream, and a stream without the
// end-of-bitmap code (VIGRA's RLE decoder loops forever without it).
void checkRle(const Bytes& data, u64 width, u64 height) {
    u64 x = 0, y = 0;
    std::size_t i = 0;
    for (;;) {
        require(i + 2 <= data.size(), "RLE stream without end of bitmap");
        const u64 count = data[i], code = data[i + 1];
        i += 2;
        if (count > 0) {
            require(y < height && x + count <= width, "RLE run leaves the image");
            x += count;
        } else if (code == 0) {  // end of line
            x = 0;
            ++y;
            require(y <= height, "RLE lines beyond the image");
        } else if (code == 1) {  // end of bitmap
            return;
        } else if (code == 2) {  // delta
            require(i + 2 <= data.size(), "RLE stream ends early");
            x += data[i];
            y += data[i + 1];
            i += 2;
            require(x <= width && y < height, "RLE delta leaves the image");
        } else {  // absolute block of `code` pixels, padded to 16 bits
            require(y < height && x + code <= width, "RLE block leaves the image");
            i += std::size_t((code + 1) / 2 * 2);
            require(i <= data.size(), "RLE block leaves the file");
            x += code;
        }
    }
}

}  // namespace

void checkBmp(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 54);
    const u64 dataOffset = le32(&h[10]);
    const u64 infoSize = le32(&h[14]);
    const std::int64_t width = signed32(le32(&h[18]));
    const std::int64_t height = signed32(le32(&h[22]));
    const u64 planes = le16(&h[26]);
    const u64 bits = le16(&h[28]);
    const u64 compression = le32(&h[30]);
    const u64 colorsUsed = le32(&h[46]);
    // The Windows 3 header (40 bytes) or its V4/V5 extensions (108, 124),
    // which VIGRA reads as a Windows 3 header. OS/2 headers have another
    // layout.
    require(infoSize >= 40 && infoSize <= 124, "unsupported BMP header");
    const u64 mapStart = 14 + infoSize;
    require(width >= 1 && height >= 1, "BMP size not positive");
    requireSides(u64(width), u64(height));
    require(planes == 1, "BMP planes not 1");
    // VIGRA's 4-bit decoder shifts each byte by 1 instead of 4 and returns
    // wrong pixels for nearly every file: 4-bit files are refused.
    require(bits == 1 || bits == 8 || bits == 24, "unsupported BMP depth");
    require(compression == 0 || (compression == 1 && bits == 8), "unsupported BMP compression");
    u64 mapBytes = 0;
    if (bits <= 8) {
        const u64 colors = colorsUsed != 0 ? colorsUsed : u64(1) << bits;
        require(colors <= u64(1) << bits, "BMP colour map too large");
        mapBytes = 4 * colors;
        // VIGRA reads a full map of 2^bits entries whatever the header says;
        // past the end of the file its stream fails and the RLE decoder loops.
        require(mapStart + (u64(4) << bits) <= file.size(),
                "file too short for the BMP colour map");
    }
    require(mapStart + mapBytes <= dataOffset && dataOffset <= file.size(),
            "BMP data offset outside");
    // VIGRA holds the whole image as 8-bit RGB or gray.
    const u64 pixels = mul(u64(width), u64(height));
    requireOwnDecoderSize(mul(pixels, 3));
    const u64 available = file.size() - dataOffset;
    if (compression == 0) {
        const u64 rowBytes = mul(u64(width), bits) / 32 * 4 + (mul(u64(width), bits) % 32 ? 4 : 0);
        requireStored(mul(rowBytes, u64(height)), available);
        return;
    }
    // The RLE decoder reads exactly the stream size the header gives and
    // loops forever when that is 0 or the stream ends before the image.
    const u64 streamBytes = le32(&h[34]);
    require(streamBytes >= 2 && streamBytes <= available, "BMP RLE stream size");
    requireCompressed(pixels, streamBytes);
    checkRle(readRange(file, dataOffset, streamBytes), u64(width), u64(height));
}

}  // namespace formats
}  // namespace imgop
