// Header checks by format, made before VIGRA's decoders see a file.
//
// Every format gets the same three kinds of limit:
//  - the header itself must be complete and consistent (VIGRA's own decoders
//    read missing fields as uninitialised memory and loop at end of file);
//  - the pixel data the header promises must fit in the file: exactly for
//    uncompressed data, within kMaxCompressionRatio for compressed data
//    (tiny files must not make the decoders allocate gigabytes or produce
//    rows forever);
//  - sizes that VIGRA's decoders compute in 32 bits must not wrap.
#include "frame/preflight.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace imgop {

bool FileBytes::read(std::uint64_t offset, void* out, std::size_t n) const {
    if (offset > size_ || n > size_ - offset)
        return false;
    auto* bytes = static_cast<unsigned char*>(out);
    while (n > 0) {
        const ssize_t got = pread(fd_, bytes, n, off_t(offset));
        if (got <= 0)
            return false;
        bytes += got;
        offset += std::uint64_t(got);
        n -= std::size_t(got);
    }
    return true;
}

namespace {

using u64 = std::uint64_t;
using Bytes = std::vector<unsigned char>;

// Decoded bytes per byte of compressed data beyond which a file is refused.
// Deflate cannot exceed 1032:1 and RLE/PackBits stay far below; LZW on
// constant data reaches about 1400:1. 4096 leaves room for every real file
// while a 200-byte file can claim at most 800 KB of pixels.
constexpr u64 kMaxCompressionRatio = 4096;

// VIGRA's own decoders (BMP, GIF, PNM, SUN, VIFF, HDR) size their buffers
// with 32-bit int arithmetic: the decoded image must stay below 2 GiB.
constexpr u64 kMaxOwnDecoderBytes = INT_MAX;

// Header bytes scanned for the text headers of PNM and HDR. VIGRA writes
// headers of a few dozen bytes; a longer header is refused.
constexpr std::size_t kMaxTextHeader = 64 * 1024;

[[noreturn]] void refuse(const char* why) { throw std::runtime_error(why); }

void require(bool ok, const char* why) {
    if (!ok)
        refuse(why);
}

// a * b, saturating at UINT64_MAX so that an overflowing size is refused.
u64 mul(u64 a, u64 b) {
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

u64 add(u64 a, u64 b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Width and height must be at least 1 and fit the host's int.
void requireSides(u64 width, u64 height) {
    require(width >= 1 && height >= 1, "empty image");
    require(width <= INT_MAX && height <= INT_MAX, "image side too large");
}

// Uncompressed data: the file must hold all of it.
void requireStored(u64 needed, u64 available) {
    require(needed <= available, "file too short for its pixel data");
}

// Compressed data: the decoded size must be plausible for the stored size.
void requireCompressed(u64 decoded, u64 stored) {
    require(decoded <= mul(stored, kMaxCompressionRatio), "implausible compression ratio");
}

void requireOwnDecoderSize(u64 decodedBytes) {
    require(decodedBytes <= kMaxOwnDecoderBytes, "image too large for the decoder");
}

Bytes readRange(const FileBytes& file, u64 offset, u64 n) {
    require(offset <= file.size() && n <= file.size() - offset, "truncated header");
    Bytes bytes(static_cast<std::size_t>(n));
    require(n == 0 || file.read(offset, bytes.data(), bytes.size()), "read error");
    return bytes;
}

Bytes readHead(const FileBytes& file, u64 limit) {
    return readRange(file, 0, std::min<u64>(file.size(), limit));
}

// Calls visit(chunk) for the n bytes at offset, 64 KiB at a time.
template <class Visit>
void forEachChunk(const FileBytes& file, u64 offset, u64 n, Visit visit) {
    constexpr u64 kChunk = 64 * 1024;
    for (u64 done = 0; done < n;) {
        const Bytes chunk = readRange(file, offset + done, std::min(kChunk, n - done));
        visit(chunk);
        done += chunk.size();
    }
}

u64 le16(const unsigned char* p) { return u64(p[0]) | u64(p[1]) << 8; }
u64 le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
u64 be16(const unsigned char* p) { return u64(p[0]) << 8 | u64(p[1]); }
u64 be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }
std::int64_t signed32(u64 v) { return std::int64_t(std::int32_t(std::uint32_t(v))); }

bool startsWith(const Bytes& head, const char* magic, std::size_t n) {
    return head.size() >= n && std::memcmp(head.data(), magic, n) == 0;
}

// ---------------------------------------------------------------- BMP

// Walks an RLE8 stream and refuses any run, delta or absolute block
// that leaves the image or the stream, and a stream without the
// end-of-bitmap code (VIGRA's RLE decoder loops forever without it).
void checkBmpRle(const Bytes& data, u64 width, u64 height) {
    u64 x = 0, y = 0;
    std::size_t i = 0;
    for (;;) {
        require(i + 2 <= data.size(), "RLE stream without end of bitmap");
        const u64 count = data[i], code = data[i + 1];
        i += 2;
        if (count > 0) {
            require(y < height && x + count <= width, "RLE run leaves the image");
            x += count;
        } else if (code == 0) {  // end of line
            x = 0;
            ++y;
            require(y <= height, "RLE lines beyond the image");
        } else if (code == 1) {  // end of bitmap
            return;
        } else if (code == 2) {  // delta
            require(i + 2 <= data.size(), "RLE stream ends early");
            x += data[i];
            y += data[i + 1];
            i += 2;
            require(x <= width && y < height, "RLE delta leaves the image");
        } else {  // absolute block of `code` pixels, padded to 16 bits
            require(y < height && x + code <= width, "RLE block leaves the image");
            i += std::size_t((code + 1) / 2 * 2);
            require(i <= data.size(), "RLE block leaves the file");
            x += code;
        }
    }
}

void checkBmp(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 54);
    const u64 dataOffset = le32(&h[10]);
    const u64 infoSize = le32(&h[14]);
    const std::int64_t width = signed32(le32(&h[18]));
    const std::int64_t height = signed32(le32(&h[22]));
    const u64 planes = le16(&h[26]);
    const u64 bits = le16(&h[28]);
    const u64 compression = le32(&h[30]);
    const u64 colorsUsed = le32(&h[46]);
    // The Windows 3 header (40 bytes) or its V4/V5 extensions (108, 124),
    // which VIGRA reads as a Windows 3 header. OS/2 headers have another
    // layout.
    require(infoSize >= 40 && infoSize <= 124, "unsupported BMP header");
    const u64 mapStart = 14 + infoSize;
    require(width >= 1 && height >= 1, "BMP size not positive");
    requireSides(u64(width), u64(height));
    require(planes == 1, "BMP planes not 1");
    // VIGRA's 4-bit decoder shifts each byte by 1 instead of 4 and returns
    // wrong pixels for nearly every file: 4-bit files are refused.
    require(bits == 1 || bits == 8 || bits == 24, "unsupported BMP depth");
    require(compression == 0 || (compression == 1 && bits == 8), "unsupported BMP compression");
    u64 mapBytes = 0;
    if (bits <= 8) {
        const u64 colors = colorsUsed != 0 ? colorsUsed : u64(1) << bits;
        require(colors <= u64(1) << bits, "BMP colour map too large");
        mapBytes = 4 * colors;
        // VIGRA reads a full map of 2^bits entries whatever the header says;
        // past the end of the file its stream fails and the RLE decoder loops.
        require(mapStart + (u64(4) << bits) <= file.size(),
                "file too short for the BMP colour map");
    }
    require(mapStart + mapBytes <= dataOffset && dataOffset <= file.size(),
            "BMP data offset outside");
    // VIGRA holds the whole image as 8-bit RGB or gray.
    const u64 pixels = mul(u64(width), u64(height));
    requireOwnDecoderSize(mul(pixels, 3));
    const u64 available = file.size() - dataOffset;
    if (compression == 0) {
        const u64 rowBytes = mul(u64(width), bits) / 32 * 4 + (mul(u64(width), bits) % 32 ? 4 : 0);
        requireStored(mul(rowBytes, u64(height)), available);
        return;
    }
    // The RLE decoder reads exactly the stream size the header gives and
    // loops forever when that is 0 or the stream ends before the image.
    const u64 streamBytes = le32(&h[34]);
    require(streamBytes >= 2 && streamBytes <= available, "BMP RLE stream size");
    requireCompressed(pixels, streamBytes);
    checkBmpRle(readRange(file, dataOffset, streamBytes), u64(width), u64(height));
}

// ---------------------------------------------------------------- GIF

// Reads a chain of GIF data sub-blocks starting at pos; returns the offset
// after the terminator and appends the data to *data when given.
u64 readSubBlocks(const FileBytes& file, u64 pos, Bytes* data) {
    for (;;) {
        unsigned char size = 0;
        require(file.read(pos, &size, 1), "GIF block chain ends early");
        pos += 1;
        if (size == 0)
            return pos;
        if (data != nullptr) {
            const Bytes block = readRange(file, pos, size);
            data->insert(data->end(), block.begin(), block.end());
        }
        pos += size;
        require(pos <= file.size(), "GIF block leaves the file");
    }
}

// Runs the LZW code stream of a GIF frame without producing pixels, and
// refuses codes VIGRA's decoder would follow out of its tables: a code not
// yet defined, a first code that is not a literal, a literal beyond the
// colour table, or more or fewer pixels than the frame holds.
void checkGifLzw(const Bytes& data, unsigned codeSize, u64 colors, u64 pixels) {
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

void checkGif(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 13);
    require(std::memcmp(h.data(), "GIF87a", 6) == 0 || std::memcmp(h.data(), "GIF89a", 6) == 0,
            "unknown GIF version");
    const u64 screenWidth = le16(&h[6]), screenHeight = le16(&h[8]);
    requireSides(screenWidth, screenHeight);
    const u64 flags = h[10];
    bool colorTable = flags & 0x80;
    u64 pos = 13 + (colorTable ? 3 * (u64(2) << (flags & 7)) : 0);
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
        u64 colors = colorTable ? u64(2) << (flags & 7) : 0;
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
        // The block sizes are checked before the data is read.
        readSubBlocks(file, dataStart, nullptr);
        Bytes lzw;
        readSubBlocks(file, dataStart, &lzw);
        requireCompressed(pixels, lzw.size());
        checkGifLzw(lzw, codeSize, colors, pixels);
        return;
    }
}

