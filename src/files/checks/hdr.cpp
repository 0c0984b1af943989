// Radiance HDR header check. A caller sees:
//  - the header within the first 64 KiB, lines under 127 bytes without NUL
//    (VIGRA reads them into a 128-byte buffer), a FORMAT=32-bit_rle_rgbe line;
//  - the standard orientation "-Y height +X width";
//  - every row complete: flat (four bytes a pixel), or, for widths 8..32767,
//    run-length encoded, well formed and of the image's width, each row
//    told apart by its first bytes as VIGRA's reader does (it ignores its
//    own "bad scanline" error, prints it, and returns garbage pixels);
//  - at most 2^31-1 decoded bytes (three floats per pixel).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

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

// Walks the rows as VIGRA's decoder reads them, one call of its RGBE
// reader per row. A row that starts with 2, 2 and a byte below 0x80 is
// run-length encoded: its width must be the image's, and per component its
// runs (count > 128: count - 128 copies of one byte) and literals (count
// 1..128 bytes) add up to exactly the width. Any other row is flat, four
// bytes per pixel, those four included.
void checkRows(const Bytes& data, u64 width, u64 height) {
    std::size_t i = 0;
    for (u64 y = 0; y < height; ++y) {
        require(i + 4 <= data.size(), "HDR data ends early");
        if (data[i] != 2 || data[i + 1] != 2 || (data[i + 2] & 0x80)) {
            require(4 * width <= data.size() - i, "HDR data ends early");
            i += std::size_t(4 * width);
            continue;
        }
        require((u64(data[i + 2]) << 8 | data[i + 3]) == width, "bad HDR row header");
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
    // Widths outside 8..32767: flat data only, four bytes per pixel.
    if (width < 8 || width > 0x7fff) {
        requireStored(mul(mul(width, height), 4), available);
        return;
    }
    // The shortest rows must fit before the rows are read (at most 8 bytes
    // a pixel and a 4-byte header each); then every row is walked (the
    // decoder ignores its own "bad scanline data" error and leaves the
    // pixels uninitialised, and prints it).
    const u64 runsPerComponent = (width + 126) / 127;
    requireStored(mul(height, 4 + 4 * 2 * runsPerComponent), available);
    const u64 longest = mul(height, add(mul(width, 8), 4));
    checkRows(readRange(file, pos, std::min(available, longest)), width, height);
}

}  // namespace formats
}  // namespace imgop
