// A whole file mapped into memory for reading and writing, behind the named mutex "MUTEX" that
// every mapped file of every process of the program shares. Open, then Lock to reach the view.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class NamedMutex;

class CMemMapFile {
public:
    static constexpr std::uint32_t infiniteTimeout = 0xFFFFFFFF;

    CMemMapFile();
    CMemMapFile(const CMemMapFile&) = delete;
    CMemMapFile& operator=(const CMemMapFile&) = delete;
    ~CMemMapFile();

    // Maps all of an existing, non-empty file below 4 GB read-write and opens the mutex; false
    // (with everything closed again) otherwise.
    bool Open(const std::filesystem::path& path);
    // The view once the mutex is held; null without a view or when the wait times out.
    void* Lock(std::uint32_t timeoutMilliseconds);
    // Releases the mutex; false when it was not held.
    bool Unlock();
    // Unlocks, flushes and unmaps the view, closes the file and the mutex.
    void Close();

    std::uint32_t GetFileSize() const { return fileSize_; }

private:
    // Opens the file and maps it; false with errno set, leaving what it opened for Close.
    bool MapWholeFile(const std::filesystem::path& path);

    int fd_ = -1;
    void* view_ = nullptr;
    bool readOnly_ = true;
    std::string mappingName_;
    bool held_ = false;
    std::unique_ptr<NamedMutex> mutex_;
    std::uint32_t fileSize_ = 0;
};