// ---------------------------------------------------------------- PNM

// Reads one header number of a PNM file: whitespace and comments, then
// decimal digits. Comments must end inside the scanned header.
u64 pnmNumber(const Bytes& head, std::size_t* pos) {
    std::size_t i = *pos;
    for (;;) {
        require(i < head.size(), "PNM header ends early");
        const unsigned char c = head[i];
        if (c == '#') {
            // VIGRA ends a comment at '\n' only and loops at end of file.
            while (i < head.size() && head[i] != '\n')
                ++i;
            require(i < head.size(), "PNM comment runs to the end");
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
        } else {
            break;
        }
    }
    u64 value = 0;
    const std::size_t start = i;
    while (i < head.size() && head[i] >= '0' && head[i] <= '9') {
        value = value * 10 + u64(head[i] - '0');
        require(value <= INT_MAX, "PNM number too large");
        ++i;
    }
    require(i > start, "PNM header field is not a number");
    *pos = i;
    return value;
}

bool pnmSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Counts the whitespace-separated numbers of an ASCII raster, up to `needed`.
// VIGRA turns missing or non-numeric samples into pixels and reports success.
void checkPnmAscii(const FileBytes& file, u64 start, u64 needed, bool bits) {
    constexpr std::size_t kChunk = 64 * 1024;
    u64 found = 0;
    bool inNumber = false;
    for (u64 pos = start; pos < file.size() && found < needed;) {
        const Bytes chunk = readRange(file, pos, std::min<u64>(kChunk, file.size() - pos));
        for (unsigned char c : chunk) {
            if (c >= '0' && c <= '9') {
                // PBM samples are single digits and need no separator.
                if (bits || !inNumber)
                    ++found;
                inNumber = true;
            } else {
                require(pnmSpace(c), "PNM raster is not numeric");
                inNumber = false;
            }
            if (found >= needed)
                break;
        }
        pos += chunk.size();
    }
    require(found >= needed, "PNM raster ends early");
}

