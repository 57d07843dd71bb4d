/*
 * Maps a whole file shared and read-write and lends out the view only under a named mutex. Open
 * drops whatever was open, maps the file, then creates the mutex; Lock needs both, and Unlock
 * gives the mutex back. Close releases it all and also cleans up after an Open that stopped
 * halfway, relying on the null view and the negative descriptor to tell what was never acquired.
 */
#include "datalayer/CMemMapFile.h"

#include "utility/log/DebugTrace.h"
#include "utility/process/NamedMutex.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <source_location>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* mappedFileMutexName = "MUTEX";

// Traces a failed system call with the caller's location; errno is kept for the caller.
void TraceFailure(const char* format, int error,
                  std::source_location where = std::source_location::current())
{
    DebugTraceLocation(where);
    DebugTrace(format, error);
    // Tracing may make calls that change errno, so it is set again last, for Open to pass on.
    errno = error;
}

} // namespace

CMemMapFile::CMemMapFile() = default;

CMemMapFile::~CMemMapFile()
{
    Close();
}

bool CMemMapFile::Open(const std::filesystem::path& path)
{
    Close();
    if (!MapWholeFile(path)) {
        // Close makes system calls that can overwrite errno, so the cause of the failure is
        // carried across it.
        int error = errno;
        Close();
        errno = error;
        return false;
    }
    try {
        mutex_ = std::make_unique<NamedMutex>(mappedFileMutexName);
    } catch (...) {
        Close();
        return false;
    }
    return true;
}

bool CMemMapFile::MapWholeFile(const std::filesystem::path& path)
{
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        TraceFailure("Failed in call to CreateFile, GetLastError returned %d\n", errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        TraceFailure("Failed in call to GetFileSize, GetLastError returned %d\n", errno);
        return false;
    }
    // fileSize_ has 32 bits: 4294967295 bytes still fit, 4294967296 ends here with EFBIG.
    if (static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) {
        DebugTraceLocation();
        DebugTrace("File size is greater than 4GB, Memory mapping this file size will not work "
                   "until CMemMapFile supports Win64 !!\n");
        errno = EFBIG;
        return false;
    }
    if (info.st_size == 0) { // nothing to map
        errno = EINVAL;
        return false;
    }
    void* view = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_WRITE,
                      MAP_SHARED, fd_, 0);
    if (view == MAP_FAILED) {
        TraceFailure("Failed in call to CreateFileMapping, GetLastError returned %d\n", errno);
        return false;
    }
    view_ = view;
    fileSize_ = static_cast<std::uint32_t>(info.st_size);
    readOnly_ = false;
    return true;
}

void* CMemMapFile::Lock(std::uint32_t timeoutMilliseconds)
{
    if (!view_ || !mutex_)
        return nullptr;
    // Sent through try_lock_for, 0xFFFFFFFF would be a wait of about 49.7 days, not an endless
    // one.
    if (timeoutMilliseconds == infiniteTimeout)
        mutex_->lock();
    else if (!mutex_->try_lock_for(std::chrono::milliseconds(timeoutMilliseconds)))
        return nullptr;
    held_ = true;
    return view_;
}

bool CMemMapFile::Unlock()
{
    if (!held_)
        return false;
    mutex_->unlock();
    held_ = false;
    return true;
}

void CMemMapFile::Close()
{
    // The mutex must be given up while mutex_ still exists, and the view unmapped while fileSize_
    // still holds its length, so the resets come last.
    Unlock();
    if (view_) {
        msync(view_, fileSize_, MS_SYNC);
        munmap(view_, fileSize_);
        view_ = nullptr;
    }
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    mutex_.reset();
    mappingName_.clear();
    fileSize_ = 0;
    readOnly_ = true;
}
