// Writing a file so that a failed write leaves nothing behind: the image is
// written whole to a new file in a private folder, made durable, and only
// then put in place: renamed over the target when a rename keeps everything
// the target has, else copied into it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace imgop {

// How a finished temporary reaches the target.
enum class Placement {
    Rename,   // absent target, or a regular file a rename keeps whole
    InPlace,  // a regular file a rename would damage: rewritten in place
    Through,  // a FIFO or character device: the bytes written to it
};

// The targets an export may write (the header's table). Symbolic links are
// followed to their final target, which the rules below then apply to. An
// absent target is created. A regular file the caller may write is renamed
// over when it has one link, its owner, group, permission bits and extended
// attributes (ACLs included) can all be given to the new file, and its
// folder is writable; otherwise it is rewritten in place from the complete
// temporary. FIFOs and character devices are written through. Folders,
// sockets, block devices and unwritable files are refused. Throws
// std::runtime_error.
class ReplacementFile {
public:
    // `suffix` ends the temporary's name (VIGRA picks a format from it).
    ReplacementFile(const std::string& target, const std::string& suffix);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The open temporary and a name that opens it.
    int fd() const { return fd_; }
    const std::string& path() const { return temporary_; }
    Placement placement() const { return placement_; }

    // Flushes the temporary and puts it in place. Throws when any step
    // fails: the target is then unchanged, except when the in-place rewrite
    // itself fails.
    void commit();

private:
    void resolve(const std::string& target);
    void decide(const std::string& suffix);
    void create(const std::string& folder, const std::string& suffix);
    bool keepsAttributes();
    void copyInto(int target);
    void release();

    std::string final_;   // the target, symbolic links followed
    struct stat old_ {};  // valid when exists_
    bool exists_ = false;
    Placement placement_ = Placement::Rename;
    int folder_ = -1;   // the folder that holds the private folder
    int private_ = -1;  // the private folder
    std::string privateName_, fileName_, temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes all n bytes at the current offset of fd: false on a failure,
// which writeAll throws as std::runtime_error.
bool writeFully(int fd, const void* data, std::size_t n);
void writeAll(int fd, const void* data, std::size_t n);

}  // namespace imgop