void checkPnm(const FileBytes& file) {
    const Bytes head = readHead(file, kMaxTextHeader);
    require(head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6',
            "unknown PNM kind");
    const int kind = head[1] - '0';
    // VIGRA's raw PBM decoder unpacks bits wrongly and returns uninitialised
    // memory as pixels; no header check can make it right.
    require(kind != 4, "raw PBM is not decoded correctly");
    const bool bitmap = kind == 1 || kind == 4;
    const u64 bands = kind == 3 || kind == 6 ? 3 : 1;
    std::size_t pos = 2;
    const u64 width = pnmNumber(head, &pos);
    const u64 height = pnmNumber(head, &pos);
    const u64 maxval = bitmap ? 1 : pnmNumber(head, &pos);
    requireSides(width, height);
    // VIGRA writes a constant black image with maximum value 0.
    require(maxval <= 65535, "PNM maximum value out of range");
    // A single whitespace byte separates the header from the raster.
    require(pos < head.size() && pnmSpace(head[pos]), "PNM header not terminated");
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
        checkPnmAscii(file, rasterStart, samples, bitmap);
}

// ---------------------------------------------------------------- SUN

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
        });
}

// ---------------------------------------------------------------- VIFF

void checkViff(const FileBytes& file) {
    // The header is a fixed 1024 bytes.
    const Bytes h = readRange(file, 0, 1024);
    require(h[1] == 1 && h[2] == 1 && h[3] == 3, "unknown VIFF version");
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
    u64 bytesPerSample = 0;
    switch (storage) {
    case 1:
        bytesPerSample = 1;
        break;  // byte
    case 2:
        bytesPerSample = 2;
        break;  // short
    case 4:
        bytesPerSample = 4;
        break;  // int
    case 5:
        bytesPerSample = 4;
        break;  // float
    case 9:
        bytesPerSample = 8;
        break;  // double
    default:
        refuse("unsupported VIFF storage type");
    }
    const u64 dataBytes = mul(mul(mul(width, height), bands), bytesPerSample);
    requireOwnDecoderSize(dataBytes);
    requireStored(dataBytes, file.size() - 1024);
}

