// The one write of every export: the whole file in a private temporary,
// then a rename over the target or a copy into it.
#include "files/encoders/replacement.hpp"

#include "files/encoders/write_failure.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <vector>

namespace imgop {
namespace {

// Symbolic links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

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

// The names of a file's extended attributes; false when they cannot be
// listed (a file system without them has none).
template <class List>
bool attributeNames(const List& list, std::set<std::string>* names) {
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> buffer(std::size_t(size) + 1);
        const ssize_t got = list(buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE)
            continue;  // grew meanwhile
        if (got < 0)
            return false;
        for (ssize_t at = 0; at < got;) {
            const std::string name(buffer.data() + at);
            names->insert(name);
            at += ssize_t(name.size()) + 1;
        }
        return true;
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

ReplacementFile::ReplacementFile(const std::string& target, const std::string& suffix) {
    try {
        resolve(target);
        decide(suffix);
    } catch (...) {
        release();
        throw;
    }
}

// Follows symbolic links to the path a write would reach; a dangling
// link's final name is created.
void ReplacementFile::resolve(const std::string& target) {
    std::string current = target;
    for (int links = 0;; ++links) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                failWrite("target cannot be examined");
            final_ = current;
            return;
        }
        if (!S_ISLNK(info.st_mode)) {
            final_ = current;
            old_ = info;
            exists_ = true;
            return;
        }
        if (links == kMaxLinks)
            failWrite("too many symbolic links");
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t size = readlink(current.c_str(), link.data(), link.size());
        if (size <= 0 || std::size_t(size) >= link.size())
            failWrite("symbolic link cannot be read");
        const std::string to(link.data(), std::size_t(size));
        if (to[0] == '/') {
            current = to;
        } else {
            current = folderOf(current);
            current += '/';
            current += to;
        }
    }
}

void ReplacementFile::decide(const std::string& suffix) {
    if (!exists_) {
        placement_ = Placement::Rename;
        create(folderOf(final_), suffix);
        return;
    }
    if (S_ISFIFO(old_.st_mode) || S_ISCHR(old_.st_mode)) {
        placement_ = Placement::Through;
        create(P_tmpdir, suffix);
        return;
    }
    if (!S_ISREG(old_.st_mode))
        failWrite("target is a folder, socket or block device");
    // Writable as an open for writing would find it.
    if (faccessat(AT_FDCWD, final_.c_str(), W_OK, AT_EACCESS) != 0)
        failWrite("target not writable");
    const std::string folder = folderOf(final_);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        placement_ = Placement::InPlace;
        create(P_tmpdir, suffix);
        return;
    }
    create(folder, suffix);
    // A link count of 0: a concurrent rename replaced the file just seen,
    // and the name now holds a new file of one link.
    const bool renamable = old_.st_nlink <= 1 && keepsAttributes();
    placement_ = renamable ? Placement::Rename : Placement::InPlace;
}

