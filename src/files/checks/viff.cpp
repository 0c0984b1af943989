// VIFF (.xv) header check. A caller sees:
//  - the full 1024-byte header, release 1 version 3, either byte order;
//  - one image of at least one band, raw data, implicit locations;
//  - byte, short, int, float or double samples, all in the file;
//  - or a single band of byte, short or int indices into one colour map of
//    byte, short, int or float cells (VIGRA gives one band per map column,
//    three for an RGB map); the map, whose size the header gives, in the
//    file before the samples;
//  - at most 2^31-1 decoded bytes.
#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
namespace {

struct SampleType {
    u64 storage, bytes;
};

// The bytes of one sample of a storage type code; 0 when unknown.
template <std::size_t N>
u64 sampleBytes(u64 storage, const SampleType (&types)[N]) {
    for (const SampleType& type : types)
        if (type.storage == storage)
            return type.bytes;
    return 0;
}

}  // namespace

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
    // Implicit locations and raw data: the only layout VIGRA writes, and the
    // only one whose data size follows from the header.
    require(locationType == 1 && encoding == 0, "unsupported VIFF layout");
    const u64 bytesPerSample = sampleBytes(storage, {{1, 1}, {2, 2}, {4, 4}, {5, 4}, {9, 8}});
    require(bytesPerSample != 0, "unsupported VIFF storage type");
    const u64 dataBytes = mul(mul(mul(width, height), bands), bytesPerSample);
    if (mapScheme == 0) {
        requireOwnDecoderSize(dataBytes);
        requireStored(dataBytes, file.size() - 1024);
        return;
    }
    // A colour map: one per band, shared or grouped; for one band all three
    // are the same single map. (VIGRA sizes its tables for one map only and
    // overruns them with several.) Indices are integers; VIGRA refuses an
    // index beyond the map itself.
    require(bands == 1 && (mapScheme == 1 || mapScheme == 3 || mapScheme == 4),
            "unsupported VIFF colour map");
    require(storage == 1 || storage == 2 || storage == 4, "VIFF map indices not integers");
    const u64 cellBytes = sampleBytes(field(576), {{1, 1}, {2, 2}, {4, 4}, {5, 4}});
    require(cellBytes != 0, "unsupported VIFF map cell type");
    const u64 columns = field(580), entries = field(584);
    require(columns >= 1 && entries >= 1, "empty VIFF colour map");
    const u64 mapBytes = mul(mul(columns, entries), cellBytes);
    requireOwnDecoderSize(mapBytes);
    requireOwnDecoderSize(mul(mul(mul(width, height), columns), cellBytes));
    requireStored(add(mapBytes, dataBytes), file.size() - 1024);
}

}  // namespace formats
}  // namespace imgop
