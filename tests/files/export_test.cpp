// Export: the bytes of VIGRA's own export, write failures at every stage of
// a write, the targets an export replaces or refuses, constant images.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <vigra/impex.hxx>
#include <vigra/stdimage.hxx>

#include "child_process.hpp"
#include "corpus.hpp"
#include "test_support.hpp"

using imgop_test::ChildOptions;
using imgop_test::readBytes;
using imgop_test::runInChild;
using imgop_test::TempDir;
using imgop_test::writeBytes;

namespace {

// The extension selects the format. The list keeps both spellings of JPEG and TIFF, and also EXR,
// which is refused, so the tests below must allow for formats that yield no file.
const char* const kExtensions[] = {"bmp", "gif", "hdr", "jpg", "jpeg", "png", "pgm", "pnm",
                                   "pbm", "ppm", "ras", "tif", "tiff", "xv",  "exr"};

// Each band holds width x height samples, row by row. Gray exports use r alone.
struct Image {
    int width, height;
    std::vector<float> r, g, b;
};

// Samples in 0..1000, each band its own.
Image sampleImage(int width, int height, unsigned seed) {
    // A call uses up the seeds seed to seed + 2. The callers below that want unrelated images
    // therefore step by 3: 1, 4, 7, 10.
    return {width, height, imgop_test::randomImage(width, height, seed, 0.0f, 1000.0f),
            imgop_test::randomImage(width, height, seed + 1, 0.0f, 1000.0f),
            imgop_test::randomImage(width, height, seed + 2, 0.0f, 1000.0f)};
}

// Returns the library's status unchanged, so a test can compare it with IMGOP_OK or IMGOP_FAILED.
int exportImage(const Image& image, bool rgb, const std::string& path) {
    if (rgb)
        return imgop_exportrgbimage_c(image.r.data(), image.g.data(), image.b.data(), image.width,
                                      image.height, path.c_str());
    return imgop_exportgrayimage_c(image.r.data(), image.width, image.height, path.c_str());
}

// vigra::exportImage of the same samples; false when VIGRA refuses them.
bool vigraExport(const Image& image, bool rgb, const std::string& path) {
    try {
        vigra::ImageExportInfo info(path.c_str());
        if (!rgb) {
            // The view refers to the samples in image.r without copying them, so the image must
            // outlive the export.
            vigra::BasicImageView<float> view(image.r.data(), image.width, image.height);
            vigra::exportImage(vigra::srcImageRange(view), info);
            return true;
        }
        // VIGRA wants the three bands interleaved in one image. Its begin() walks the pixels row
        // by row, so index i is the same pixel here as in r, g and b.
        vigra::FRGBImage colour(image.width, image.height);
        for (std::size_t i = 0; i < image.r.size(); ++i)
            colour.begin()[i] = vigra::RGBValue<float>(image.r[i], image.g[i], image.b[i]);
        vigra::exportImage(vigra::srcImageRange(colour), info);
        return true;
    } catch (const std::exception&) {
        // VIGRA reports an unsupported format or band count by an exception. It becomes a plain
        // false, which the byte comparison takes as the sign that our export must fail too.
        return false;
    }
}

// The names include "." and ".." and hidden files, so a leftover temporary shows up whatever it is
// called. A set makes two listings comparable, as readdir promises no order. A folder that cannot
// be opened gives an empty set.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

mode_t permissions(const std::string& path) {
    struct stat info;
    // lstat looks at a link itself, not its target. The mask drops the file type and keeps the
    // permission, set-id and sticky bits. A missing path gives 0.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool exists(const std::string& path) {
    struct stat info;
    // With lstat a dangling link counts as existing, since its own entry is there.
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

// Every format, gray and colour, small and large images (TIFF of several
// strips, JPEG of several output buffers, HDR rows with and without
// run-length coding): the same bytes as VIGRA's export, and where VIGRA
// refuses (EXR, gray HDR) status 1 and no file.
TEST(Export, MatchesVigraByteForByte) {
    TempDir dir;
    const Image images[] = {sampleImage(9, 7, 1), sampleImage(40, 3, 4), sampleImage(300, 300, 7),
                            sampleImage(1100, 1000, 10)};
    for (const Image& image : images)
        for (const char* ext : kExtensions)
            for (bool rgb : {false, true}) {
                if (image.width == 1100 && std::string(ext) != "tif")
                    continue;  // the multi-strip TIFF only
                SCOPED_TRACE(std::string(ext) + (rgb ? " rgb " : " gray ") +
                             std::to_string(image.width) + "x" + std::to_string(image.height));
                const std::string ours = dir.file(std::string("ours.") + ext);
                const std::string theirs = dir.file(std::string("vigra.") + ext);
                // VIGRA's own outcome decides what is expected, so the test needs no list of which
                // format takes which band count.
                if (vigraExport(image, rgb, theirs)) {
                    ASSERT_EQ(exportImage(image, rgb, ours), IMGOP_OK);
                    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary
                    // files.
                    EXPECT_TRUE(readBytes(ours) == readBytes(theirs));
                } else {
                    EXPECT_EQ(exportImage(image, rgb, ours), IMGOP_FAILED);
                    EXPECT_FALSE(exists(ours));
                }
                // Both names are used again for the next band count. A file left from the gray
                // round would make the check for no file fail in the colour round.
                unlink(ours.c_str());
                unlink(theirs.c_str());
            }
}

// A file-size limit makes a write fail at the first byte, in the middle and
// at the very last byte (the final flush). Every time: status 1, nothing
// printed, no file left behind, an existing target unchanged, content and
// permission bits.
TEST(Export, WriteFailuresLeaveNothingBehind) {
    TempDir dir;
    const Image image = sampleImage(300, 300, 3);
    for (const char* ext : kExtensions)
        for (bool rgb : {false, true}) {
            const std::string full = dir.file(std::string("full.") + ext);
            // A first export without a limit shows whether the format can be written at all and
            // how long the complete file is.
            if (exportImage(image, rgb, full) != IMGOP_OK)
                continue;  // EXR and gray HDR: never written
            const rlim_t size = rlim_t(readBytes(full).size());
            unlink(full.c_str());
            // For a file of 90000 bytes the limits are 1, 45000 and 89999. The last one lets all
            // but one byte through, so the error may surface only when buffered output is flushed
            // or the file is closed.
            for (rlim_t limit : {rlim_t(1), size / 2, size - 1})
                for (bool existing : {false, true}) {
                    SCOPED_TRACE(std::string(ext) + (rgb ? " rgb" : " gray") + " limit " +
                                 std::to_string(limit) + (existing ? " over a file" : ""));
                    const std::string target = dir.file(std::string("target.") + ext);
                    if (existing) {
                        writeBytes(target, "previous contents");
                        // The explicit mode does not depend on the umask, so the check after the
                        // failed export has a known value to compare with.
                        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
                    }
                    // Taken after the old target is made, so the same comparison serves both
                    // cases: with no earlier file the target must not appear, with one it must
                    // still be there, and in neither may a temporary remain.
                    const std::set<std::string> before = entries(dir.path().string());
                    ChildOptions options;
                    // RLIMIT_FSIZE applies to a whole process, so it is set for a child and does
                    // not hamper the files this test writes itself. Beyond the limit a write
                    // fails, and the kernel also raises SIGXFSZ, which by default ends the
                    // process; hence the check that the child completed before its results are
                    // used.
                    options.limits = {{RLIMIT_FSIZE, limit}};
                    const auto child =
                        runInChild([&] { return exportImage(image, rgb, target); }, options);
                    ASSERT_TRUE(child.completed());
                    EXPECT_EQ(child.value, IMGOP_FAILED);
                    // Joining both streams checks in one step that neither the library nor a codec
                    // reported anything on its own.
                    EXPECT_EQ(child.out + child.err, "");
                    EXPECT_EQ(entries(dir.path().string()), before);
                    if (existing) {
                        EXPECT_EQ(readBytes(target), "previous contents");
                        EXPECT_EQ(permissions(target), mode_t(0640));
                    }
                    // Gives the next round a clean start. Where no file was there the call simply
                    // fails.
                    unlink(target.c_str());
                }
        }
}

// What each kind of target becomes, whatever the format: a symbolic link
// stays a link and its final target holds the image (a dangling one's name
// is created), both names of a hard-linked file show the image, a FIFO's
// reader and a character device get the image's bytes; folders, sockets,
// missing folders and unwritable devices give 1 and stay as they were.
// Nothing is printed and no temporary remains.
TEST(Export, TargetsFollowTheTargetPolicy) {
    TempDir dir;
    const Image image = sampleImage(5, 4, 2);
    for (const char* ext : {"tif", "png", "jpg", "pgm", "hdr"}) {
        SCOPED_TRACE(ext);
        const std::string e = std::string(".") + ext;
        const std::string reference = dir.file("reference" + e);
        ASSERT_EQ(exportImage(image, true, reference), IMGOP_OK);
        const std::string expected = readBytes(reference);

        const std::string linked = dir.file("linked" + e), link = dir.file("link" + e);
        writeBytes(linked, "linked");
        ASSERT_EQ(symlink(("linked" + e).c_str(), link.c_str()), 0);
        EXPECT_EQ(exportImage(image, true, link), IMGOP_OK);
        struct stat info;
        EXPECT_TRUE(lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode));
        EXPECT_TRUE(readBytes(linked) == expected);

        const std::string dangling = dir.file("dangling" + e), made = dir.file("made" + e);
        ASSERT_EQ(symlink(made.c_str(), dangling.c_str()), 0);
        EXPECT_EQ(exportImage(image, true, dangling), IMGOP_OK);
        EXPECT_TRUE(readBytes(made) == expected);

        const std::string first = dir.file("first" + e), second = dir.file("second" + e);
        writeBytes(first, "two links");
        ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
        EXPECT_EQ(exportImage(image, true, second), IMGOP_OK);
        EXPECT_TRUE(readBytes(first) == expected);
        EXPECT_TRUE(lstat(first.c_str(), &info) == 0 && info.st_nlink == 2);

        const std::string fifo = dir.file("fifo" + e);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] { received = readBytes(fifo); });
        EXPECT_EQ(exportImage(image, true, fifo), IMGOP_OK);
        reader.join();
        EXPECT_TRUE(received == expected);
        const std::string null = dir.file("null" + e), full = dir.file("full" + e);
        ASSERT_EQ(symlink("/dev/null", null.c_str()), 0);
        ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
        EXPECT_EQ(exportImage(image, true, null), IMGOP_OK);
        EXPECT_EQ(exportImage(image, true, full), IMGOP_FAILED);

