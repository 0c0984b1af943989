// OpenEXR header check. A caller sees:
//  - version 2, single part, not deep (VIGRA reads neither multi-part nor
//    deep files);
//  - every attribute inside the file and of its type's size (OpenEXR
//    allocates the size it reads before reading the value);
//  - a data window and one channel list ending at its last byte;
//  - the offset table, and uncompressed data complete.
#include <algorithm>
#include <cstddef>
#include <string>

#include "files/checks/bytes.hpp"
#include "files/checks/checks.hpp"

namespace imgop {
namespace formats {
namespace {

// Value sizes of the fixed-size attribute types. OpenEXR reads these many
// bytes whatever size the file declares, so a different size would make it
// read the rest of the header at another position than checked here.
struct ExrFixedType {
    const char* name;
    std::int64_t size;
};
constexpr ExrFixedType kExrFixedTypes[] = {
    {"box2i", 16},      {"box2f", 16},   {"chromaticities", 32},
    {"compression", 1}, {"double", 8},   {"envmap", 1},
    {"float", 4},       {"int", 4},      {"keycode", 28},
    {"lineOrder", 1},   {"m33f", 36},    {"m33d", 72},
    {"m44f", 64},       {"m44d", 128},   {"rational", 8},
    {"tiledesc", 9},    {"timecode", 8}, {"v2i", 8},
    {"v2f", 8},         {"v2d", 16},     {"v3i", 12},
    {"v3f", 12},        {"v3d", 24},     {"deepImageState", 1}};

// Reads a NUL-terminated name of at most maxLength bytes at *pos.
std::string readName(const FileBytes& file, u64* pos, std::size_t maxLength) {
    const Bytes bytes = readRange(file, *pos, std::min<u64>(maxLength + 1, file.size() - *pos));
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    require(end != bytes.end(), "EXR name too long or unterminated");
    *pos += u64(end - bytes.begin()) + 1;
    return std::string(bytes.begin(), end);
}

}  // namespace

void checkExr(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 8);
    const u64 flags = le32(&h[4]) >> 8;
    require(h[4] == 2, "unknown EXR version");
    // Deep and multi-part files are not images VIGRA's decoder can read.
    require((flags & ~u64(0x6)) == 0, "unsupported EXR variant");
    const bool tiled = flags & 0x2;
    const std::size_t maxName = (flags & 0x4) ? 255 : 31;
    u64 pos = 8;
    bool haveWindow = false, haveChannels = false;
    std::int64_t xMin = 0, yMin = 0, xMax = -1, yMax = -1;
    u64 bytesPerPixel = 0, compression = 0;
    for (;;) {
        const std::string name = readName(file, &pos, maxName);
        if (name.empty())
            break;
        const std::string type = readName(file, &pos, maxName);
        const Bytes sizeBytes = readRange(file, pos, 4);
        const std::int64_t size = signed32(le32(sizeBytes.data()));
        pos += 4;
        // Every attribute value must lie in the file: OpenEXR allocates the
        // size it reads here before reading the value.
        require(size >= 0 && u64(size) <= file.size() - pos, "EXR attribute outside the file");
        for (const ExrFixedType& fixed : kExrFixedTypes)
            require(type != fixed.name || size == fixed.size, "EXR attribute of the wrong size");
        if (type == "preview") {  // width, height, then 4 bytes per pixel
            const Bytes v = readRange(file, pos, std::min<u64>(u64(size), 8));
            require(v.size() == 8 && mul(mul(le32(&v[0]), le32(&v[4])), 4) + 8 == u64(size),
                    "EXR preview of the wrong size");
        }
        if (name == "dataWindow") {
            require(type == "box2i" && size == 16, "bad EXR data window");
            const Bytes v = readRange(file, pos, 16);
            xMin = signed32(le32(&v[0]));
            yMin = signed32(le32(&v[4]));
            xMax = signed32(le32(&v[8]));
            yMax = signed32(le32(&v[12]));
            haveWindow = true;
        } else if (type == "stringvector") {  // strings of 4-byte length each
            const Bytes v = readRange(file, pos, u64(size));
            for (u64 i = 0; i < v.size();) {
                require(i + 4 <= v.size(), "bad EXR string vector");
                i += 4 + le32(&v[std::size_t(i)]);
                require(i <= v.size(), "bad EXR string vector");
            }
        } else if (type == "chlist") {
            require(name != "channels" || !haveChannels, "two EXR channel lists");
            const Bytes v = readRange(file, pos, u64(size));
            std::size_t i = 0;
            // OpenEXR reads channels up to an empty name, not up to the
            // declared size: the list must end exactly at its last byte.
            while (i < v.size() && v[i] != 0) {
                while (i < v.size() && v[i] != 0)
                    ++i;
                require(i + 17 <= v.size(), "bad EXR channel list");
                const u64 pixelType = le32(&v[i + 1]);
                require(pixelType <= 2, "bad EXR channel type");
                if (name == "channels")
                    bytesPerPixel += pixelType == 1 ? 2 : 4;  // HALF 2, UINT and FLOAT 4
                i += 17;
            }
            require(i + 1 == v.size(), "bad EXR channel list");
            haveChannels = haveChannels || name == "channels";
        } else if (name == "compression") {
            require(type == "compression" && size == 1, "bad EXR compression");
            compression = readRange(file, pos, 1)[0];
            require(compression <= 9, "unknown EXR compression");
        }
        pos += u64(size);
    }
    require(haveWindow && haveChannels && bytesPerPixel > 0, "EXR header incomplete");
    const std::int64_t width = xMax - xMin + 1, height = yMax - yMin + 1;
    require(width >= 1 && height >= 1, "empty EXR data window");
    requireSides(u64(width), u64(height));
    const u64 decoded = mul(mul(u64(width), u64(height)), bytesPerPixel);
    const u64 available = file.size() - pos;
    if (!tiled) {
        // Scan lines per chunk of each compression; the offset table follows
        // the header with one 8-byte entry per chunk.
        static const u64 linesPerChunk[10] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
        const u64 chunks =
            (u64(height) + linesPerChunk[compression] - 1) / linesPerChunk[compression];
        requireStored(mul(chunks, 8), available);
    }
    if (compression == 0)
        requireStored(decoded, available);
    else
        requireCompressed(decoded, available);
}

}  // namespace formats
}  // namespace imgop
