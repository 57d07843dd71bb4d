// What is known about a path: existence, length, times and type.
//
// Linux cannot set a file's birth time, so the "creation time" here is the modification time,
// which can be set. For files written once and then moved or copied (queued messages) the two
// agree, and a copy can be given its source's time.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>

// One trailing "/" is ignored by both.
bool PathExists(const std::filesystem::path& path);
bool DirectoryExists(const std::filesystem::path& path);

// The file's size in bytes, opened for reading under the retry policy; -1 when it cannot be opened.
std::int64_t GetFileLength(const std::filesystem::path& path);

struct FileStatus {
    std::time_t creationTime = 0; // the modification time (see above)
    std::time_t modificationTime = 0;
    std::time_t accessTime = 0;
    std::int64_t size = 0;
    bool isDirectory = false;
    bool isReadOnly = false; // the owner may not write it
    std::filesystem::path fullName;
};

namespace Utility {
// The status under the retry policy; false with errno when it cannot be read. A missing path
// fails at once: waiting cannot make it appear.
bool GetFileStatusWithRetry(const std::filesystem::path& path, FileStatus& status);
} // namespace Utility

// False with the system error text as the last error.
bool GetFileCreationTimeEx(const std::filesystem::path& path, std::time_t& creationTime);
bool SetFileCreationTimeEx(const std::filesystem::path& path, std::time_t creationTime);
