// GIF header check. A caller sees:
//  - version 87a or 89a, a global or local colour table;
//  - the first frame inside the logical screen, LZW code size 2..8, its
//    data sub-blocks complete;
//  - a code stream that uses only defined codes and colours of the table and
//    yields exactly the frame's pixels (VIGRA's decoder indexes out of its
//    tables otherwise);
//  - at most 2^31-1 decoded bytes.
#include <vector>

#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
namespace {

// Reads a chain of GIF data sub-blocks starting at pos; returns the offset
// after the terminator and appends the data to *data when given.
u64 readSubBlocks(const FileBytes& file, u64 pos, Bytes* data) {
    for (;;) {
        unsigned char size = 0;
        require(file.read(pos, &size, 1), "GIF block chain ends early");
        pos += 1;
        if (size == 0)
            return pos;
        require(pos + size <= file.size(), "GIF block leaves the file");
        if (data != nullptr) {
            const Bytes block = readRange(file, pos, size);
            data->insert(data->end(), block.begin(), block.end());
        }
        pos += size;
    }
}

// Runs the LZW code stream of a GIF frame without producing pixels, and
// refuses codes VIGRA's decoder would follow out of its tables: a code not
// yet defined, a first code that is not a literal, a literal beyond the
// colour table, or more or fewer pixels than the frame holds.
void checkLzw(const Bytes& data, unsigned codeSize, u64 colors, u64 pixels) {
    const unsigned clear = 1u << codeSize, end = clear + 1;
    unsigned width = codeSize + 1, next = clear + 2;
    std::vector<u64> length(4096, 1);  // pixels each code stands for
    bool havePrevious = false;
    unsigned previous = 0;
    u64 produced = 0, bitPos = 0;
    const u64 bits = u64(data.size()) * 8;
    while (bitPos + width <= bits) {
        unsigned code = 0;
        for (unsigned b = 0; b < width; ++b, ++bitPos)
            code |= unsigned((data[std::size_t(bitPos / 8)] >> (bitPos % 8)) & 1) << b;
        if (code == clear) {
            width = codeSize + 1;
            next = clear + 2;
            havePrevious = false;
            continue;
        }
        if (code == end)
            break;
        if (!havePrevious) {
            require(code < clear, "GIF code stream starts with an undefined code");
        } else {
            require(code <= next, "GIF code not yet defined");
            if (next < 4096) {
                length[next] = length[previous] + 1;
                ++next;
                if (next == (1u << width) && width < 12)
                    ++width;
            }
        }
        if (code < clear)
            require(code < colors, "GIF pixel beyond the colour table");
        produced += length[code];
        require(produced <= pixels, "GIF frame holds more pixels than its size");
        previous = code;
        havePrevious = true;
    }
    // A frame that ends early makes VIGRA's decoder index its colour map
    // with garbage.
    require(produced == pixels, "GIF frame ends early");
}

}  // namespace

void checkGif(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 13);
    // After the magic "GIF8": "7a" or "9a".
    require((h[4] == '7' || h[4] == '9') && h[5] == 'a', "unknown GIF version");
    const u64 screenWidth = le16(&h[6]), screenHeight = le16(&h[8]);
    requireSides(screenWidth, screenHeight);
    const u64 flags = h[10];
    const u64 globalColors = (flags & 0x80) ? u64(2) << (flags & 7) : 0;
    u64 pos = 13 + 3 * globalColors;
    for (;;) {
        unsigned char introducer = 0;
        require(file.read(pos, &introducer, 1), "GIF has no image");
        if (introducer == 0x21) {  // extension: label, then sub-blocks
            pos = readSubBlocks(file, pos + 2, nullptr);
            continue;
        }
        require(introducer == 0x2C, "GIF has no image");
        const Bytes d = readRange(file, pos, 11);  // descriptor + LZW code size
        const u64 left = le16(&d[1]), top = le16(&d[3]);
        const u64 width = le16(&d[5]), height = le16(&d[7]);
        const u64 imageFlags = d[9];
        // VIGRA decodes the first frame into a buffer of the frame's size
        // and reports the frame's size.
        requireSides(width, height);
        require(left + width <= screenWidth && top + height <= screenHeight,
                "GIF frame outside the screen");
        u64 codeStart = pos + 10;
        u64 colors = globalColors;
        if (imageFlags & 0x80) {
            colors = u64(2) << (imageFlags & 7);
            codeStart += 3 * colors;
        }
        require(colors > 0, "GIF without colour table");
        unsigned char codeSize = 0;
        require(file.read(codeStart, &codeSize, 1), "GIF image data missing");
        require(codeSize >= 2 && codeSize <= 8, "bad GIF code size");
        const u64 pixels = mul(width, height);
        requireOwnDecoderSize(mul(pixels, 3));
        const u64 dataStart = codeStart + 1;
        Bytes lzw;
        readSubBlocks(file, dataStart, &lzw);
        requireCompressed(pixels, lzw.size());
        checkLzw(lzw, codeSize, colors, pixels);
        return;
    }
}

}  // namespace formats
}  // namespace imgop
