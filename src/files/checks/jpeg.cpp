// JPEG header check. A caller sees:
//  - markers up to the first frame header, each segment of length >= 2;
//  - the frame's size bounded by the compression ratio every format is held
//    to: a 1 KB progressive JPEG of 60000 x 60000 makes libjpeg allocate
//    gigabytes.
// libjpeg checks the entropy data itself when decoding.
#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
void checkJpeg(const FileBytes& file) {
    u64 pos = 2;
    for (;;) {
        const Bytes m = readRange(file, pos, 2);
        require(m[0] == 0xff, "JPEG marker expected");
        const unsigned marker = m[1];
        if (marker == 0xff) {  // fill byte
            pos += 1;
            continue;
        }
        pos += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;  // markers without a segment
        require(marker != 0xd9 && marker != 0xda, "JPEG without frame header");
        const Bytes lengthBytes = readRange(file, pos, 2);
        const u64 length = be16(lengthBytes.data());
        require(length >= 2, "bad JPEG segment length");
        const bool frame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            const Bytes f = readRange(file, pos + 2, 6);
            const u64 precision = f[0], height = be16(&f[1]), width = be16(&f[3]);
            const u64 components = f[5];
            requireSides(width, height);
            require(components >= 1, "JPEG without components");
            requireCompressed(mul(mul(width, height), components * (precision > 8 ? 2 : 1)),
                              file.size());
            return;
        }
        pos += length;
    }
}

}  // namespace formats
}  // namespace imgop
