// The labelling's rows, one body compiled once per vector level by
// passes/each_level.hpp (so no include guard and no includes here): the row
// masks from the level's float comparisons, the scan of the runs, and the
// final numbers written as floats.

constexpr int kLanes = Lanes::floatLanes;

// Bits j < kLanes: pixel x + j compared with x + j - 1 (start), and the pixel
// above x + j with x + j, x + j + 1 and x + j - 1; x - 1 and x + kLanes within
// the row.
inline void compareLanes(const float* s, const float* up, std::size_t x, Word* bits) {
    const auto here = Lanes::loadFloats(s + x), left = Lanes::loadFloats(s + x - 1);
    bits[0] = ~Word(Lanes::equalBits(here, left)) & ((Word(1) << kLanes) - 1);
    if (!up)
        return;
    const auto above = Lanes::loadFloats(up + x), right = Lanes::loadFloats(s + x + 1);
    bits[1] = Lanes::equalBits(above, here);
    bits[2] = Lanes::equalBits(above, right);
    bits[3] = Lanes::equalBits(above, left);
}

// The same bits one pixel at a time, for columns x - 1 .. width (the bits
// of compareLanes at the row's ends and beyond).
inline void compareEach(const float* s, const float* up, std::ptrdiff_t x, std::ptrdiff_t width,
                        Word* bits) {
    for (int j = 0; j < kLanes; ++j, ++x) {
        const Word bit = Word(1) << j;
        if (x >= width)
            bits[0] |= bit;
        if (x < 0 || x >= width)
            continue;
        if (x == 0 || !(s[x] == s[x - 1]))
            bits[0] |= bit;
        if (!up)
            continue;
        if (up[x] == s[x])
            bits[1] |= bit;
        if (x + 1 < width && up[x] == s[x + 1])
            bits[2] |= bit;
        if (x > 0 && up[x] == s[x - 1])
            bits[3] |= bit;
    }
}

// The masks of row s below `up` (none for the first row).
void maskRow(const float* s, const float* up, std::size_t width, const RowMasks& m) {
    const std::size_t words = maskWords(width);
    for (std::size_t k = 0; k < words; ++k) {
        Word word[kMasks] = {0, 0, 0, 0};
        for (int j = 0; j < kWordBits; j += kLanes) {
            // Column x is bit x + 1.
            const std::size_t bit = k * kWordBits + std::size_t(j);
            Word lanes[kMasks] = {0, 0, 0, 0};
            if (bit >= 2 && bit + kLanes <= width)
                compareLanes(s, up, bit - 1, lanes);
            else if (bit > width + 1)
                lanes[0] = (Word(1) << kLanes) - 1;
            else
                compareEach(s, up, std::ptrdiff_t(bit) - 1, std::ptrdiff_t(width), lanes);
            for (int n = 0; n < kMasks; ++n)
                word[n] |= lanes[n] << j;
        }
        m.start[k] = word[0];
        m.same[k] = word[1];
        m.leftUp[k] = word[2];
        m.rightUp[k] = word[3];
    }
}

// The label of run a .. a + len - 1 (at most kWindowRun long) from the
// positions (bit k: column a + k - 1 of the row above) where runs above
// that touch it begin: the root of the first one's tree, joined with the
// others' trees under the smaller root; a new label when none touches. The
// row above's labels are read only where a run above touches (never in the
// first row).
constexpr std::size_t kWindowRun = kWordBits - 2;
inline Label windowRun(const RowMasks& m, const Label* above, std::size_t a, std::size_t len,
                       Forest& forest) {
    const std::size_t at = a / kWordBits;
    const unsigned shift = unsigned(a % kWordBits);
    auto window = [&](const Word* words) {
        const Word low = words[at] >> shift;
        return shift == 0 ? low : low | words[at + 1] << (kWordBits - shift);
    };
    const Word inner = ((Word(1) << len) - 1) << 1;
    const Word touching =
        (window(m.leftUp) & 1) | (window(m.same) & inner) | (window(m.rightUp) & (Word(2) << len));
    Word begins = touching & ~(touching << 1);
    if (begins == 0)
        return forest.fresh();
    Label label = forest.root(above[a + std::size_t(lowestBit(begins)) - 1]);
    for (begins &= begins - 1; begins; begins &= begins - 1)
        label = forest.joinRoot(label, above[a + std::size_t(lowestBit(begins)) - 1]);
    return label;
}

