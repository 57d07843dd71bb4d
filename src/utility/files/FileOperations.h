// Deleting, moving and copying files that other holders may have open, under the retry policy.
// A file that a file object of this program holds open (in any process) counts as held: it is
// neither deleted nor moved until the holder closes it or the policy gives up.
#pragma once

#include "utility/files/PosixFile.h"

#include <cstdint>
#include <filesystem>

// Deletes the file; true on success, else errno tells why.
bool RetryDeleteFile(const std::filesystem::path& path);
// The same where the result does not matter (removing a file on the way out).
void DeleteFileWithRetry(const std::filesystem::path& path);

// Moves the file, replacing an existing destination; across file systems it is copied and the
// source deleted. False with the system error text as the last error.
bool MoveFileWithRetry(const std::filesystem::path& source,
                       const std::filesystem::path& destination);

// Copies from the source's current position to its end into the destination, in blocks of
// 64 KiB. False with the reason as the last error.
bool Copy(PosixFile& source, PosixFile& destination);

// Copies the source from `offset` to its end into a new destination file (an existing one is
// truncated). False with the reason as the last error.
bool CopyFilePart(const std::filesystem::path& source, std::int64_t offset,
                  const std::filesystem::path& destination);