        const std::string folder = dir.file("folder" + e);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::set<std::string> before = entries(dir.path().string());
        const auto child = runInChild([&] {
            return exportImage(image, true, folder) +
                   exportImage(image, true, dir.file("no/x" + e));
        });
        ASSERT_TRUE(child.completed());
        EXPECT_EQ(child.value, 2 * IMGOP_FAILED);
        EXPECT_EQ(child.out + child.err, "");
        EXPECT_EQ(entries(dir.path().string()), before);
        EXPECT_EQ(entries(folder), (std::set<std::string>{".", ".."}));
        for (const std::string& name :
             {reference, linked, link, dangling, made, first, second, fifo, null, full})
            unlink(name.c_str());
        rmdir(folder.c_str());
    }
}

// Sixteen threads exporting to one target: every export succeeds (none
// sees the file a concurrent rename has just unlinked as refused) and the
// target is one of the whole files.
TEST(Export, ConcurrentExportsToOneTargetAllSucceed) {
    TempDir dir;
    const Image image = sampleImage(8, 8, 5);
    const std::string target = dir.file("shared.png");
    ASSERT_EQ(exportImage(image, false, target), IMGOP_OK);
    const std::string expected = readBytes(target);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 60; ++i)
                if (exportImage(image, false, target) != IMGOP_OK)
                    ++failures;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(readBytes(target) == expected);
    EXPECT_EQ(entries(dir.path().string()), (std::set<std::string>{".", "..", "shared.png"}));
}

