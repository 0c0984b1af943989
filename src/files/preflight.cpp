// The format table: each format's magic bytes (those VIGRA matches) and its
// header check.
#include "files/preflight.hpp"

#include <cstring>
#include <stdexcept>

#include "files/checks/checks.hpp"

namespace imgop {
namespace {

struct FormatEntry {
    ImageFormat format;
    const char* magic;
    std::size_t magicLength;
    void (*check)(const FileBytes&);
};

// PNM: one entry per kind, P1 to P6. TIFF: both byte orders.
const FormatEntry kFormats[] = {
    {ImageFormat::Bmp, "BM", 2, formats::checkBmp},
    {ImageFormat::Gif, "GIF8", 4, formats::checkGif},
    {ImageFormat::Pnm, "P1", 2, formats::checkPnm},
    {ImageFormat::Pnm, "P2", 2, formats::checkPnm},
    {ImageFormat::Pnm, "P3", 2, formats::checkPnm},
    {ImageFormat::Pnm, "P4", 2, formats::checkPnm},
    {ImageFormat::Pnm, "P5", 2, formats::checkPnm},
    {ImageFormat::Pnm, "P6", 2, formats::checkPnm},
    {ImageFormat::Sun, "\x59\xa6\x6a\x95", 4, formats::checkSun},
    {ImageFormat::Viff, "\xab\x01", 2, formats::checkViff},
    {ImageFormat::Hdr, "#?", 2, formats::checkHdr},
    {ImageFormat::Tiff, "II*\0", 4, formats::checkTiff},
    {ImageFormat::Tiff, "MM\0*", 4, formats::checkTiff},
    {ImageFormat::Exr, "\x76\x2f\x31\x01", 4, formats::checkExr},
    {ImageFormat::Png, "\x89PNG", 4, formats::checkPng},
    {ImageFormat::Jpeg, "\xff\xd8\xff", 3, formats::checkJpeg},
};

}  // namespace

ImageFormat preflight(const FileBytes& file) {
    const formats::Bytes head = formats::readHead(file, 4);
    formats::require(head.size() == 4, "file too short to be an image");
    for (const FormatEntry& entry : kFormats)
        if (std::memcmp(head.data(), entry.magic, entry.magicLength) == 0) {
            entry.check(file);
            return entry.format;
        }
    // Anything else, BigTIFF included (VIGRA's TIFF decoder would read it
    // without these checks), is refused.
    formats::refuse("unknown image format");
}

}  // namespace imgop
