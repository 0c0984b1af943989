// SUN raster header check. A caller sees:
//  - 8, 24 or 32 bits (VIGRA crashes on 1-bit rasters);
//  - the uncompressed types 0, 1 and 3 (VIGRA does not decode run-length);
//  - a colour map of at most 256 entries, which every 8-bit sample indexes;
//  - the raster complete; at most 2^31-1 decoded bytes.
#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
void checkSun(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 32);
    const u64 width = be32(&h[4]), height = be32(&h[8]), depth = be32(&h[12]);
    const u64 type = be32(&h[20]), mapType = be32(&h[24]), mapLength = be32(&h[28]);
    requireSides(width, height);
    // VIGRA's decoder dereferences a null buffer on 1-bit rasters and
    // refuses 32-bit ones itself.
    require(depth == 8 || depth == 24 || depth == 32, "unsupported SUN depth");
    // Old, standard and RGB-ordered rasters are stored uncompressed;
    // VIGRA does not decode the run-length type.
    require(type == 0 || type == 1 || type == 3, "unsupported SUN type");
    require(mapType <= 1 && mapLength <= 3 * 256 && mapLength % 3 == 0, "bad SUN colour map");
    const u64 rowBytes = (mul(width, depth) + 7) / 8;
    requireOwnDecoderSize(mul(mul(width, height), 4));
    const u64 dataBytes = mul(rowBytes, height);
    requireStored(add(32 + mapLength, dataBytes), file.size());
    // VIGRA looks every 8-bit sample up in the colour map without a bounds
    // check: with fewer than 256 entries every sample must index the map.
    const u64 entries = mapLength / 3;
    if (mapType == 1 && depth == 8 && entries > 0 && entries < 256)
        forEachChunk(file, 32 + mapLength, dataBytes, [&](const Bytes& chunk) {
            for (unsigned char index : chunk)
                require(index < entries, "SUN sample beyond the colour map");
            return true;
        });
}

}  // namespace formats
}  // namespace imgop
