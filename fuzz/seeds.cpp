// Writes the seed corpus of the fuzz targets into the folder argv[1]: small
// files of every format VIGRA reads, gray and colour, 8/16-bit and float.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

namespace {

// Produces small image files in many encodings as starting inputs for fuzzing. Synthetic pixels go
// through save to VIGRA's encoders, while particular variants such as run-length, colour-mapped
// and ASCII files are assembled byte by byte and go through writeBytes. Both routes prefix this
// folder, so main must set it before the first file is written.
std::string folder;

template <class Image>
void save(const Image& image, const std::string& name, const char* pixelType) {
    // VIGRA picks the file format from the extension in the name.
    vigra::ImageExportInfo info((folder + "/" + name).c_str());
    // A null type leaves the choice of pixel type to VIGRA, as for the hdr and exr files.
    if (pixelType != nullptr)
        info.setPixelType(pixelType);
    vigra::exportImage(vigra::srcImageRange(image), info);
}

vigra::FImage gray(int w, int h, float scale) {
    vigra::FImage image(w, h);
    // The remainder lies in 0..16, so scale 15 reaches at most 240 and scale 3000 at most 48000.
    // Pixel (2, 1) at scale 15 gives 27 % 17 = 10, hence 150.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image(x, y) = scale * float((x * 7 + y * 13) % 17);
    return image;
}

vigra::FRGBImage colour(int w, int h) {
    vigra::FRGBImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image(x, y) = vigra::FRGBImage::value_type(float(x * 30 % 256), float(y * 50 % 256),
                                                       float((x + y) * 20 % 256));
    return image;
}

void writeBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    // A file that cannot be opened is skipped, and the remaining seeds are still attempted.
    if (file == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void writeText(const std::string& name, const std::string& text) {
    writeBytes(name, std::vector<unsigned char>(text.begin(), text.end()));
}

// A 4 x 2 8-bit BMP (gray colour map) with an RLE8 stream: a run, an absolute block, ends of
// line and of bitmap.
void rle8Bmp() {
    // clang-format off
    std::vector<unsigned char> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,
                                    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0};
    // clang-format on
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(k == 3 ? 0 : static_cast<unsigned char>(i));
    // Pixel data begins after 14 + 40 header bytes and 256 colour entries of 4 bytes, at 1078.
    const std::size_t offset = b.size();
    const unsigned char stream[] = {4, 1, 0, 0, 0, 4, 0, 1, 2, 3, 0, 0, 0, 1};
    b.insert(b.end(), stream, stream + sizeof stream);
    // Sizes are patched in afterwards, low byte first: offset 1078 is 0x436, stored as 0x36, 0x04.
    // The total of 1092 can only be filled in once the stream is appended.
    b[10] = static_cast<unsigned char>(offset & 0xff);
    b[11] = static_cast<unsigned char>(offset >> 8);
    b[2] = static_cast<unsigned char>(b.size() & 0xff);
    b[3] = static_cast<unsigned char>(b.size() >> 8);
    b[34] = sizeof stream;
    writeBytes("rle8.bmp", b);
}

// Big-endian 32-bit words, for the SUN header.
void putBe32(std::vector<unsigned char>& b, unsigned v) {
    // Highest byte first: 6 becomes 0, 0, 0, 6.
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

// A 3 x 2 8-bit SUN raster with a 2-entry colour map.
void mappedSun() {
    std::vector<unsigned char> b;
    for (unsigned v : {0x59a66a95u, 3u, 2u, 8u, 6u, 1u, 1u, 6u})
        putBe32(b, v);
    const unsigned char rest[] = {0, 255, 0, 255, 0, 255, 0, 1, 1, 0, 1, 0};
    b.insert(b.end(), rest, rest + sizeof rest);
    writeBytes("mapped_3x2.ras", b);
}

// A 10 x 2 1-bit BMP with a V5 (124-byte) header.
void bitmapV5Bmp() {
    std::vector<unsigned char> b = {'B', 'M'};
    // Appends the n low bytes of v, lowest first. Fields have no explicit positions, so the order
    // of the calls is the file layout.
    auto le = [&](unsigned v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
    };
    // File header, info header and two colour entries make 146 bytes; two rows of 4 bytes bring
    // the file to 154.
    const unsigned offset = 14 + 124 + 8;
    le(offset + 8, 4);
    le(0, 4);
    le(offset, 4);
    le(124, 4);
    le(10, 4);
    le(2, 4);
    le(1, 2);
    le(1, 2);
    for (int i = 0; i < 6; ++i)
        le(i == 1 ? 8 : 0, 4);  // compression 0, image size 8, ...
    // Only 54 bytes are written so far. Zeros fill the header up to 138, where the colour table
    // must start.
    b.resize(14 + 124, 0);
    le(0, 4);           // black
    le(0xffffff, 4);    // white
    // Ten 1-bit pixels need 2 bytes, and the other 2 are padding.
    le(0x0000b2c5, 4);  // rows, padded to 4 bytes
    le(0x000040ff, 4);
    writeBytes("v5_1bit_10x2.bmp", b);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    folder = argv[1];
    const char* eightBit[] = {"bmp", "gif", "pgm", "ras", "xv", "tif", "png", "jpg"};
    for (const char* ext : eightBit) {
        const std::string e = ext;
        // One try per extension: a save that throws loses only the later files of that format.
        try {
            save(gray(3, 2, 15.0f), "gray8_3x2." + e, "UINT8");
            save(gray(1, 1, 15.0f), "gray8_1x1." + e, "UINT8");
            save(colour(5, 3), "rgb8_5x3." + e, "UINT8");
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", ext, ex.what());
        }
    }
    // Here one try covers the whole group, so a throw skips all saves after it, with the exr last.
    try {
        for (const char* ext : {"pgm", "tif", "png"})
            save(gray(3, 3, 3000.0f), std::string("gray16_3x3.") + ext, "UINT16");
        for (const char* ext : {"tif", "xv"}) {
            save(gray(3, 2, 0.25f), std::string("grayf_3x2.") + ext, "FLOAT");
            save(colour(3, 2), std::string("rgbf_3x2.") + ext, "FLOAT");
        }
        save(colour(9, 2), "rgbf_9x2.hdr", nullptr);
        vigra::BasicImage<vigra::TinyVector<float, 4>> rgba(3, 2);
        rgba.init(vigra::TinyVector<float, 4>(0.5f, 0.25f, 1.0f, 1.0f));
        save(rgba, "rgba_3x2.exr", nullptr);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", ex.what());
    }
    // Outside the try blocks, so these are attempted even when VIGRA's encoders fail.
    writeText("ascii_3x2.pgm", "P2\n3 2\n255\n0 1 2\n3 4 5\n");
    writeText("ascii_2x1.ppm", "P3\n2 1\n255\n1 2 3 4 5 6\n");
    writeText("ascii_3x2.pbm", "P1\n3 2\n0 1 0\n1 0 1\n");
    rle8Bmp();
    mappedSun();
    bitmapV5Bmp();
    return 0;
}
