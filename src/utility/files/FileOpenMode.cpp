/*
 * Opens a file in a fixed order: open with translated flags, refuse a folder, take the flock
 * without waiting, then truncate. A failure after the open closes the descriptor again, and each
 * failure reaches the caller through the error parameter.
 */
#include "utility/files/FileOpenMode.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int AccessFlags(unsigned flags)
{
    switch (flags & FileMode::accessMask) {
    case FileMode::modeWrite:
        return O_WRONLY;
    case FileMode::modeReadWrite:
        return O_RDWR;
    default:
        return O_RDONLY;
    }
}

int LockKind(unsigned flags)
{
    // shareDenyRead and values not listed take the exclusive lock too.
    unsigned share = flags & FileMode::shareMask;
    return share == FileMode::shareDenyWrite || share == FileMode::shareDenyNone ? LOCK_SH
                                                                                 : LOCK_EX;
}

bool TakeLock(int fd, int kind)
{
    for (;;) {
        if (flock(fd, kind | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

int OpenSharedFile(const std::filesystem::path& path, unsigned flags, FileException& error)
{
    int openFlags = AccessFlags(flags) | O_CLOEXEC | O_NOCTTY;
    if (flags & FileMode::modeCreate)
        openFlags |= O_CREAT;
    int fd;
    do
        fd = open(path.c_str(), openFlags, (flags & FileMode::createPrivate) ? 0600 : 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = FileException::FromErrno(errno, path);
        return -1;
    }
    // Read access leaves the content alone even with modeCreate, as ftruncate needs a descriptor
    // open for writing.
    bool truncate = (flags & FileMode::modeCreate) && !(flags & FileMode::modeNoTruncate) &&
                    (flags & FileMode::accessMask) != FileMode::modeRead;
    struct stat info {};
    bool isFolder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    // Tested left to right, so errno belongs to the call that failed; a folder can open for
    // reading without an error, hence its own EISDIR.
    if (isFolder || !TakeLock(fd, LockKind(flags)) || (truncate && ftruncate(fd, 0) != 0)) {
        int failure = isFolder ? EISDIR : errno;
        close(fd);
        error = FileException::FromErrno(failure, path);
        return -1;
    }
    return fd;
}
