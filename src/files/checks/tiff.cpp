// TIFF header check. A caller sees:
//  - the first directory inside the file, the size tags SHORT or LONG, none
//    twice;
//  - 8, 16 or 32-bit unsigned or signed samples, 32 or 64-bit floats, or one
//    1-bit band, all samples of one depth;
//  - interleaved samples in strips: tiles and separate planes are refused
//    (VIGRA reads neither); YCbCr only unsubsampled;
//  - strip offsets and byte counts present, one per strip, every strip
//    inside the file and, when uncompressed, holding all its rows;
//  - compressed strips within the ratio every format is held to.
#include <algorithm>
#include <vector>

#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
namespace {

struct TiffEntry {
    u64 type = 0, count = 0, valueOffset = 0;  // valueOffset: where the values are
    bool present = false;
};

class TiffReader {
public:
    TiffReader(const FileBytes& file, bool bigEndian) : file_(file), big_(bigEndian) {}

    u64 u16(const unsigned char* p) const { return big_ ? be16(p) : le16(p); }
    u64 u32(const unsigned char* p) const { return big_ ? be32(p) : le32(p); }

    // Value `index` of a SHORT or LONG entry.
    u64 value(const TiffEntry& e, u64 index) const {
        require(index < e.count, "TIFF value missing");
        const u64 size = e.type == 3 ? 2 : 4;
        unsigned char bytes[4] = {};
        require(file_.read(e.valueOffset + index * size, bytes, std::size_t(size)),
                "TIFF value outside the file");
        return size == 2 ? u16(bytes) : u32(bytes);
    }

    // The values of a SHORT or LONG array, read in one go.
    std::vector<u64> values(const TiffEntry& e) const {
        const u64 size = e.type == 3 ? 2 : 4;
        const Bytes raw = readRange(file_, e.valueOffset, mul(e.count, size));
        std::vector<u64> out(std::size_t(e.count));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = size == 2 ? u16(&raw[i * 2]) : u32(&raw[i * 4]);
        return out;
    }

private:
    const FileBytes& file_;
    bool big_;
};

}  // namespace

void checkTiff(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 8);
    const bool big = h[0] == 'M';
    const TiffReader tiff(file, big);
    const u64 ifd = tiff.u32(&h[4]);
    const Bytes countBytes = readRange(file, ifd, 2);
    const u64 count = tiff.u16(countBytes.data());
    require(count >= 1, "empty TIFF directory");
    const Bytes entries = readRange(file, ifd + 2, 12 * count);

    // The tags that decide the size of what libtiff and VIGRA allocate.
    enum {
        Width,
        Height,
        Bits,
        Compression,
        StripOffsets,
        Samples,
        RowsPerStrip,
        StripCounts,
        Planar,
        TileWidth,
        TileLength,
        TileOffsets,
        TileCounts,
        Format,
        Photometric,
        Subsampling,
        Tags
    };
    const u64 codes[Tags] = {256, 257, 258, 259, 273, 277, 278, 279,
                             284, 322, 323, 324, 325, 339, 262, 530};
    TiffEntry tag[Tags];
    for (u64 i = 0; i < count; ++i) {
        const unsigned char* e = &entries[std::size_t(12 * i)];
        const u64 code = tiff.u16(e);
        const u64* known = std::find(codes, codes + Tags, code);
        if (known == codes + Tags)
            continue;
        TiffEntry& entry = tag[known - codes];
        require(!entry.present, "duplicate TIFF size tag");
        entry.present = true;
        entry.type = tiff.u16(e + 2);
        entry.count = tiff.u32(e + 4);
        require(entry.type == 3 || entry.type == 4, "TIFF size tag not SHORT or LONG");
        const u64 bytes = mul(entry.count, entry.type == 3 ? 2 : 4);
        entry.valueOffset = bytes <= 4 ? ifd + 2 + 12 * i + 8 : tiff.u32(e + 8);
        require(entry.count >= 1 && add(entry.valueOffset, bytes) <= file.size(),
                "TIFF tag values outside the file");
    }
    auto single = [&](int t, u64 fallback) {
        return tag[t].present ? tiff.value(tag[t], 0) : fallback;
    };
    require(tag[Width].present && tag[Height].present, "TIFF size missing");
    const u64 width = single(Width, 0), height = single(Height, 0);
    const u64 samples = single(Samples, 1), bits = single(Bits, 1);
    const u64 compression = single(Compression, 1), planar = single(Planar, 1);
    requireSides(width, height);
    require(samples >= 1 && samples <= 64, "bad TIFF sample count");
    // VIGRA reads scanlines of interleaved samples: for tiles and for
    // separate planes libtiff refuses its reads, which VIGRA ignores, and
    // uninitialised buffers become pixels.
    require(planar == 1, "TIFF with separate planes");
    require(!tag[TileWidth].present && !tag[TileLength].present && !tag[TileOffsets].present,
            "tiled TIFF");
    if (tag[Bits].present)
        for (u64 i = 1; i < tag[Bits].count && i < samples; ++i)
            require(tiff.value(tag[Bits], i) == bits, "mixed TIFF sample depths");
    // VIGRA expands 1-bit data for a single unsigned band only, and reads
    // other depths below 8, or a depth that does not match the sample format,
    // as samples beyond the row.
    const u64 format = single(Format, 1);
    const bool depthFits =
        (format == 1 && (bits == 8 || bits == 16 || bits == 32 || (bits == 1 && samples == 1))) ||
        (format == 2 && (bits == 8 || bits == 16 || bits == 32)) ||
        (format == 3 && (bits == 32 || bits == 64));
    require(depthFits, "unsupported TIFF depth or sample format");
    // Subsampled YCbCr rows hold fewer samples than VIGRA reads from them.
    if (single(Photometric, 1) == 6)
        require(tag[Subsampling].present && tag[Subsampling].count == 2 &&
                    tiff.value(tag[Subsampling], 0) == 1 && tiff.value(tag[Subsampling], 1) == 1,
                "subsampled TIFF YCbCr");
    const u64 rowBytes = (mul(mul(width, samples), bits) + 7) / 8;
    const u64 decoded = mul(rowBytes, height);

    require(tag[StripOffsets].present && tag[StripCounts].present, "TIFF data location missing");
    const u64 rows = std::max<u64>(1, std::min(single(RowsPerStrip, height), height));
    const u64 strips = (height + rows - 1) / rows;
    require(tag[StripOffsets].count == strips && tag[StripCounts].count == strips,
            "TIFF strip count does not match the size");
    const std::vector<u64> offsets = tiff.values(tag[StripOffsets]);
    const std::vector<u64> counts = tiff.values(tag[StripCounts]);
    // libtiff reports a strip it cannot read in full as an error, which
    // VIGRA ignores (it keeps the previous buffer contents as pixels).
    u64 stored = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        require(counts[i] >= 1 && add(offsets[i], counts[i]) <= file.size(),
                "TIFF strip outside the file");
        if (compression == 1)
            requireStored(mul(rowBytes, std::min(rows, height - u64(i) * rows)), counts[i]);
        stored = add(stored, counts[i]);
    }
    if (compression != 1)
        requireCompressed(decoded, stored);
}

}  // namespace formats
}  // namespace imgop
