// A file opened by path with access, sharing and creation flags (FileMode), read and written as
// raw bytes. Failures of reading, writing and seeking throw FileException. A file object belongs
// to one thread.
#pragma once

#include "utility/files/FileException.h"
#include "utility/files/FileOpenMode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

class PosixFile {
public:
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    PosixFile() = default;
    // Opens at once; throws FileException when the file cannot be opened.
    PosixFile(const std::filesystem::path& path, unsigned flags);
    // Closes an open file; errors of that close are dropped (call Close to see them).
    virtual ~PosixFile();
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // False with `error` filled (when given) when the file cannot be opened.
    virtual bool Open(const std::filesystem::path& path, unsigned flags,
                      FileException* error = nullptr);
    virtual void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::filesystem::path& GetFilePath() const { return path_; }

    // Up to `count` bytes; 0 at the end of the file.
    virtual std::size_t Read(void* buffer, std::size_t count);
    // All `count` bytes, or throws.
    virtual void Write(const void* buffer, std::size_t count);
    // The new position from the start.
    virtual std::uint64_t Seek(std::int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    std::uint64_t SeekToEnd() { return Seek(0, end); }
    virtual std::uint64_t GetPosition();
    virtual std::uint64_t GetLength();
    virtual void SetLength(std::uint64_t length);
    // Writes what is buffered through to the disk (fsync).
    virtual void Flush();

protected:
    [[noreturn]] void ThrowLastError() const;
    int fd_ = -1;
    std::filesystem::path path_;
};
