/*
 * Claims random names by creating them: each attempt draws a number and lets an exclusive mkdir or
 * open decide whether the name was free. A taken name leads to another draw, while a different
 * error ends the loop. The named mutex is held through the attempts when it can be had, but
 * uniqueness rests on the exclusive creation. The Ex variants run the throwing ones through
 * CallEx.
 */
#include "utility/files/TempNames.h"

#include "utility/log/DebugTrace.h"
#include "utility/files/FileException.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/process/NamedMutex.h"
#include "utility/files/PathText.h"
#include "utility/files/TempFolder.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The range of the names: the product of two 15-bit random numbers.
constexpr long largestTempNumber = 32767L * 32767L;

std::string DrawNumber()
{
    // One generator per thread, so drawing needs no lock, even for DrawTempNameNumber, which takes
    // no mutex. Both ends of the range can come up: 0 and 1073676289.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<long> range(0, largestTempNumber);
    return std::to_string(range(generator));
}

// Holds the temporary-name mutex. Creation is exclusive by itself, so when the mutex cannot be
// had (its lock file lives in the data folder, which may be what failed) the choice goes on
// without it.
class TempNameLock {
public:
    TempNameLock()
    {
        try {
            mutex_ = std::make_unique<NamedMutex>(tempNameMutexName);
            mutex_->lock();
        } catch (const std::exception& error) {
            // An empty pointer tells the destructor that there is nothing to unlock.
            mutex_.reset();
            DebugTraceLocation();
            DebugTrace("Choosing a temporary name without its mutex: %s\n", error.what());
        }
    }
    ~TempNameLock()
    {
        if (mutex_)
            mutex_->unlock();
    }
    TempNameLock(const TempNameLock&) = delete;
    TempNameLock& operator=(const TempNameLock&) = delete;

private:
    std::unique_ptr<NamedMutex> mutex_;
};

bool CreateExclusiveFile(const fs::path& path)
{
    // With O_EXCL an existing name, even a dangling link, fails with EEXIST, and errno is left for
    // the caller to read.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

fs::path CreateTempDirName(const fs::path& base)
{
    TempNameLock lock;
    MakeDir(base);
    fs::path candidate;
    // Starting with EEXIST lets the loop begin. ENOSPC, for example, stops it after one attempt,
    // whereas taken names use up to maxTempNameAttempts.
    int error = EEXIST;
    for (int attempt = 0; attempt < maxTempNameAttempts && error == EEXIST; ++attempt) {
        candidate = CombinePath(base, DrawNumber());
        if (mkdir(candidate.c_str(), 0700) == 0)
            return candidate;
        error = errno;
    }
    ThrowZqkException("Failed to create the directory \"" + candidate.string() + "\". Disk full?",
                      error);
}

bool CreateTempDirNameEx(const fs::path& base, fs::path& path)
{
    return CallEx("CreateTempDirNameEx", [&] { path = CreateTempDirName(base); });
}

fs::path CreateTempFileName(const fs::path& base, const std::string& extension)
{
    TempNameLock lock;
    std::string suffix = extension.empty() ? "" : "." + MakeValidFileName(extension);
    fs::path candidate;
    int error = EEXIST;
    for (int attempt = 0; attempt < maxTempNameAttempts && error == EEXIST; ++attempt) {
        // The base is not created here, unlike in CreateTempDirName: a missing one gives ENOENT
        // and ends the loop.
        candidate = CombinePath(base, DrawNumber() + suffix);
        if (CreateExclusiveFile(candidate))
            return candidate;
        error = errno;
    }
    FileException failure = FileException::FromErrno(error, candidate);
    ThrowZqkException("Error saving file \"" + candidate.string() +
                      "\": " + FormatExceptionMessage("%s", &failure));
}

bool CreateTempFileNameEx(const fs::path& base, const std::string& extension, fs::path& path)
{
    return CallEx("CreateTempFileNameEx", [&] { path = CreateTempFileName(base, extension); });
}

std::string DrawTempNameNumber()
{
    return DrawNumber();
}

fs::path CreateTempFileInTempFolder()
{
    // GetTempFolder returns, and so releases its own mutex, before the name mutex is taken.
    return CreateTempFileName(GetTempFolder(), "tmp");
}