// A regular file is replaced, keeping its permission bits; a new file gets
// those of any new file (0666 less the umask). No temporary remains.
TEST(Export, ReplacesAFileKeepingItsPermissions) {
    TempDir dir;
    const Image image = sampleImage(6, 5, 8);
    // With this mask a new file gets 0666 less 027, which is 0640, whatever mask the test was
    // started with.
    const mode_t umaskBefore = umask(027);
    for (const char* ext : {"tif", "png", "jpg", "hdr", "ras"}) {
        SCOPED_TRACE(ext);
        const std::string fresh = dir.file(std::string("fresh.") + ext);
        const std::string old = dir.file(std::string("old.") + ext);
        const std::string reference = dir.file(std::string("reference.") + ext);
        writeBytes(old, "previous contents");
        // 0604 lets others read, a bit that the umask takes from new files. The mode can therefore
        // survive only if the export carries it over, and cannot be mistaken for the 0640 of a
        // fresh file.
        ASSERT_EQ(chmod(old.c_str(), 0604), 0);
        ASSERT_TRUE(vigraExport(image, true, reference));
        EXPECT_EQ(exportImage(image, true, fresh), IMGOP_OK);
        EXPECT_EQ(exportImage(image, true, old), IMGOP_OK);
        EXPECT_EQ(permissions(fresh), mode_t(0640));
        EXPECT_EQ(permissions(old), mode_t(0604));
        // Equality with VIGRA's file also shows that nothing of the previous contents remains.
        EXPECT_TRUE(readBytes(old) == readBytes(reference));
        // The exact listing, rather than a check of single names, is what exposes a forgotten
        // temporary. It needs the folder to be empty at the start of each round, hence the
        // removals below.
        EXPECT_EQ(
            entries(dir.path().string()),
            (std::set<std::string>{".", "..", "fresh." + std::string(ext),
                                   "old." + std::string(ext), "reference." + std::string(ext)}));
        unlink(fresh.c_str());
        unlink(old.c_str());
        unlink(reference.c_str());
    }
    // The umask belongs to the process, so it is put back for the tests that run after this one.
    umask(umaskBefore);
}

