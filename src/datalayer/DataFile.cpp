/*
 * Wraps one POSIX descriptor that stays locked from a successful open until it is closed. Opening
 * and deleting cooperate through that lock and a check that the path still names the opened inode:
 * the deleter unlinks while it holds the lock exclusively, and an opener left with the unlinked
 * file notices and opens again. Reads report a shortfall through their count, while writes and
 * length changes throw, so callers must check what a read returned. Moving a range builds on both
 * and turns a short read into an exception.
 */
#include "datalayer/DataFile.h"

#include "utility/files/FileException.h"
#include "utility/files/FileOpenMode.h"
#include "utility/files/RetryPolicy.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace DataLayer {

namespace {

constexpr std::int64_t moveChunkBytes = 256 * 1024;

// False as well when either stat fails, so a path that no longer exists counts as another file.
bool SameFile(int fd, const std::filesystem::path& path)
{
    struct stat opened {};
    struct stat named {};
    if (fstat(fd, &opened) != 0 || stat(path.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens with a shared lock, waiting under the retry policy while another holder has the file
// exclusively. -1 with errno set on failure.
int OpenShared(const std::filesystem::path& path, unsigned flags)
{
    int fd = -1;
    RetryOnSharingViolation([&] {
        FileException failure(FileException::Cause::none, -1, path);
        fd = OpenSharedFile(path, flags, failure);
        // Open gives its caller the reason in errno, so the code kept in the exception object is
        // put back there.
        if (fd < 0)
            errno = failure.GetOsError();
        return fd >= 0;
    });
    return fd;
}

} // namespace

DataFile::~DataFile()
{
    Close();
}

bool DataFile::Open(const std::filesystem::path& path, bool readOnly, bool create)
{
    // A failed open therefore leaves the object closed, even if it held a file before; path_
    // changes only on success.
    Close();
    unsigned flags = (readOnly ? FileMode::modeRead : FileMode::modeReadWrite) |
                     FileMode::shareDenyNone | FileMode::createPrivate |
                     (create ? FileMode::modeCreate | FileMode::modeNoTruncate : 0u);
    // A closer may delete an empty file between our open and our lock; then the name leads to
    // another file (or none), and we open again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = OpenShared(path, flags);
        if (fd < 0)
            return false;
        if (SameFile(fd, path)) {
            fd_ = fd;
            path_ = path;
            return true;
        }
        close(fd);
    }
    errno = EAGAIN;
    return false;
}

void DataFile::Close()
{
    if (fd_ >= 0)
        close(fd_);
    // Lets a second call, such as the destructor's after an explicit Close, do nothing.
    fd_ = -1;
}

std::size_t DataFile::ReadAt(std::int64_t offset, void* data, std::size_t count) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return 0;
    }
    if (offset < 0) {
        errno = EINVAL;
        return 0;
    }
    std::size_t done = 0;
    auto* bytes = static_cast<char*>(data);
    while (done < count) {
        ssize_t got = pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file and leaves errno untouched; only a negative result sets
        // it.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void DataFile::WriteAt(std::int64_t offset, const void* data, std::size_t count)
{
    if (offset < 0)
        ThrowFileError("Cannot write to the file", EINVAL);
    std::size_t done = 0;
    const auto* bytes = static_cast<const char*>(data);
    while (done < count) {
        ssize_t put = pwrite(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk instead of being
        // retried for ever.
        if (put <= 0)
            ThrowFileError("Cannot write to the file", put < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(put);
    }
}

std::int64_t DataFile::GetLength() const
{
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        ThrowFileError("Cannot read the length of the file", errno);
    return info.st_size;
}

std::pair<std::uint64_t, std::uint64_t> DataFile::GetIdentity() const
{
    struct stat info {};
    if (fstat(fd_, &info) != 0)
        ThrowFileError("Cannot read the identity of the file", errno);
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void DataFile::SetLength(std::int64_t length)
{
    while (ftruncate(fd_, static_cast<off_t>(length)) != 0)
        if (errno != EINTR)
            ThrowFileError("Cannot change the length of the file", errno);
}

void DataFile::MoveRange(std::int64_t from, std::int64_t to, std::int64_t count)
{
    if (count <= 0 || from == to)
        return;
    std::vector<char> buffer(static_cast<std::size_t>(std::min(count, moveChunkBytes)));
    bool backwards = to > from; // moving up: start at the end so nothing is overwritten unread
    std::int64_t done = 0;
    while (done < count) {
        std::int64_t piece = std::min(count - done, moveChunkBytes);
        // Moving 600 KB up copies the pieces at 344 KB, 88 KB and 0, the last one 88 KB long;
        // moving down they start at 0, 256 KB and 512 KB.
        std::int64_t at = backwards ? count - done - piece : done;
        std::size_t got = ReadAt(from + at, buffer.data(), static_cast<std::size_t>(piece));
        if (static_cast<std::int64_t>(got) != piece)
            ThrowFileError("Cannot read from the file", errno ? errno : EIO);
        WriteAt(to + at, buffer.data(), static_cast<std::size_t>(piece));
        done += piece;
    }
}

void DataFile::Sync()
{
    if (fsync(fd_) != 0)
        ThrowFileError("Cannot write the file to the disk", errno);
}

bool DataFile::CloseAndDeleteIfEmpty(std::int64_t maxLength)
{
    if (fd_ < 0)
        return true;
    bool deleted = true;
    struct stat info {};
    // The lock attempt fails while another opener holds its shared lock; the file then stays and
    // the result is still true, since no deletion was tried. Length and name are checked again
    // under the lock, because the file may have grown or lost its name before the lock was
    // obtained.
    if (fstat(fd_, &info) == 0 && info.st_size <= maxLength && flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // Sole user: an opener now waits for our lock and then finds the name gone.
        if (fstat(fd_, &info) == 0 && info.st_size <= maxLength && SameFile(fd_, path_))
            deleted = unlink(path_.c_str()) == 0 || errno == ENOENT;
    }
    // Closing comes after the unlink, since it releases the lock that keeps waiting openers back.
    Close();
    return deleted;
}

void DataFile::ThrowFileError(const char* what, int error) const
{
    ThrowZqkException(std::string(what) + " \"" + path_.string() + "\".", error);
}

void SyncPath(const std::filesystem::path& path)
{
    // Read-only because a folder cannot be opened for writing.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        // Saved first, as close may change errno.
        int error = errno;
        if (fd >= 0)
            close(fd);
        ThrowZqkException("Cannot write \"" + path.string() + "\" to the disk.", error);
    }
    close(fd);
}

} // namespace DataLayer
