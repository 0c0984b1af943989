// Connected components, watersheds and crack-edge images.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "test_support.hpp"

using imgop_test::randomImage;
using imgop_test::sameBits;
using imgop_test::sentinelBuffer;
using imgop_test::untouched;

namespace {

using Image = std::vector<float>;

struct Size {
    int width, height;
};

// Joins pixels through `linked(a, b)` for every pair of eight-neighbours and
// numbers the groups 1, 2, ... in raster order of their first pixel.
template <class Linked>
int referenceRegions(int width, int height, Linked linked, std::vector<float>& labels) {
    // A union-find over pixel indices: each pixel starts as its own root, and linked neighbours
    // merge their groups.
    const int n = width * height;
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    // Follows parents to the root and points every pixel on the way straight at it, which keeps
    // later look-ups short. It is a std::function because the lambda has to call itself.
    std::function<int(int)> root = [&](int i) {
        return parent[i] == i ? i : parent[i] = root(parent[i]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const int a = y * width + x, b = ny * width + nx;
                    // Each pair is visited from both ends, so `linked` is asked for (a, b) and (b,
                    // a). Joining a group to itself only sets a root's parent to itself.
                    if (linked(a, b))
                        parent[root(a)] = root(b);
                }
    // Which pixel ends up as root depends on the order of the joins, so roots cannot serve as
    // labels. Here each root gets the next number when the raster scan first meets its group; 0
    // means not numbered yet.
    std::vector<int> number(n, 0);
    int count = 0;
    labels.assign(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        int& label = number[root(i)];
        if (label == 0)
            label = ++count;
        labels[i] = float(label);
    }
    return count;
}

// Flood fill over eight neighbours of equal value (floats compared with ==).
int referenceLabels(const Image& src, int width, int height, Image& labels) {
    // Because == decides, a NaN pixel links to no neighbour and forms a region of its own, while
    // 0.0 and -0.0 fall into the same one.
    return referenceRegions(
        width, height, [&](int a, int b) { return src[a] == src[b]; }, labels);
}

// Steepest descent: a pixel links to its lowest eight-neighbour when that is
// not higher than itself. Meant for images without ties.
int referenceWatersheds(const Image& src, int width, int height, Image& labels) {
    // Index of the neighbour each pixel drains to; -1 stays for a local minimum, which no
    // neighbour matches or undercuts.
    std::vector<int> lowest(src.size(), -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int i = y * width + x;
            // Starting from the pixel's own value means only a neighbour at or below it can be
            // chosen. A pixel of 5 with neighbours 3, 8 and 1, met in that order, moves to 3,
            // skips 8 and ends at 1.
            float best = src[i];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    // Equal candidates go to the last one scanned, an arbitrary choice, so
                    // expected labels from tied images should not be relied on.
                    if (src[ny * width + nx] <= best) {
                        best = src[ny * width + nx];
                        lowest[i] = ny * width + nx;
                    }
                }
        }
    // A link holds when either pixel drains to the other. Chains of such links end at a minimum,
    // so without ties there is one region per local minimum, and neighbours that drain to
    // different minima stay apart.
    return referenceRegions(
        width, height, [&](int a, int b) { return lowest[a] == b || lowest[b] == a; }, labels);
}

// Random image of small whole numbers 0..levels-1, so regions have shape.
Image randomLevels(int width, int height, unsigned seed, int levels) {
    Image image = randomImage(width, height, seed, 0.0f, float(levels));
    for (float& v : image)
        v = std::floor(v);
    return image;
}

// Valid for labelling and crack edges only: the watershed tests keep their own list because that
// function refuses sides of one pixel.
const Size kSizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {7, 5}, {16, 16}, {33, 20}};
// In {-3, -3} the product is a positive 9, so a check on the pixel count alone would let it
// through.
const Size kBadSizes[] = {{0, 5}, {5, 0}, {0, 0}, {-1, 5}, {5, -1}, {-3, -3}};

}  // namespace

