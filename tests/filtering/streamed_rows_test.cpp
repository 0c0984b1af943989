// The streaming-row writer: every length and every alignment of the output,
// from floats and from bytes, writes exactly the row and nothing around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "passes/streamed_rows.hpp"
#include "sentinel.hpp"

namespace {

using imgop_test::kSentinel;

// out[start + c] = float(from[c]) for c < n; the floats before and
// after stay the sentinel.
template <class From>
void expectStreamedExactly(const std::vector<From>& from, std::size_t n, std::size_t start) {
    constexpr std::size_t kAround = 20;
    std::vector<float> out(start + n + kAround, kSentinel);
    imgop::streamedRow(from.data(), n, out.data() + start);
    imgop::streamedRowsDone();
    for (std::size_t c = 0; c < out.size(); ++c) {
        const bool inside = c >= start && c < start + n;
        const float want = inside ? float(from[c - start]) : kSentinel;
        ASSERT_EQ(out[c], want) << "length " << n << ", start " << start << ", at " << c;
    }
}

TEST(StreamedRows, EveryLengthAtEveryAlignment) {
    std::vector<float> floats(80);
    std::vector<std::uint8_t> bytes(80);
    for (std::size_t c = 0; c < floats.size(); ++c) {
        floats[c] = 0.25f + float(c) * 1.5f;
        bytes[c] = std::uint8_t(255 - 3 * c);
    }
    for (std::size_t start = 0; start < 4; ++start)
        for (std::size_t n = 0; n <= 70; ++n) {
            expectStreamedExactly(floats, n, start);
            expectStreamedExactly(bytes, n, start);
        }
}

}  // namespace
