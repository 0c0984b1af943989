// PNG header check. A caller sees:
//  - the full signature and the IHDR chunk first;
//  - width and height bounded by the compression ratio every format is held
//    to (any size the header claims tells the host to allocate it).
// libpng checks the chunks and the image data itself when decoding.
#include <cstring>

#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
void checkPng(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 8 + 8 + 13);
    // After the magic "\x89PNG": the rest of the signature, then IHDR.
    require(std::memcmp(&h[4], "\r\n\x1a\n", 4) == 0 && std::memcmp(&h[12], "IHDR", 4) == 0 &&
                be32(&h[8]) == 13,
            "PNG without header chunk");
    const u64 width = be32(&h[16]), height = be32(&h[20]), depth = h[24], type = h[25];
    requireSides(width, height);
    // Samples per pixel by colour type; palette images decode to RGB.
    const u64 channels = type == 2 || type == 3 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    requireCompressed(mul(mul(width, height), channels * (depth > 8 ? 2 : 1)), file.size());
}

}  // namespace formats
}  // namespace imgop