// The bits of a 64-bit window from bit i whose bit numbers lie in [lo, hi].
inline Word bitsWithin(std::size_t i, std::size_t lo, std::size_t hi) {
    if (hi < i || lo > i + kWordBits - 1)
        return 0;
    const unsigned first = unsigned(lo > i ? lo - i : 0);
    const unsigned last = unsigned(hi < i + kWordBits - 1 ? hi - i : kWordBits - 1);
    return (~Word(0) >> (kWordBits - 1 - last)) & (~Word(0) << first);
}

// A run longer than a window: its label, joined with the runs above in
// windows of 64 columns.
Label longRun(const RowMasks& m, const Label* above, std::size_t a, std::size_t len,
              Forest& forest) {
    // Bits a .. a + len + 1 (columns a - 1 .. a + len): the row above's
    // pixels that equal the run's.
    Label label = 0;
    bool labelled = false;
    Word carry = 0;
    for (std::size_t i = a; i <= a + len + 1; i += kWordBits) {
        Word touching = (bitsFrom(m.same, i) & bitsWithin(i, a + 1, a + len)) |
                        (bitsFrom(m.leftUp, i) & bitsWithin(i, a, a)) |
                        (bitsFrom(m.rightUp, i) & bitsWithin(i, a + len + 1, a + len + 1));
        Word begins = touching & ~(touching << 1 | carry);
        carry = touching >> (kWordBits - 1);
        for (; begins; begins &= begins - 1) {
            const Label up = above[i + std::size_t(lowestBit(begins)) - 1];
            if (labelled) {
                forest.merge(label, up);
            } else {
                label = up;
                labelled = true;
            }
        }
    }
    return labelled ? label : forest.fresh();
}

// Columns a .. a + len - 1 of a row of labels take `label`, in whole
// vectors (beyond the run they are overwritten by the next runs, or fall in
// the row's padding).
inline void fillRun(Label* out, std::size_t a, std::size_t len, Label label) {
    const std::size_t end = a + len;
    std::size_t x = a;
    do {
        Lanes::storeLabels(out + x, label);
        x += kLanes;
    } while (x < end);
}

// Labels row `out` run by run, from its masks and the labels of the row
// above (never read in the first row, whose masks say nothing touches).
// The runs come from the set bits of the start mask, word by word.
void scanRow(const RowMasks& m, Label* out, const Label* above, std::size_t width, Forest& forest) {
    std::size_t a = 0;  // bit 1, column 0, begins the first run
    for (std::size_t k = 0;; ++k) {
        Word starts = k == 0 ? m.start[0] & ~Word(3) : m.start[k];
        for (; starts; starts &= starts - 1) {
            const std::size_t next = k * kWordBits + std::size_t(lowestBit(starts)) - 1;
            const std::size_t len = next - a;
            const Label label = len <= kWindowRun ? windowRun(m, above, a, len, forest)
                                                  : longRun(m, above, a, len, forest);
            fillRun(out, a, len, label);
            if (next == width)
                return;
            a = next;
        }
    }
}

// dest[i] = float(finals[label i]) for the count labels of dest.
void numbered(float* dest, std::size_t count, const Label* finals) {
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        Lanes::relabel(dest + i, finals);
    for (; i < count; ++i)
        dest[i] = float(finals[labelAt(dest + i)]);
}

// The whole labelling; `masks` holds two rows' masks, `rows` two rows of
// labels (labelRowStride apart). Row y + 1's masks are made before row y's
// labels are copied to dest, so dest may be src.
Label labelled(const float* src, float* dest, std::size_t width, std::size_t height, Label* parent,
               Word* masks, Label* rows) {
    const std::size_t words = maskWords(width), stride = labelRowStride(width);
    const RowMasks rowMasks[2] = {
        {masks, masks + words, masks + 2 * words, masks + 3 * words},
        {masks + 4 * words, masks + 5 * words, masks + 6 * words, masks + 7 * words}};
    Forest forest(parent);
    maskRow(src, nullptr, width, rowMasks[0]);
    for (std::size_t y = 0; y < height; ++y) {
        if (y + 1 < height)
            maskRow(src + (y + 1) * width, src + y * width, width, rowMasks[(y + 1) % 2]);
        Label* out = rows + (y % 2) * stride;
        scanRow(rowMasks[y % 2], out, rows + ((y + 1) % 2) * stride, width, forest);
        std::memcpy(dest + y * width, out, width * sizeof(Label));
    }
    const Label regions = forest.numberRoots();
    numbered(dest, width * height, forest.finals());
    return regions;
}

const Labelling labelling = labelled;
