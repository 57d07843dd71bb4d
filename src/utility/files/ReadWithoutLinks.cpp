/*
 * Walks from the root to the parent folder, opening each part relative to the descriptor of the
 * one before, then looks at the last name, opens it and reads from that descriptor. The file's
 * kind is checked by name before the open and on the descriptor after it, since the name can
 * change in between. Every early return carries an outcome and no bytes.
 */
#include "utility/files/ReadWithoutLinks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it at the end of its scope, so the early returns need no cleanup;
// a negative number means none is held.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void Reset(int fd)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

using Outcome = LinkFreeRead::Outcome;

// What a name in the folder is, without following it.
Outcome KindOf(int folder, const char* name)
{
    struct stat status;
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Outcome::Unreadable;
    if (S_ISLNK(status.st_mode))
        return Outcome::Link;
    return S_ISREG(status.st_mode) ? Outcome::Read : Outcome::NotAFile;
}

bool ReadUpTo(int fd, std::size_t limit, std::string& bytes)
{
    char buffer[64 * 1024];
    while (bytes.size() < limit) {
        // With a limit of 100000 and full reads, 65536 bytes are asked for first, then 34464.
        const ssize_t count = read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        bytes.append(buffer, std::size_t(count));
    }
    return true;
}

} // namespace

LinkFreeRead ReadWithoutLinks(const fs::path& resolved, std::size_t limit)
{
    LinkFreeRead result;
    // A path ending in a slash has no filename and is returned as Unreadable, the initial outcome.
    if (!resolved.is_absolute() || !resolved.has_filename())
        return result;
    Descriptor folder(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& part : resolved.parent_path().relative_path()) {
        Descriptor next(openat(folder.Get(), part.c_str(),
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status;
        if (next.Get() < 0 || fstat(next.Get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            // The failed open does not tell a link from other causes, so the name itself is looked
            // at.
            const bool link = KindOf(folder.Get(), part.c_str()) == Outcome::Link;
            result.outcome = link ? Outcome::Link : Outcome::Unreadable;
            return result;
        }
        // Release keeps the destructor of `next` from closing the folder the walk now stands in.
        folder.Reset(next.Release());
    }
    const fs::path fileName = resolved.filename();
    const char* name = fileName.c_str();
    // A pipe or a device is judged by its kind before it is opened: opening one can block or
    // act on the device.
    result.outcome = KindOf(folder.Get(), name);
    if (result.outcome != Outcome::Read)
        return result;
    // O_NONBLOCK keeps a pipe put there since the look from blocking the open.
    Descriptor file(openat(folder.Get(), name,
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (file.Get() < 0) {
        result.outcome = errno == ELOOP ? Outcome::Link : Outcome::Unreadable;
        return result;
    }
    if (fstat(file.Get(), &status) != 0) {
        result.outcome = Outcome::Unreadable;
        return result;
    }
    // Swapped between the look and the open.
    if (!S_ISREG(status.st_mode)) {
        result.outcome = Outcome::NotAFile;
        return result;
    }
    result.size = std::uint64_t(status.st_size);
    if (!ReadUpTo(file.Get(), limit, result.bytes)) {
        result.outcome = Outcome::Unreadable;
        result.bytes.clear();
    }
    return result;
}
