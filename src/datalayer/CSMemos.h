// The memo store of a table with memo columns: texts of any length in blocks of a data file (the
// table path with ".dat1" appended), and the blocks that can be used again in a free-block table
// (".dat2"). A block is {int32 capacity C, int32 length L, C bytes holding the text in the first
// L}. Allocation is first fit with split; a freed block is merged with free neighbours, and its
// entry takes the place of a used-up one where there is one, so the free list stays as short as
// the free space is scattered. The data file shrinks only when the store is cleared.
//
// Every offset and capacity read from either file is checked against the data file before use:
// a free entry that does not fit it, or that overlaps another free entry, is dropped with a log
// line, and a block is never listed free twice.
//
// No lock of its own: it runs under the store mutex that the table's callers hold. Operations
// return false on failure with the reason in the thread's last error.
#pragma once

#include "datalayer/CSMemosInfo.h"
#include "datalayer/DataFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CSMemos {
public:
    // A stored length of 0 or less, or above this, reads as an empty text.
    static constexpr std::int32_t maxTextLength = 33554431;

    // Opens the data file (created when missing, never truncated), then the free-block table.
    bool Open(const std::filesystem::path& dataPath, const std::filesystem::path& freeBlockPath);
    // Closes both; an entry-less free-block file and an empty data file are deleted. False when
    // such a deletion failed.
    bool Close();
    // Empties the data file and the free-block table.
    void Clear();

    bool ReadBlock(std::int32_t offset, std::string& text);
    // False also for a capacity that does not fit the data file (a damaged block).
    bool ReadCapacity(std::int32_t offset, std::int32_t& capacity);
    bool WriteNewBlock(const std::string& text, std::int32_t& offset);
    // Rewrites the text into its block; false when it is longer than the block's capacity.
    bool RewriteBlock(std::int32_t offset, const std::string& text);
    // Lists the block as free, merged with free neighbours. False, with a log line, when it is
    // refused: its capacity cannot be read or does not fit, or it overlaps a free block (freeing
    // it again would hand one block to two texts).
    bool FreeBlock(std::int32_t offset);
    // First fit over the free blocks, split when the rest can hold a block header, else a new
    // block at the end of the data file.
    void AllocateBlock(std::int32_t size, std::int32_t& offset, std::int32_t& capacity);

private:
    void WriteBlockHeader(std::int32_t offset, std::int32_t capacity, std::int32_t length);
    // The entries that are free and fit the data file (and, on the first call, do not overlap an
    // earlier one), in index order; the rest of the free entries are marked used up.
    // `firstUsed` gets the index of the first used-up entry, or -1.
    std::vector<CSMemosInfo::Entry> ReadFreeEntries(int& firstUsed);
    void DropEntry(const CSMemosInfo::Entry& entry, const char* why);
    void DropOverlappingEntries(std::vector<CSMemosInfo::Entry>& free, int& firstUsed);
    void ListFreeBlock(std::int32_t offset, std::int32_t capacity,
                       const std::vector<CSMemosInfo::Entry>& free, int firstUsed);

    DataLayer::DataFile data_;
    CSMemosInfo freeBlocks_;
    // Whether the free entries were checked for overlaps since the store was opened: the store
    // never lists bytes twice itself, so only a file it did not write needs the check.
    bool overlapsChecked_ = false;
};
