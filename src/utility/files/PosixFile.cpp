/*
 * Wraps one file descriptor and turns failed system calls into a FileException that carries the
 * path. The descriptor is held from a successful Open until Close or destruction, and -1 means
 * none. The destructor drops a close error, so a caller that must know whether closing worked
 * calls Close first.
 */
#include "utility/files/PosixFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

PosixFile::PosixFile(const std::filesystem::path& path, unsigned flags)
{
    FileException error(FileException::Cause::none, -1, path);
    if (!Open(path, flags, &error))
        throw error;
}

PosixFile::~PosixFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool PosixFile::Open(const std::filesystem::path& path, unsigned flags, FileException* error)
{
    if (fd_ >= 0)
        Close();
    FileException failure(FileException::Cause::none, -1, path);
    int fd = OpenSharedFile(path, flags, failure);
    if (fd < 0) {
        if (error)
            *error = failure;
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

void PosixFile::Close()
{
    if (fd_ < 0)
        return;
    int fd = fd_;
    // Cleared before closing, so that after an exception the destructor does not close the same
    // number again, which may by then belong to another file.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowLastError();
}

std::size_t PosixFile::Read(void* buffer, std::size_t count)
{
    for (;;) {
        ssize_t got = ::read(fd_, buffer, count);
        // Zero means the end of the file, and fewer bytes than asked for is a normal result.
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            ThrowLastError();
    }
}

void PosixFile::Write(const void* buffer, std::size_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    // One write may take only part of the data, so the loop moves on by what was accepted until
    // nothing is left.
    while (count > 0) {
        ssize_t put = ::write(fd_, bytes, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the exception.
            if (put == 0)
                errno = ENOSPC;
            ThrowLastError();
        }
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
}

std::uint64_t PosixFile::Seek(std::int64_t offset, SeekPosition from)
{
    off_t position = ::lseek(fd_, static_cast<off_t>(offset), static_cast<int>(from));
    if (position < 0)
        ThrowLastError();
    return static_cast<std::uint64_t>(position);
}

std::uint64_t PosixFile::GetPosition()
{
    return Seek(0, current);
}

std::uint64_t PosixFile::GetLength()
{
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        ThrowLastError();
    return static_cast<std::uint64_t>(info.st_size);
}

void PosixFile::SetLength(std::uint64_t length)
{
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        ThrowLastError();
}

void PosixFile::Flush()
{
    // EINVAL comes from descriptors that cannot be synced, such as pipes, and is not treated as a
    // failure.
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL)
        ThrowLastError();
}

void PosixFile::ThrowLastError() const
{
    throw FileException::FromErrno(errno, path_);
}
