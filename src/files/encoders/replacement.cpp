// The temporary-and-rename write of every export.
#include "files/encoders/replacement.hpp"

#include "files/encoders/write_failure.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace imgop {
namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder's entry of the rename made durable. Best effort: the file is
// in place whatever this returns.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

bool writeFully(int fd, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= std::size_t(done);
    }
    return true;
}

void writeAll(int fd, const void* data, std::size_t n) {
    if (!writeFully(fd, data, n))
        failWrite("write failed");
}

ReplacementFile::ReplacementFile(const std::string& target, const std::string& suffix)
    : target_(target) {
    struct stat old;
    const bool exists = lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        failWrite("target cannot be examined");
    if (exists) {
        if (!S_ISREG(old.st_mode) || old.st_nlink != 1)
            failWrite("target is not a regular file with one link");
        // Writable as an open for writing would find it.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            failWrite("target not writable");
    }
    create(folderOf(target), suffix);
    if (exists) {
        struct stat made;
        const bool ownerKept =
            fstat(fd_, &made) == 0 && ((made.st_uid == old.st_uid && made.st_gid == old.st_gid) ||
                                       fchown(fd_, old.st_uid, old.st_gid) == 0);
        if (!ownerKept || fchmod(fd_, old.st_mode & 0777) != 0) {
            close(fd_);
            unlink(temporary_.c_str());
            rmdir(private_.c_str());
            failWrite("target's owner or permissions cannot be kept");
        }
    }
}

// The temporary lives in a private folder (mode 0700) made beside the
// target: no other user can put a link or another file in its place
// between its creation and the encoder's open by name. Mode 0666 as for any
// new file: the umask and the folders' default ACL apply.
void ReplacementFile::create(const std::string& folder, const std::string& suffix) {
    // Both names are allocated before the folder exists; mkdtemp fills in
    // the X's of the first, copied into the second in place.
    std::string made = folder + "/.imgop-XXXXXX";
    std::string file = made + "/image" + suffix;
    if (mkdtemp(&made[0]) == nullptr)
        failWrite("temporary folder cannot be created");
    std::copy(made.begin(), made.end(), file.begin());
    private_ = std::move(made);
    temporary_ = std::move(file);
    fd_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        rmdir(private_.c_str());
        failWrite("temporary file cannot be created");
    }
}

ReplacementFile::~ReplacementFile() {
    if (fd_ >= 0)
        close(fd_);
    if (!committed_)
        unlink(temporary_.c_str());
    rmdir(private_.c_str());
}

void ReplacementFile::commit() {
    const bool synced = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed)
        failWrite("temporary file cannot be flushed");
    if (rename(temporary_.c_str(), target_.c_str()) != 0)
        failWrite("temporary file cannot be renamed");
    committed_ = true;
    syncFolder(folderOf(target_));
}

}  // namespace imgop
