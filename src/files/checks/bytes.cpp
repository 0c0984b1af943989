// The byte readers of the header checks.
#include "files/checks/bytes.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace imgop {

// Loops because pread may return fewer bytes than asked; on failure, out may already be partly
// filled.
bool FileBytes::read(std::uint64_t offset, void* out, std::size_t n) const {
    // Subtracting after the offset test keeps the sum offset + n from wrapping past the size
    // check.
    if (offset > size_ || n > size_ - offset)
        return false;
    auto* bytes = static_cast<unsigned char*>(out);
    while (n > 0) {
        const ssize_t got = pread(fd_, bytes, n, off_t(offset));
        // Zero means the file ended before size_, so the missing bytes count as a failure.
        if (got <= 0)
            return false;
        bytes += got;
        offset += std::uint64_t(got);
        n -= std::size_t(got);
    }
    return true;
}

namespace formats {

constexpr u64 kMaxCompressionRatio = 4096;
constexpr u64 kMaxOwnDecoderBytes = INT_MAX;

void refuse(const char* why) { throw std::runtime_error(why); }

void require(bool ok, const char* why) {
    if (!ok)
        refuse(why);
}

// The zero test guards the division. For a = 2^40 and b = 2^30 the quotient is 2^24 - 1, less than
// b, so the result saturates.
u64 mul(u64 a, u64 b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

u64 add(u64 a, u64 b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

void requireSides(u64 width, u64 height) {
    require(width >= 1 && height >= 1, "empty image");
    require(width <= INT_MAX && height <= INT_MAX, "image side too large");
}

void requireStored(u64 needed, u64 available) {
    require(needed <= available, "file too short for its pixel data");
}

void requireCompressed(u64 decoded, u64 stored) {
    require(decoded <= mul(stored, kMaxCompressionRatio), "implausible compression ratio");
}

void requireOwnDecoderSize(u64 decodedBytes) {
    require(decodedBytes <= kMaxOwnDecoderBytes, "image too large for the decoder");
}

Bytes readRange(const FileBytes& file, u64 offset, u64 n) {
    // Checked before the allocation below, so a huge n from a header is refused without reserving
    // memory.
    require(offset <= file.size() && n <= file.size() - offset, "truncated header");
    Bytes bytes(static_cast<std::size_t>(n));
    // An empty vector's data() may be null, so a zero-length range skips the read.
    require(n == 0 || file.read(offset, bytes.data(), bytes.size()), "read error");
    return bytes;
}

Bytes readHead(const FileBytes& file, u64 limit) {
    return readRange(file, 0, std::min<u64>(file.size(), limit));
}

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

u64 parseDecimal(const Bytes& text, std::size_t* pos, const char* what) {
    std::size_t i = *pos;
    u64 value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + u64(text[i] - '0');
        // Testing after each digit keeps value far from 64-bit overflow: 2147483648 is refused at
        // its tenth digit.
        require(value <= INT_MAX, what);
        ++i;
    }
    // *pos moves only on success: "12 7" from 0 gives 12 and leaves *pos at 2.
    require(i > *pos, what);
    *pos = i;
    return value;
}

}  // namespace formats
}  // namespace imgop
