// The file work of an on-file index: one mapping of the whole file behind the shared mutex of
// mapped files, and the plain operations on its length.
#pragma once

#include "datalayer/CMemMapFile.h"

#include <cstdint>
#include <filesystem>

namespace Upgrade {

// Maps the whole index file (created empty when missing) and holds the mapping mutex until it
// ends. An empty file maps nothing: no entries.
class IndexMapping {
public:
    explicit IndexMapping(const std::filesystem::path& path);
    ~IndexMapping();
    IndexMapping(const IndexMapping&) = delete;
    IndexMapping& operator=(const IndexMapping&) = delete;

    std::int32_t* Entries() const { return entries_; }
    std::size_t Count() const { return count_; }

private:
    CMemMapFile file_;
    std::int32_t* entries_ = nullptr;
    std::size_t count_ = 0;
};

// The file's length / 4; 0 when it cannot be read.
std::size_t IndexFileCount(const std::filesystem::path& path);
// Appends one entry (the file is created when missing).
void AppendIndexEntry(const std::filesystem::path& path, std::int32_t entry);
// Sets the file's length in entries.
void TruncateIndexFile(const std::filesystem::path& path, std::size_t count);
// Truncates the file to 0 bytes and deletes it; a failed deletion is only traced.
void DeleteIndexFile(const std::filesystem::path& path);

} // namespace Upgrade
