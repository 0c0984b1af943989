// Colour-mapped files made by hand: palette PNG whose samples index past the
// palette, and one-band VIFF with a colour map.
#include <cstdint>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "test_support.hpp"

using imgop_test::sentinelBuffer;
using imgop_test::TempDir;
using imgop_test::untouched;
using imgop_test::writeBytes;

namespace {

struct Rgb {
    std::vector<float> r, g, b;
    explicit Rgb(std::size_t n)
        : r(sentinelBuffer(n)), g(sentinelBuffer(n)), b(sentinelBuffer(n)) {}
    int import(const std::string& path, int width, int height) {
        return imgop_importrgbimage_c(r.data(), g.data(), b.data(), width, height, path.c_str());
    }
    bool untouched() const {
        return imgop_test::untouched(r) && imgop_test::untouched(g) && imgop_test::untouched(b);
    }
};

// A 2-bit palette PNG of two entries, (10, 20, 30) and (40, 50, 60), with
// the given indices as its only row. libpng's own check is switched off so
// that indices 2 and 3 can be written.
void writePalettePng(const std::string& path, const std::vector<png_byte>& indices) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, png_uint_32(indices.size()), 1, 2, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{10, 20, 30}, {40, 50, 60}};
    png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    std::vector<png_byte> row((indices.size() * 2 + 7) / 8, 0);
    for (std::size_t i = 0; i < indices.size(); ++i)
        row[i / 4] |= png_byte(indices[i] << (6 - 2 * (i % 4)));
    png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void put32(std::string* bytes, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[offset + i] = char((v >> (8 * i)) & 0xff);
}

struct Viff {
    std::uint32_t width = 3, height = 2, bands = 1, mapScheme = 1, mapCellType = 1;
    std::uint32_t mapColumns = 3, mapEntries = 4;
    std::string map, data;
};

// A little-endian VIFF: 1024-byte header, then the map, then the samples.
std::string viffBytes(const Viff& v) {
    std::string bytes(1024, '\0');
    bytes[0] = char(0xab);
    bytes[1] = 1;
    bytes[2] = 1;  // release
    bytes[3] = 3;  // version
    bytes[4] = 0x8;
    put32(&bytes, 520, v.width);
    put32(&bytes, 524, v.height);
    put32(&bytes, 548, 1);  // implicit locations
    put32(&bytes, 556, 1);  // one image
    put32(&bytes, 560, v.bands);
    put32(&bytes, 564, 1);  // byte samples
    put32(&bytes, 568, 0);  // raw
    put32(&bytes, 572, v.mapScheme);
    put32(&bytes, 576, v.mapCellType);
    put32(&bytes, 580, v.mapColumns);
    put32(&bytes, 584, v.mapEntries);
    return bytes + v.map + v.data;
}

// Column c of the map holds entries c*4 .. c*4+3: red 1..4, green 11..14,
// blue 21..24.
const std::string kMap = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
const std::string kIndices = {0, 1, 2, 3, 2, 1};

}  // namespace

// libpng turns an index past the palette into black and says so only at the
// end of the file; the import refuses the file and writes nothing.
TEST(ColourMaps, PngIndexPastThePaletteIsRefused) {
    TempDir dir;
    struct Case {
        std::vector<png_byte> indices;
        int status;
    } cases[] = {
        {{0, 1, 1, 0}, IMGOP_OK}, {{0, 1, 2, 0}, IMGOP_FAILED}, {{3, 3, 3, 3}, IMGOP_FAILED}};
    for (const Case& c : cases) {
        const std::string path = dir.file("palette.png");
        writePalettePng(path, c.indices);
        SCOPED_TRACE(std::to_string(c.indices[2]));
        Rgb rgb(4);
        EXPECT_EQ(rgb.import(path, 4, 1), c.status);
        if (c.status != IMGOP_OK) {
            EXPECT_TRUE(rgb.untouched());
            continue;
        }
        EXPECT_EQ(rgb.r, (std::vector<float>{10, 40, 40, 10}));
        EXPECT_EQ(rgb.g, (std::vector<float>{20, 50, 50, 20}));
        EXPECT_EQ(rgb.b, (std::vector<float>{30, 60, 60, 30}));
    }
}

// One band of indices into an RGB map reads as three bands, each pixel the
// map's row of its index; the map scheme may be per band, shared or grouped.
TEST(ColourMaps, OneBandViffWithAMapReadsAsRgb) {
    TempDir dir;
    for (std::uint32_t scheme : {1u, 3u, 4u}) {
        SCOPED_TRACE(scheme);
        Viff v;
        v.mapScheme = scheme;
        v.map = kMap;
        v.data = kIndices;
        const std::string path = dir.file("mapped.xv");
        writeBytes(path, viffBytes(v));
        EXPECT_EQ(get_width_c(path.c_str()), 3);
        EXPECT_EQ(get_height_c(path.c_str()), 2);
        EXPECT_EQ(get_numbands_c(path.c_str()), 3);
        Rgb rgb(6);
        ASSERT_EQ(rgb.import(path, 3, 2), IMGOP_OK);
        EXPECT_EQ(rgb.r, (std::vector<float>{1, 2, 3, 4, 3, 2}));
        EXPECT_EQ(rgb.g, (std::vector<float>{11, 12, 13, 14, 13, 12}));
        EXPECT_EQ(rgb.b, (std::vector<float>{21, 22, 23, 24, 23, 22}));
    }
}

// The map's size comes from the header: a map or raster cut short, an
// empty map, several bands, a cycling scheme, double cells, an index past
// the map (VIGRA maps while it opens the file): the file is refused, the
// queries give 0 and the import 1 with nothing written.
TEST(ColourMaps, ViffMapsOutsideTheReadLayoutsAreRefused) {
    TempDir dir;
    struct Case {
        const char* name;
        Viff viff;
    };
    Viff base;
    base.map = kMap;
    base.data = kIndices;
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        Viff v = base;
        change(v);
        cases.push_back({name, v});
    };
    add("map cut short", [](Viff& v) {
        v.data = "";
        v.map = kMap.substr(0, 10);
    });
    add("raster cut short", [](Viff& v) { v.data = kIndices.substr(0, 5); });
    add("more entries than stored", [](Viff& v) { v.mapEntries = 6; });
    add("no columns", [](Viff& v) { v.mapColumns = 0; });
    add("no entries", [](Viff& v) { v.mapEntries = 0; });
    add("three bands", [](Viff& v) {
        v.bands = 3;
        v.data = kIndices + kIndices + kIndices;
    });
    add("cycling maps", [](Viff& v) { v.mapScheme = 2; });
    add("double cells", [](Viff& v) { v.mapCellType = 7; });
    add("index past the map", [](Viff& v) { v.data[4] = 4; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("refused.xv");
        writeBytes(path, viffBytes(c.viff));
        EXPECT_EQ(get_numbands_c(path.c_str()), 0);
        Rgb rgb(6);
        EXPECT_EQ(rgb.import(path, 3, 2), IMGOP_FAILED);
        EXPECT_TRUE(rgb.untouched());
    }
}
