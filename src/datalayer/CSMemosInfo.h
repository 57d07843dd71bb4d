// The free-block table of a memo store: a table file (the table path with ".dat2" appended)
// listing blocks of the memo data file that can be used again. Record length 13 bytes: the
// deleted flag ("N" free, "Y" used up), an unused 1-character text, int32 offset, an unused
// byte, int32 capacity, an unused byte.
//
// Whatever the file says is outside input to the memo store: its callers check every offset and
// capacity against the data file before they use it (CSMemos).
#pragma once

#include "datalayer/CSTable.h"

#include <cstdint>
#include <filesystem>
#include <vector>

class CSMemosInfo {
public:
    struct Entry {
        int index = 0;
        bool used = false; // "Y": used up
        std::int32_t offset = 0;
        std::int32_t capacity = 0;
    };

    // Opens the file writable, creating it when missing. A file whose header cannot be read as
    // that of a free-block table gives false, with a last error that names the file.
    bool Open(const std::filesystem::path& path);
    void Close();
    // Truncates the table to an empty one (header only).
    void Clear();

    int GetCount();
    // Makes the entry current; an index outside the table stores the invalid-arguments text as
    // the thread's last error and gives false.
    bool GoTo(int index);
    // Appends a free entry and makes it current.
    int Append();

    std::int32_t GetOffset();
    bool SetOffset(std::int32_t offset);
    std::int32_t GetCapacity();
    bool SetCapacity(std::int32_t capacity);
    void MarkUsed();
    bool IsUsed();
    void MarkFree();

    // Every entry in index order, read in one pass (the count once, no status call per entry).
    std::vector<Entry> ReadEntries();
    // Appends a free entry with one write, so that no crash leaves a half-made entry behind.
    int AppendEntry(std::int32_t offset, std::int32_t capacity);

private:
    std::int32_t ReadInt(int column);
    void WriteInt(int column, std::int32_t value);

    DataLayer::CSTable table_;
};
