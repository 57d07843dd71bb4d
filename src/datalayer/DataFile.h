// One open file of the store (a table, a memo data file or a free-block table): positioned reads
// and writes on a POSIX descriptor, with no shared file position, so threads and record buffers
// never disturb each other's place.
//
// Every opener holds a shared lock on its file (the sharing of every file object of the
// program, FileOpenMode.h) and waits under the retry policy while another holder has the file
// exclusively. A closer that wants to delete an empty file first takes the lock exclusively
// without waiting, and so deletes it only when no other table of any process still has it open:
// unlike Windows, Linux would let the file be deleted under the other openers, whose later writes
// would then vanish with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace DataLayer {

class DataFile {
public:
    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile();

    // Read-write unless read-only; with create the file is made when missing (for its owner
    // only), never truncated. Shared with every other opener; an exclusive holder is waited for
    // up to five attempts 250 ms apart. False on failure, with errno telling why.
    bool Open(const std::filesystem::path& path, bool readOnly, bool create);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::filesystem::path& GetPath() const { return path_; }

    // Reads up to `count` bytes; fewer at the end of the file or on a failure (errno then set).
    std::size_t ReadAt(std::int64_t offset, void* data, std::size_t count) const;
    // Writes all bytes or throws CZqkException.
    void WriteAt(std::int64_t offset, const void* data, std::size_t count);
    // Throws CZqkException on failure.
    std::int64_t GetLength() const;
    // The device and inode of the open file: one file under any of its paths.
    std::pair<std::uint64_t, std::uint64_t> GetIdentity() const;
    void SetLength(std::int64_t length);
    // Copies `count` bytes from one offset to another through one 256 KB buffer, in the
    // direction that never overwrites a byte before it was read.
    void MoveRange(std::int64_t from, std::int64_t to, std::int64_t count);
    // Flushes the file's data to the disk.
    void Sync();

    // Closes the file and deletes it when it is at most `maxLength` bytes long and no other
    // opener still has it. False only when a deletion was tried and failed.
    bool CloseAndDeleteIfEmpty(std::int64_t maxLength);

private:
    [[noreturn]] void ThrowFileError(const char* what, int error) const;

    int fd_ = -1;
    std::filesystem::path path_;
};

// fsync of a file or folder by its path; throws CZqkException on failure.
void SyncPath(const std::filesystem::path& path);

} // namespace DataLayer
