// PNM (PBM, PGM, PPM) header check. A caller sees:
//  - the header, comments included (each ending in a newline), within the
//    first 64 KiB, one whitespace byte before the raster;
//  - maximum value at most 65535;
//  - raw rasters complete; text rasters with enough numbers;
//  - refused whatever the header: raw PBM (VIGRA unpacks its bits wrongly)
//    and text rasters above 8 bits (VIGRA reads two numbers per sample);
//  - at most 2^31-1 decoded bytes.
#include <cstddef>

#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
namespace {

// Reads one header number of a PNM file: whitespace and comments, then
// decimal digits. Comments must end inside the scanned header.
u64 headerNumber(const Bytes& head, std::size_t* pos) {
    std::size_t i = *pos;
    for (;;) {
        require(i < head.size(), "PNM header ends early");
        const unsigned char c = head[i];
        if (c == '#') {
            // VIGRA ends a comment at '\n' only and loops at end of file.
            while (i < head.size() && head[i] != '\n')
                ++i;
            require(i < head.size(), "PNM comment runs to the end");
        } else if (isSpace(c)) {
            ++i;
        } else {
            break;
        }
    }
    *pos = i;
    return parseDecimal(head, pos, "PNM header field is not a number below 2^31");
}

// Counts the whitespace-separated numbers of an ASCII raster, up to `needed`.
// VIGRA turns missing or non-numeric samples into pixels and reports success.
void checkText(const FileBytes& file, u64 start, u64 needed, bool bits) {
    u64 found = 0;
    bool inNumber = false;
    forEachChunk(file, start, file.size() - start, [&](const Bytes& chunk) {
        for (unsigned char c : chunk) {
            if (c >= '0' && c <= '9') {
                // PBM samples are single digits and need no separator.
                if (bits || !inNumber)
                    ++found;
                inNumber = true;
            } else {
                require(isSpace(c), "PNM raster is not numeric");
                inNumber = false;
            }
            if (found >= needed)
                return false;
        }
        return true;
    });
    require(found >= needed, "PNM raster ends early");
}

}  // namespace

void checkPnm(const FileBytes& file) {
    const Bytes head = readHead(file, kMaxTextHeader);
    require(head.size() >= 3, "PNM header ends early");
    const int kind = head[1] - '0';
    // VIGRA's raw PBM decoder unpacks bits wrongly and returns uninitialised
    // memory as pixels; no header check can make it right.
    require(kind != 4, "raw PBM is not decoded correctly");
    const bool bitmap = kind == 1 || kind == 4;
    const u64 bands = kind == 3 || kind == 6 ? 3 : 1;
    std::size_t pos = 2;
    const u64 width = headerNumber(head, &pos);
    const u64 height = headerNumber(head, &pos);
    const u64 maxval = bitmap ? 1 : headerNumber(head, &pos);
    requireSides(width, height);
    // VIGRA writes a constant black image with maximum value 0.
    require(maxval <= 65535, "PNM maximum value out of range");
    // A single whitespace byte separates the header from the raster.
    require(pos < head.size() && isSpace(head[pos]), "PNM header not terminated");
    // For text rasters with samples above 255 VIGRA reads two numbers per
    // sample, runs past the raster and returns uninitialised memory.
    require(kind >= 4 || maxval <= 255, "16-bit text PNM is not decoded correctly");
    const u64 rasterStart = pos + 1;
    const u64 samples = mul(mul(width, height), bands);
    const u64 bytesPerSample = maxval < 256 ? 1 : 2;
    requireOwnDecoderSize(mul(samples, bytesPerSample));
    const u64 available = file.size() - rasterStart;
    if (kind >= 5)
        requireStored(mul(samples, bytesPerSample), available);
    else
        checkText(file, rasterStart, samples, bitmap);
}

}  // namespace formats
}  // namespace imgop
