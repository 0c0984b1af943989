// Writing a file so that a failed write leaves nothing behind: the image is
// written to a new file in a private folder beside the target, made
// durable, and renamed over the target only when every step succeeded.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace imgop {

// The targets an export may write. An absent target is created; an
// existing one must be a regular file with one link that the caller may
// write, and is replaced with its owner, group and permission bits kept.
// Symbolic links (dangling or not), FIFOs, devices, sockets, folders and
// files with further hard links are refused. Throws std::runtime_error.
class ReplacementFile {
public:
    // `suffix` ends the temporary's name (VIGRA picks a format from it).
    ReplacementFile(const std::string& target, const std::string& suffix);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // The open temporary and its name.
    int fd() const { return fd_; }
    const std::string& path() const { return temporary_; }

    // Flushes the temporary to the disk, closes it and renames it over the
    // target; throws when any of these fails (the temporary is then
    // removed, the target unchanged).
    void commit();

private:
    void create(const std::string& folder, const std::string& suffix);

    std::string target_;
    std::string private_;  // the folder that holds the temporary
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes all n bytes at the current offset of fd: false on a failure,
// which writeAll throws as std::runtime_error.
bool writeFully(int fd, const void* data, std::size_t n);
void writeAll(int fd, const void* data, std::size_t n);

}  // namespace imgop
