// The byte readers every format's header check is written with: ranges of
// the open file, integers of either byte order, saturating sizes, one
// decimal parser, one chunk walker, and the refusals shared by all formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imgop {

// Byte ranges of a file that is already open.
class FileBytes {
public:
    FileBytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const { return size_; }
    // True when all n bytes at offset were read into out.
    bool read(std::uint64_t offset, void* out, std::size_t n) const;

private:
    int fd_;
    std::uint64_t size_;
};

namespace formats {

using u64 = std::uint64_t;
using Bytes = std::vector<unsigned char>;

// Header bytes scanned for the text headers of PNM and HDR. VIGRA writes
// headers of a few dozen bytes; a longer header is refused.
constexpr std::size_t kMaxTextHeader = 64 * 1024;

// Throws std::runtime_error(why): the file is refused.
[[noreturn]] void refuse(const char* why);
void require(bool ok, const char* why);

// a * b and a + b, saturating at UINT64_MAX so that an overflowing size is
// refused by every comparison with a real one.
u64 mul(u64 a, u64 b);
u64 add(u64 a, u64 b);

// Width and height at least 1 and within the host's int.
void requireSides(u64 width, u64 height);
// Uncompressed data: the file holds all of it.
void requireStored(u64 needed, u64 available);
// Compressed data: at most 4096 decoded bytes per stored byte (deflate
// stops at 1032:1, LZW on constant data near 1400:1).
void requireCompressed(u64 decoded, u64 stored);
// VIGRA's own decoders (BMP, GIF, PNM, SUN, VIFF, HDR) size their buffers
// in 32-bit int arithmetic: the decoded image stays below 2 GiB.
void requireOwnDecoderSize(u64 decodedBytes);

// The n bytes at offset; refused when they are not all in the file.
Bytes readRange(const FileBytes& file, u64 offset, u64 n);
// The first min(size, limit) bytes.
Bytes readHead(const FileBytes& file, u64 limit);
// Calls visit(chunk) on the n bytes at offset, 64 KiB at a time, while it
// returns true.
template <class Visit>
void forEachChunk(const FileBytes& file, u64 offset, u64 n, Visit visit) {
    constexpr u64 kChunk = 64 * 1024;
    for (u64 done = 0; done < n;) {
        const Bytes chunk = readRange(file, offset + done, n - done < kChunk ? n - done : kChunk);
        if (!visit(chunk))
            return;
        done += chunk.size();
    }
}

inline u64 le16(const unsigned char* p) { return u64(p[0]) | u64(p[1]) << 8; }
inline u64 le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }
inline u64 be16(const unsigned char* p) { return u64(p[0]) << 8 | u64(p[1]); }
inline u64 be32(const unsigned char* p) { return be16(p) << 16 | be16(p + 2); }
inline std::int64_t signed32(u64 v) { return std::int64_t(std::int32_t(std::uint32_t(v))); }

// The C locale's whitespace (what VIGRA's text headers skip).
bool isSpace(unsigned char c);
// Reads the decimal digits at *pos (at least one) and moves past them;
// refused when there are none or the number exceeds INT_MAX.
u64 parseDecimal(const Bytes& text, std::size_t* pos, const char* what);

}  // namespace formats
}  // namespace imgop
