// VIFF (.xv) header check. A caller sees:
//  - the full 1024-byte header, release 1 version 3, either byte order;
//  - one image of at least one band, raw data, implicit locations, no colour
//    map (the only layout whose data size follows from the header);
//  - byte, short, int, float or double samples, all in the file;
//  - at most 2^31-1 decoded bytes.
#include "files/formats/bytes.hpp"
#include "files/formats/checks.hpp"

namespace imgop {
namespace formats {
void checkViff(const FileBytes& file) {
    // The header is a fixed 1024 bytes.
    const Bytes h = readRange(file, 0, 1024);
    // After the magic 0xab 0x01: release 1, version 3.
    require(h[2] == 1 && h[3] == 3, "unknown VIFF version");
    const bool bigEndian = h[4] == 0x2;
    require(bigEndian || h[4] == 0x8, "unknown VIFF byte order");
    auto field = [&](std::size_t offset) {
        return bigEndian ? be32(&h[offset]) : le32(&h[offset]);
    };
    const u64 width = field(520), height = field(524);
    const u64 locationType = field(548), images = field(556), bands = field(560);
    const u64 storage = field(564), encoding = field(568), mapScheme = field(572);
    requireSides(width, height);
    require(images == 1 && bands >= 1, "VIFF image or band count");
    // Implicit locations, raw data and no colour map: the only layout VIGRA
    // writes, and the only one whose data size follows from the header.
    require(locationType == 1 && encoding == 0 && mapScheme == 0, "unsupported VIFF layout");
    // Storage types: byte, short, int, float, double.
    const struct { u64 storage, bytes; } kSampleBytes[] = {{1, 1}, {2, 2}, {4, 4}, {5, 4}, {9, 8}};
    u64 bytesPerSample = 0;
    for (const auto& type : kSampleBytes)
        if (type.storage == storage)
            bytesPerSample = type.bytes;
    require(bytesPerSample != 0, "unsupported VIFF storage type");
    const u64 dataBytes = mul(mul(mul(width, height), bands), bytesPerSample);
    requireOwnDecoderSize(dataBytes);
    requireStored(dataBytes, file.size() - 1024);
}

}  // namespace formats
}  // namespace imgop
