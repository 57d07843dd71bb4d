/*
 * Answers questions about a path through system calls: the two existence tests ask once, while
 * length and status go through the retry policy. Both time functions read a full status first, so
 * a path that cannot be examined fails there, and they leave the system error as the last error
 * text.
 */
#include "utility/files/FileStatus.h"

#include "utility/runtime/LastError.h"
#include "utility/files/RetryFile.h"
#include "utility/files/RetryPolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string WithoutTrailingSeparator(const fs::path& path)
{
    // Left in place, the slash would make the system demand a folder, so "a.txt/" would fail for a
    // file. The root "/" stays whole, and "a//" becomes "a/".
    std::string text = path.native();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

bool PathExists(const fs::path& path)
{
    return access(WithoutTrailingSeparator(path).c_str(), F_OK) == 0;
}

bool DirectoryExists(const fs::path& path)
{
    struct stat info {};
    return stat(WithoutTrailingSeparator(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t GetFileLength(const fs::path& path)
{
    CRetryFile file;
    if (!file.Open(path, FileMode::modeRead | FileMode::shareDenyNone))
        return -1;
    try {
        return static_cast<std::int64_t>(file.GetLength());
    } catch (const FileException&) {
        return -1; // an open file whose size cannot be read counts as unreadable
    }
}

namespace Utility {

bool GetFileStatusWithRetry(const fs::path& path, FileStatus& status)
{
    // Filled before `status` is touched, so a failed call leaves the caller's structure as it was.
    struct stat info {};
    if (!RetryOnSharingViolation([&] { return stat(path.c_str(), &info) == 0; }))
        return false;
    status.creationTime = info.st_mtime;
    status.modificationTime = info.st_mtime;
    status.accessTime = info.st_atime;
    status.size = static_cast<std::int64_t>(info.st_size);
    status.isDirectory = S_ISDIR(info.st_mode);
    // Looks at the owner's permission bit alone, which says nothing about whether this process may
    // write.
    status.isReadOnly = !(info.st_mode & S_IWUSR);
    std::error_code ignored; // the path as given serves when it cannot be made absolute
    status.fullName = fs::absolute(path, ignored);
    if (status.fullName.empty())
        status.fullName = path;
    return true;
}

} // namespace Utility

bool GetFileCreationTimeEx(const fs::path& path, std::time_t& creationTime)
{
    FileStatus status;
    if (!Utility::GetFileStatusWithRetry(path, status)) {
        SetLastErrorMessageFromWin32();
        return false;
    }
    creationTime = status.creationTime;
    return true;
}

bool SetFileCreationTimeEx(const fs::path& path, std::time_t creationTime)
{
    FileStatus status;
    if (!Utility::GetFileStatusWithRetry(path, status)) {
        SetLastErrorMessageFromWin32();
        return false;
    }
    // The first entry is the access time, which UTIME_OMIT leaves unchanged; the second sets the
    // modification time to a whole second.
    timespec times[2] = {{0, UTIME_OMIT}, {creationTime, 0}};
    if (!RetryOnSharingViolation(
            [&] { return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0; })) {
        SetLastErrorMessageFromWin32();
        return false;
    }
    return true;
}