// ---------------------------------------------------------------- HDR

// Reads "<sign><axis> <digits>" at *pos of the resolution line.
u64 hdrAxis(const Bytes& head, std::size_t* pos, const char* label) {
    require(*pos + 3 <= head.size() && std::memcmp(&head[*pos], label, 3) == 0,
            "unsupported HDR orientation");
    std::size_t i = *pos + 3;
    u64 value = 0;
    const std::size_t start = i;
    while (i < head.size() && head[i] >= '0' && head[i] <= '9') {
        value = value * 10 + u64(head[i] - '0');
        require(value <= INT_MAX, "HDR size too large");
        ++i;
    }
    require(i > start, "HDR size is not a number");
    *pos = i;
    return value;
}

// Walks the run-length rows of an RGBE file: each row a header 2, 2, width,
// then per component runs (count > 128: count - 128 copies of one byte) and
// literals (count 1..128 bytes) that add up to exactly the width.
void checkHdrRows(const Bytes& data, u64 width, u64 height) {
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
    const u64 height = hdrAxis(head, &pos, "-Y ");
    require(pos < head.size() && head[pos] == ' ', "bad HDR resolution line");
    ++pos;
    const u64 width = hdrAxis(head, &pos, "+X ");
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
    checkHdrRows(readRange(file, pos, available), width, height);
}

// ---------------------------------------------------------------- TIFF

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

// ---------------------------------------------------------------- EXR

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
std::string exrName(const FileBytes& file, u64* pos, std::size_t maxLength) {
    const Bytes bytes = readRange(file, *pos, std::min<u64>(maxLength + 1, file.size() - *pos));
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    require(end != bytes.end(), "EXR name too long or unterminated");
    *pos += u64(end - bytes.begin()) + 1;
    return std::string(bytes.begin(), end);
}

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
        const std::string name = exrName(file, &pos, maxName);
        if (name.empty())
            break;
        const std::string type = exrName(file, &pos, maxName);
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

// ---------------------------------------------------------------- PNG, JPEG

// libpng and libjpeg check their own data, but accept sizes that the file
// cannot hold: a 1 KB progressive JPEG of 60000 x 60000 makes libjpeg
// allocate gigabytes, and any such size tells the host to allocate buffers
// for it. Both are bounded like the other compressed formats.

void checkPng(const FileBytes& file) {
    const Bytes h = readRange(file, 0, 8 + 8 + 13);
    require(std::memcmp(&h[0], "\x89PNG\r\n\x1a\n", 8) == 0 &&
                std::memcmp(&h[12], "IHDR", 4) == 0 && be32(&h[8]) == 13,
            "PNG without header chunk");
    const u64 width = be32(&h[16]), height = be32(&h[20]), depth = h[24], type = h[25];
    requireSides(width, height);
    // Samples per pixel by colour type; palette images decode to RGB.
    const u64 channels = type == 2 || type == 3 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    requireCompressed(mul(mul(width, height), channels * (depth > 8 ? 2 : 1)), file.size());
}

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

}  // namespace

void preflight(const FileBytes& file) {
    // The format is told by the same magic bytes VIGRA matches.
    const Bytes head = readHead(file, 4);
    require(head.size() == 4, "file too short to be an image");
    if (startsWith(head, "BM", 2))
        return checkBmp(file);
    if (startsWith(head, "GIF8", 4))
        return checkGif(file);
    if (head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return checkPnm(file);
    if (startsWith(head, "\x59\xa6\x6a\x95", 4))
        return checkSun(file);
    if (head[0] == 0xab && head[1] == 0x01)
        return checkViff(file);
    if (startsWith(head, "#?", 2))
        return checkHdr(file);
    if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4))
        return checkTiff(file);
    if (startsWith(head, "\x76\x2f\x31\x01", 4))
        return checkExr(file);
    if (startsWith(head, "\x89PNG", 4))
        return checkPng(file);
    if (startsWith(head, "\xff\xd8\xff", 3))
        return checkJpeg(file);
    // Anything else is refused by VIGRA as an unknown format.
}

}  // namespace imgop
