#include "datalayer/CMemMapFile.h"

#include "utility/NamedMutex.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* mappedFileMutexName = "MUTEX";
}

CMemMapFile::CMemMapFile() = default;

CMemMapFile::~CMemMapFile()
{
    Close();
}

bool CMemMapFile::Open(const std::filesystem::path& path)
{
    Close();
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    bool usable = fd_ >= 0 && fstat(fd_, &info) == 0 && info.st_size > 0 &&
                  static_cast<std::uint64_t>(info.st_size) <= UINT32_MAX;
    if (usable) {
        void* view = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_WRITE,
                          MAP_SHARED, fd_, 0);
        if (view != MAP_FAILED) {
            view_ = view;
            fileSize_ = static_cast<std::uint32_t>(info.st_size);
            readOnly_ = false;
        }
    }
    if (!view_) {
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

void* CMemMapFile::Lock(std::uint32_t timeoutMilliseconds)
{
    if (!view_ || !mutex_)
        return nullptr;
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