TEST(LabelImage, MatchesFloodFillOnRandomImages) {
    unsigned seed = 1;
    for (Size s : kSizes)
        for (int levels : {2, 3, 6}) {
            // Few levels give large, winding regions and more levels give many small ones; a new
            // seed for each image keeps the cases different.
            const Image src = randomLevels(s.width, s.height, seed++, levels);
            // Labels start at 1, so a pixel the call failed to write would still hold -1 and break
            // the comparison.
            Image expected, dest(src.size(), -1.0f);
            const int count = referenceLabels(src, s.width, s.height, expected);
            EXPECT_EQ(imgop_labelimage_c(src.data(), dest.data(), s.width, s.height), count)
                << s.width << "x" << s.height << " levels " << levels;
            EXPECT_EQ(dest, expected) << s.width << "x" << s.height << " levels " << levels;
        }
}

TEST(LabelImage, WorkedCases) {
    struct Case {
        const char* name;
        int width, height;
        Image src, labels;
    };
    const float nan = NAN;
    // In the last case the two 9s touch only diagonally yet share label 1, and the 7 gets label 3
    // because its first pixel comes after those of the 9s and the 8s.
    const Case cases[] = {
        {"constant", 3, 2, {4, 4, 4, 4, 4, 4}, {1, 1, 1, 1, 1, 1}},
        {"2x2 diagonal", 2, 2, {5, 7, 7, 5}, {1, 2, 2, 1}},
        {"checkerboard",
         4,
         3,
         {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1},
         {1, 2, 1, 2, 2, 1, 2, 1, 1, 2, 1, 2}},
        {"NaN equals nothing", 3, 1, {nan, nan, 2}, {1, 2, 3}},
        {"zero equals minus zero", 2, 1, {0.0f, -0.0f}, {1, 1}},
        {"raster order of first pixel", 3, 2, {9, 8, 8, 7, 9, 8}, {1, 2, 2, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        Image dest(c.src.size(), -1.0f);
        // Labels run from 1 without gaps, so the largest expected label is also the expected
        // return value.
        const int count = int(*std::max_element(c.labels.begin(), c.labels.end()));
        EXPECT_EQ(imgop_labelimage_c(c.src.data(), dest.data(), c.width, c.height), count)
            << c.name;
        EXPECT_EQ(dest, c.labels) << c.name;
    }
}

// More provisional labels than a float counts exactly (2^24), few regions:
// bands of two rows, each a two-valued checkerboard of its own values. The
// first row of a band opens a provisional label per pixel, the second joins
// them into two regions per band. Labelling in the float buffer itself gives
// 37874 regions here instead of 5800.
TEST(LabelImage, ExactBeyondFloatPrecision) {
    // 5800 x 5800 is 33,640,000 pixels. Half of them lie in the first rows of bands, and those
    // 16,820,000 provisional labels exceed 2^24 = 16,777,216.
    const int width = 5800, height = 5800;
    Image src(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            src[std::size_t(y) * width + x] = float(2 * (y / 2) + (x + y) % 2);
    Image dest(src.size());
    // Two regions for each of the height / 2 bands make exactly `height` regions.
    ASSERT_EQ(imgop_labelimage_c(src.data(), dest.data(), width, height), height);
    // Mismatches are counted so that a failure reports one number instead of comparing two more
    // buffers of this size. Band k holds the values 2k and 2k + 1, and its first pixel has the
    // value 2k, so raster numbering makes every label its source value plus one.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < dest.size(); ++i)
        wrong += dest[i] != src[i] + 1.0f;  // band k: regions 2k+1 and 2k+2
    EXPECT_EQ(wrong, 0u);
}

TEST(LabelImage, BadSizesReturnMinusOneAndTouchNothing) {
    const Image src(64, 1.0f);
    for (Size s : kBadSizes) {
        Image dest = sentinelBuffer(64);
        EXPECT_EQ(imgop_labelimage_c(src.data(), dest.data(), s.width, s.height),
                  IMGOP_REGIONS_FAILED)
            << s.width << "x" << s.height;
        EXPECT_TRUE(untouched(dest));
    }
}

TEST(Watersheds, MatchesSteepestDescentOnRandomImages) {
    const Size sizes[] = {{2, 2}, {2, 9}, {9, 2}, {3, 3}, {7, 5}, {16, 16}, {40, 25}};
    unsigned seed = 100;
    for (Size s : sizes)
        for (int repeat = 0; repeat < 3; ++repeat) {
            // Samples are not floored to a few levels as in the labelling test, since the many
            // ties would leave the reference without a well-defined answer.
            const Image src = randomImage(s.width, s.height, seed++);
            Image expected, dest(src.size(), -1.0f);
            const int count = referenceWatersheds(src, s.width, s.height, expected);
            EXPECT_EQ(imgop_watersheds_c(src.data(), dest.data(), s.width, s.height), count)
                << s.width << "x" << s.height;
            EXPECT_EQ(dest, expected) << s.width << "x" << s.height;
        }
}

TEST(Watersheds, SingleBasinIsOneRegion) {
    const int width = 9, height = 7;
    Image src(width * height), dest(src.size(), -1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            src[y * width + x] = float((x - 3) * (x - 3) + (y - 4) * (y - 4));
    EXPECT_EQ(imgop_watersheds_c(src.data(), dest.data(), width, height), 1);
    EXPECT_EQ(dest, Image(src.size(), 1.0f));
}

TEST(Watersheds, TwoBasinsNumberedInRasterOrder) {
    // Two valleys, left (minimum at x=1) and right (minimum at x=4).
    const int width = 6, height = 2;
    // The split falls between columns 2 and 3: the 5 descends to the 0 on its left, while the 6
    // sees 5 on one side and 1 on the other and goes right. The left valley holds the first pixel,
    // so it becomes region 1.
    const Image src = {3, 0, 5, 6, 1, 2,  //
                       3, 0, 5, 6, 1, 2};
    Image dest(src.size(), -1.0f);
    EXPECT_EQ(imgop_watersheds_c(src.data(), dest.data(), width, height), 2);
    EXPECT_EQ(dest, (Image{1, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2}));
}

// A one-pixel-wide or -high image would make VIGRA read outside the buffer.
TEST(Watersheds, SizesBelowTwoReturnMinusOneAndTouchNothing) {
    const Image src(64, 1.0f);
    std::vector<Size> sizes(std::begin(kBadSizes), std::end(kBadSizes));
    // These three are accepted by the labelling function, so they are added here rather than to
    // the shared list.
    sizes.insert(sizes.end(), {{1, 1}, {1, 8}, {8, 1}});
    for (Size s : sizes) {
        Image dest = sentinelBuffer(64);
        EXPECT_EQ(imgop_watersheds_c(src.data(), dest.data(), s.width, s.height),
                  IMGOP_REGIONS_FAILED)
            << s.width << "x" << s.height;
        EXPECT_TRUE(untouched(dest));
    }
}

namespace {

// The crack-edge image written straight from its cell table.
Image referenceCrackEdges(const Image& labels, int width, int height, float marker) {
    // Pixels sit at even coordinates, with one cell between each pair of neighbours and none
    // outside the border: a 3x2 image becomes 5x3.
    const int cw = 2 * width - 1, ch = 2 * height - 1;
    Image cells(std::size_t(cw) * ch, 0.0f);
    auto L = [&](int x, int y) { return labels[y * width + x]; };
    auto cell = [&](int u, int v) -> float& { return cells[v * cw + u]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            cell(2 * x, 2 * y) = L(x, y);
            // The cell between two pixels takes the marker if their labels differ and the shared
            // label otherwise. The last column has no right-hand neighbour and hence no such cell.
            if (x < width - 1)
                cell(2 * x + 1, 2 * y) = L(x + 1, y) != L(x, y) ? marker : L(x, y);
            if (y < height - 1)
                cell(2 * x, 2 * y + 1) = L(x, y + 1) != L(x, y) ? marker : L(x, y);
        }
    // Needs a second pass: the cell between four pixels reads the cracks to its right and below,
    // which belong to pixels the first pass reaches later.
    for (int y = 0; y < height - 1; ++y)
        for (int x = 0; x < width - 1; ++x) {
            // Compares cell values with the marker rather than labels with each other. A crack
            // that carries a label equal to the marker therefore counts as boundary, and a NaN
            // marker matches no cell at all.
            const bool boundary =
                cell(2 * x + 2, 2 * y + 1) == marker || cell(2 * x + 1, 2 * y) == marker ||
                cell(2 * x, 2 * y + 1) == marker || cell(2 * x + 1, 2 * y + 2) == marker;
            cell(2 * x + 1, 2 * y + 1) = boundary ? marker : L(x, y);
        }
    return cells;
}

// Sizes the output and runs the entry point. Width and height must be at least 1: for 0, 2 * 0 - 1
// is negative and would turn into a huge unsigned size. The -1 filling exposes cells left
// unwritten.
int crackEdges(const Image& labels, Image& cells, int width, int height, float marker) {
    cells.assign(std::size_t(2 * width - 1) * (2 * height - 1), -1.0f);
    return imgop_regionimagetocrackedgeimage_c(labels.data(), cells.data(), width, height, marker);
}

}  // namespace

TEST(CrackEdges, ThreeRegionsByHand) {
    // 1 1 2
    // 3 3 2
    const Image labels = {1, 1, 2, 3, 3, 2};
    Image cells;
    ASSERT_EQ(crackEdges(labels, cells, 3, 2, 0.0f), IMGOP_OK);
    // Column 3 is marked all the way down because label 2 borders 1 above and 3 below. In the
    // middle row only the last cell keeps its label, as it lies between two 2s.
    EXPECT_EQ(cells, (Image{1, 1, 1, 0, 2,  //
                            0, 0, 0, 0, 2,  //
                            3, 3, 3, 0, 2}));
}

TEST(CrackEdges, MatchesCellTableIncludingMarkerEqualToALabel) {
    // Three regions; marker 2 is also a label, so crack cells carrying label 2
    // count as boundary cells for the 0-cells between them.
    const int width = 5, height = 4;
    const Image labels = {1, 1, 2, 2, 2,  //
                          1, 1, 2, 2, 2,  //
                          3, 3, 3, 2, 2,  //
                          3, 3, 3, 3, 2};
    // A NaN marker equals nothing, so no 0-cell is marked then.
    for (float marker : {0.0f, 2.0f, 3.0f, -7.5f, float(NAN)}) {
        Image cells;
        ASSERT_EQ(crackEdges(labels, cells, width, height, marker), IMGOP_OK);
        // Needs a bitwise comparison because with the NaN marker the crack cells hold NaN, which
        // == would report as different even from the same NaN.
        EXPECT_TRUE(sameBits(cells, referenceCrackEdges(labels, width, height, marker))) << marker;
    }
}

TEST(CrackEdges, RandomRegionImagesMatchCellTable) {
    unsigned seed = 7;
    for (Size s : kSizes) {
        const Image labels = randomLevels(s.width, s.height, seed++, 3);
        Image cells;
        // The labels are 0, 1 and 2, so marker 1 is also a label in these images. Sizes with a
        // side of one have cracks in one direction only and no cell between four pixels.
        ASSERT_EQ(crackEdges(labels, cells, s.width, s.height, 1.0f), IMGOP_OK);
        EXPECT_EQ(cells, referenceCrackEdges(labels, s.width, s.height, 1.0f))
            << s.width << "x" << s.height;
    }
}

TEST(CrackEdges, SmallImagesAndNaN) {
    Image cells;
    // A single pixel has no neighbours, so the output is that one cell and the marker appears
    // nowhere.
    ASSERT_EQ(crackEdges({4.0f}, cells, 1, 1, 0.0f), IMGOP_OK);
    EXPECT_EQ(cells, Image{4.0f});

    ASSERT_EQ(crackEdges({1, 1, 2}, cells, 3, 1, 0.0f), IMGOP_OK);
    EXPECT_EQ(cells, (Image{1, 1, 1, 0, 2}));

    // NaN differs from everything, itself included.
    ASSERT_EQ(crackEdges({NAN, NAN}, cells, 2, 1, 9.0f), IMGOP_OK);
    EXPECT_TRUE(std::isnan(cells[0]) && std::isnan(cells[2]));
    // Two NaN labels count as different regions, so the crack between them takes the marker while
    // both pixel cells keep their NaN.
    EXPECT_EQ(cells[1], 9.0f);
}

TEST(CrackEdges, SizesBelowOneReturnOneAndTouchNothing) {
    const Image src(64, 1.0f);
    for (Size s : kBadSizes) {
        Image dest = sentinelBuffer(64);
        // Calls the entry point directly, since the crackEdges helper would first compute a buffer
        // size from these invalid dimensions.
        EXPECT_EQ(
            imgop_regionimagetocrackedgeimage_c(src.data(), dest.data(), s.width, s.height, 0.0f),
            IMGOP_FAILED)
            << s.width << "x" << s.height;
        EXPECT_TRUE(untouched(dest));
    }
}
