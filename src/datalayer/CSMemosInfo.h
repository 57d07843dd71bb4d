// The free-block table of a memo store: a table file (the table path with ".dat2" appended)
// listing blocks of the memo data file that can be used again. Record length 13 bytes: the
// deleted flag ("N" free, "Y" used up), an unused 1-character text, int32 offset, an unused
// byte, int32 capacity, an unused byte.
#pragma once

#include "datalayer/CSTable.h"

#include <cstdint>
#include <filesystem>

class CSMemosInfo {
public:
    // Opens the file writable, creating it when missing.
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

private:
    std::int32_t ReadInt(int column);
    void WriteInt(int column, std::int32_t value);

    DataLayer::CSTable table_;
};