// A constant image goes to all 0 in the 8-bit formats, whatever its
// magnitude: VIGRA's widened range (v, v + 1) is empty for |v| >= 2^53.
TEST(Export, ConstantImagesAreWrittenAsZero) {
    TempDir dir;
    // 9007199254740992 is 2^53. In double, 2^53 + 1 rounds back to 2^53, so adding 1 no longer
    // widens the range. The smaller values 5 and -3 cover the case where it does, and 3.4e38 lies
    // close to the largest float.
    const float values[] = {5.0f, -3.0f, 9007199254740992.0f, 1e16f, 1e30f, -1e30f, 3.4e38f};
    for (float value : values)
        for (const char* ext : {"png", "bmp", "pgm", "ras", "gif", "jpg"})
            for (bool rgb : {false, true}) {
                if (rgb && std::string(ext) == "gif")
                    continue;  // a gray palette: imported as gray
                SCOPED_TRACE(std::to_string(value) + " " + ext + (rgb ? " rgb" : " gray"));
                const Image image{4, 3, std::vector<float>(12, value),
                                  std::vector<float>(12, value), std::vector<float>(12, value)};
                const std::string path = dir.file(std::string("constant.") + ext);
                ASSERT_EQ(exportImage(image, rgb, path), IMGOP_OK);
                // The buffers start at 1, so an import that reports success without writing cannot
                // pass for an image of zeros.
                std::vector<float> r(12, 1.0f), g(12, 1.0f), b(12, 1.0f);
                if (rgb)
                    ASSERT_EQ(
                        imgop_importrgbimage_c(r.data(), g.data(), b.data(), 4, 3, path.c_str()),
                        IMGOP_OK);
                else
                    ASSERT_EQ(imgop_importgrayimage_c(r.data(), 4, 3, path.c_str()), IMGOP_OK);
                // The comparison is exact even for JPEG, as a flat image has no detail for the
                // compression to lose.
                EXPECT_EQ(r, std::vector<float>(12, 0.0f));
                if (rgb) {
                    EXPECT_EQ(g, std::vector<float>(12, 0.0f));
                    EXPECT_EQ(b, std::vector<float>(12, 0.0f));
                }
            }
}
