// Radiance HDR header check. A caller sees:
//  - the header within the first 64 KiB, lines under 127 bytes without NUL
//    (VIGRA reads them into a 128-byte buffer), a FORMAT=32-bit_rle_rgbe line;
//  - the standard orientation "-Y height +X width";
//  - flat data complete, or every run-length row well formed and of the
//    image's width (VIGRA ignores its own "bad scanline" error);
//  - at most 2^31-1 decoded bytes (three floats per pixel).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "frame/formats/bytes.hpp"
#include "frame/formats/checks.hpp"

namespace imgop {
namespace formats {
namespace {

// Reads "<sign><axis> <digits>" at *pos of the resolution line.
u64 axis(const Bytes& head, std::size_t* pos, const char* label) {
    require(*pos + 3 <= head.size() && std::memcmp(&head[*pos], label, 3) == 0,
            "unsupported HDR orientation");
    *pos += 3;
    return parseDecimal(head, pos, "HDR size is not a number below 2^31");
}

// Walks the run-length rows of an RGBE file: each row a header 2, 2, width,
// then per component runs (count > 128: count - 128 copies of one byte) and
// literals (count 1..128 bytes) that add up to exactly the width.
void checkRows(const Bytes& data, u64 width, u64 height) {
    std::size_t i = 0;
    for (u64 y = 0; y < height; ++y) {
        require(i + 4 <= data.size() && data[i] == 2 && data[i + 1] == 2 &&
                    (u64(data[i + 2]) << 8 | data[i + 3]) == width,
                "bad HDR row header");
        i += 4;
        for (int component = 0; component < 4; ++component) {
            for (u64 x = 0; x < width;) {
                require(i < data.size(), "HDR row ends early");
                const u64 count = data[i];
                const bool run = count > 128;
                const u64 n = run ? count - 128 : count;
                require(n >= 1 && n <= width - x, "bad HDR run");
                i += run ? 2 : 1 + std::size_t(n);
                require(i <= data.size(), "HDR row ends early");
                x += n;
            }
        }
    }
}

}  // namespace

void checkHdr(const FileBytes& file) {
    const Bytes head = readHead(file, kMaxTextHeader);
    // Header lines up to an empty line. The decoder reads lines into a
    // 128-byte buffer, so a longer line would be split and misread.
    std::size_t pos = 0;
    bool rgbe = false;  // the decoder requires the FORMAT line
    for (;;) {
        const auto end = std::find(head.begin() + long(pos), head.end(), '\n');
        require(end != head.end(), "HDR header not terminated");
        const std::size_t length = std::size_t(end - head.begin()) - pos;
        require(length < 127, "HDR header line too long");
        const std::string line(head.begin() + long(pos), end);
        // The decoder takes a NUL byte for the end of its line buffer.
        require(line.find('\0') == std::string::npos, "NUL byte in HDR header");
        pos += length + 1;
        if (line.empty())
            break;
        if (line.rfind("FORMAT=", 0) == 0)
            rgbe = line == "FORMAT=32-bit_rle_rgbe";
    }
    require(rgbe, "HDR format is not RGBE");
    // The decoder reads only the standard orientation, "-Y height +X width".
    const u64 height = axis(head, &pos, "-Y ");
    require(pos < head.size() && head[pos] == ' ', "bad HDR resolution line");
    ++pos;
    const u64 width = axis(head, &pos, "+X ");
    require(pos < head.size() && head[pos] == '\n', "bad HDR resolution line");
    ++pos;
    requireSides(width, height);
    // The decoder holds the whole image as three floats per pixel.
    requireOwnDecoderSize(mul(mul(width, height), 12));
    const u64 available = file.size() - pos;
    // Flat data: four bytes per pixel. Always for widths outside 8..32767;
    // otherwise when the first row lacks the run-length row header.
    const u64 flatBytes = mul(mul(width, height), 4);
    const bool flatWidth = width < 8 || width > 0x7fff;
    unsigned char first[4] = {};
    if (flatWidth || !file.read(pos, first, 4) || first[0] != 2 || first[1] != 2 ||
        (first[2] & 0x80)) {
        requireStored(flatBytes, available);
        return;
    }
    // Run-length rows: the shortest possible ones must fit before the rows
    // are read; then every row is walked (the decoder ignores its own
    // "bad scanline data" error and leaves the pixels uninitialised).
    const u64 runsPerComponent = (width + 126) / 127;
    requireStored(mul(height, 4 + 4 * 2 * runsPerComponent), available);
    checkRows(readRange(file, pos, available), width, height);
}

}  // namespace formats
}  // namespace imgop
