#include "utility/files/FileOperations.h"

#include "utility/runtime/LastError.h"
#include "utility/files/RetryFile.h"
#include "utility/files/RetryPolicy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An exclusive lock on an existing file for as long as it lives, proving that no file object
// of this program has the file open. A path that cannot be opened (missing, a link, no read
// permission) is not claimed; the operation then reports its own error.
class ExclusiveClaim {
public:
    ExclusiveClaim() = default;
    ExclusiveClaim(const ExclusiveClaim&) = delete;
    ExclusiveClaim& operator=(const ExclusiveClaim&) = delete;
    ~ExclusiveClaim()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    // False with errno EWOULDBLOCK when a holder has the file open.
    bool Take(const fs::path& path)
    {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
        if (fd_ < 0)
            return true;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            close(fd_);
            fd_ = -1;
            errno = error;
            return error != EWOULDBLOCK;
        }
        return true;
    }

private:
    int fd_ = -1;
};

bool DeleteOnce(const fs::path& path)
{
    ExclusiveClaim claim;
    return claim.Take(path) && unlink(path.c_str()) == 0;
}

// A move between file systems: copy, then delete the source. A failed copy leaves the source.
bool CopyThenDelete(const fs::path& source, const fs::path& destination)
{
    std::error_code error;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    if (error) {
        errno = error.value();
        return false;
    }
    return unlink(source.c_str()) == 0;
}

bool MoveOnce(const fs::path& source, const fs::path& destination)
{
    ExclusiveClaim sourceClaim;
    ExclusiveClaim destinationClaim;
    std::error_code ignored; // a destination that does not exist is not the source
    bool sameFile = fs::equivalent(source, destination, ignored);
    if (!sourceClaim.Take(source) || (!sameFile && !destinationClaim.Take(destination)))
        return false;
    if (rename(source.c_str(), destination.c_str()) == 0)
        return true;
    return errno == EXDEV && CopyThenDelete(source, destination);
}

} // namespace

bool RetryDeleteFile(const fs::path& path)
{
    return RetryOnSharingViolation([&] { return DeleteOnce(path); });
}

void DeleteFileWithRetry(const fs::path& path)
{
    RetryDeleteFile(path); // removing on the way out: a file left behind is no failure
}

bool MoveFileWithRetry(const fs::path& source, const fs::path& destination)
{
    if (RetryOnSharingViolation([&] { return MoveOnce(source, destination); }))
        return true;
    SetLastErrorMessageFromWin32();
    return false;
}

bool Copy(PosixFile& source, PosixFile& destination)
{
    return CallEx("Copy", [&] {
        std::vector<char> block(0x10000);
        for (;;) {
            std::size_t got = source.Read(block.data(), block.size());
            if (got < 1)
                break;
            destination.Write(block.data(), got);
        }
    });
}

bool CopyFilePart(const fs::path& source, std::int64_t offset, const fs::path& destination)
{
    bool copied = false;
    bool opened = CallEx("CopyFilePart", [&] {
        CRetryFile from(source, FileMode::modeRead);
        CRetryFile to(destination, FileMode::modeCreate | FileMode::modeWrite);
        from.Seek(offset, PosixFile::begin);
        copied = Copy(from, to);
        if (copied)
            to.Close();
    });
    return opened && copied;
}