// Gives the temporary the target's owner, group, permission bits and
// extended attributes (the ACL among them); false when any cannot be given.
bool ReplacementFile::keepsAttributes() {
    struct stat made;
    if (fstat(fd_, &made) != 0)
        return false;
    if ((made.st_uid != old_.st_uid || made.st_gid != old_.st_gid) &&
        fchown(fd_, old_.st_uid, old_.st_gid) != 0)
        return false;
    if (fchmod(fd_, old_.st_mode & 0777) != 0)
        return false;
    std::set<std::string> wanted, present;
    const char* target = final_.c_str();
    if (!attributeNames([&](char* b, std::size_t n) { return llistxattr(target, b, n); },
                        &wanted) ||
        !attributeNames([&](char* b, std::size_t n) { return flistxattr(fd_, b, n); }, &present))
        return false;
    for (const std::string& name : present)
        if (!wanted.count(name) && fremovexattr(fd_, name.c_str()) != 0)
            return false;
    for (const std::string& name : wanted) {
        const ssize_t size = lgetxattr(target, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        std::vector<char> value(std::size_t(size) + 1);
        const ssize_t got = lgetxattr(target, name.c_str(), value.data(), value.size());
        if (got < 0 || fsetxattr(fd_, name.c_str(), value.data(), std::size_t(got), 0) != 0)
            return false;
    }
    // Setting an ACL rewrites the group bits (its mask): they must still be
    // the target's.
    return fstat(fd_, &made) == 0 && (made.st_mode & 0777) == (old_.st_mode & 0777);
}

// The temporary lives in a private folder (mode 0700): no other user can
// put a link or another file in its place between its creation and the
// encoder's open by name. Mode 0666 as for any new file: the umask and the
// folder's default ACL apply. The folder's name is made relative to an open
// descriptor, so a target near PATH_MAX still gets one.
void ReplacementFile::create(const std::string& folder, const std::string& suffix) {
    folder_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        failWrite("target's folder cannot be opened");
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0;; ++attempt) {
        unsigned char random[6];
        if (attempt == 100 || getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
            failWrite("temporary folder cannot be named");
        std::string name = ".imgop-";
        for (unsigned char r : random)
            name += kLetters[r % (sizeof kLetters - 1)];
        if (mkdirat(folder_, name.c_str(), 0700) == 0) {
            privateName_ = name;
            break;
        }
        if (errno != EEXIST)
            failWrite("temporary folder cannot be created");
    }
    private_ =
        openat(folder_, privateName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (private_ < 0)
        failWrite("temporary folder cannot be opened");
    fileName_ = "image" + suffix;
    fd_ = openat(private_, fileName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0)
        failWrite("temporary file cannot be created");
    temporary_ = folder + "/" + privateName_ + "/" + fileName_;
    if (temporary_.size() >= PATH_MAX)
        temporary_ = "/proc/self/fd/" + std::to_string(private_) + "/" + fileName_;
}

ReplacementFile::~ReplacementFile() { release(); }

// Closes every descriptor and removes the temporary (unless renamed into
// place) and the private folder.
void ReplacementFile::release() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (private_ >= 0) {
        if (!committed_ || placement_ != Placement::Rename)
            unlinkat(private_, fileName_.c_str(), 0);
        close(private_);
        private_ = -1;
    }
    if (folder_ >= 0) {
        if (!privateName_.empty())
            unlinkat(folder_, privateName_.c_str(), AT_REMOVEDIR);
        close(folder_);
        folder_ = -1;
    }
}

// The temporary's bytes, from its start, written to `target` at its
// current offset.
void ReplacementFile::copyInto(int target) {
    std::vector<unsigned char> buffer(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd_, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failWrite("temporary file cannot be read");
        if (got == 0)
            return;
        if (!writeFully(target, buffer.data(), std::size_t(got)))
            failWrite("target cannot be written");
        at += got;
    }
}

void ReplacementFile::commit() {
    if (fsync(fd_) != 0)
        failWrite("temporary file cannot be flushed");
    if (placement_ == Placement::Rename) {
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        if (!closed)
            failWrite("temporary file cannot be closed");
        if (renameat(private_, fileName_.c_str(), AT_FDCWD, final_.c_str()) != 0)
            failWrite("temporary file cannot be renamed");
        committed_ = true;
        syncFolder(folderOf(final_));
        return;
    }
    // Rewritten in place or written through: the complete file exists, and
    // only this copy can leave the target changed.
    const bool regular = placement_ == Placement::InPlace;
    const int target =
        open(final_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_NOFOLLOW : 0));
    if (target < 0)
        failWrite("target cannot be opened");
    try {
        struct stat now;
        if (fstat(target, &now) != 0 || (regular && !S_ISREG(now.st_mode)))
            failWrite("target changed");
        copyInto(target);
        if (regular) {
            struct stat written;
            if (fstat(fd_, &written) != 0 || ftruncate(target, written.st_size) != 0 ||
                fsync(target) != 0)
                failWrite("target cannot be flushed");
        }
    } catch (...) {
        close(target);
        throw;
    }
    if (close(target) != 0)
        failWrite("target cannot be closed");
    committed_ = true;
}

}  // namespace imgop
