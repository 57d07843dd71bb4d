/*
 * Keeps texts of varying length in blocks of one data file and finds room for them through a list
 * of free blocks. A new text goes from WriteNewBlock to AllocateBlock, which takes a listed block
 * or grows the file; FreeBlock hands the bytes back through ListFreeBlock. Both paths begin with
 * ReadFreeEntries, which reads the whole list and drops entries that do not fit the file. For a
 * block in use the header in the data file gives the capacity, for a free one its list entry does.
 * An offset is the position of a block's header, not of its text.
 */
#include "datalayer/CSMemos.h"

#include "datalayer/LittleEndian.h"
#include "utility/log/DebugTrace.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t blockHeaderBytes = 8;

// False also when the file ends within the four bytes. Such a short read need not set errno, so it
// is cleared first and EIO fills the message instead of an older, unrelated error.
bool ReadInt32At(const DataLayer::DataFile& file, std::int64_t offset, std::int32_t& value)
{
    char bytes[4];
    errno = 0;
    if (file.ReadAt(offset, bytes, sizeof bytes) != sizeof bytes) {
        SetLastErrorText("Cannot read the memo file \"" + file.GetPath().string() + "\". " +
                         FormatWin32Error(errno ? errno : EIO));
        return false;
    }
    value = DataLayer::LoadInt32(bytes);
    return true;
}

} // namespace

bool CSMemos::Open(const std::filesystem::path& dataPath,
                   const std::filesystem::path& freeBlockPath)
{
    DebugTraceLocation();
    DebugTrace("CSMemos::Open\n");
    if (!data_.Open(dataPath, false, true)) {
        // Saved at once, because building the message can change errno.
        int error = errno;
        SetLastErrorText("Cannot open the memo file \"" + dataPath.string() + "\". " +
                         FormatWin32Error(error));
        return false;
    }
    if (!freeBlocks_.Open(freeBlockPath)) { // the last error says why, naming the file
        // Without its free list the store does not stay half open.
        data_.Close();
        return false;
    }
    overlapsChecked_ = false;
    return true;
}

bool CSMemos::Close()
{
    DebugTraceLocation();
    DebugTrace("CSMemos::Close\n");
    freeBlocks_.Close();
    return data_.CloseAndDeleteIfEmpty(0);
}

void CSMemos::Clear()
{
    // The data file goes first: if the process stops before the list is cleared, the old entries
    // no longer fit the empty file and the next ReadFreeEntries drops them.
    data_.SetLength(0);
    freeBlocks_.Clear();
    overlapsChecked_ = false;
}

// Gives true with an empty text when the stored length is out of range; false is kept for failed
// reads. The length is read on its own first, since it sets how many bytes to fetch.
bool CSMemos::ReadBlock(std::int32_t offset, std::string& text)
{
    text.clear();
    std::int32_t length = 0;
    if (!ReadInt32At(data_, std::int64_t{offset} + 4, length))
        return false;
    // Tested before the buffer is made, so a damaged length cannot ask for more than maxTextLength
    // bytes.
    if (length <= 0 || length > maxTextLength)
        return true;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    errno = 0;
    if (data_.ReadAt(std::int64_t{offset} + blockHeaderBytes, bytes.data(), bytes.size()) !=
        bytes.size()) {
        SetLastErrorText("Cannot read the memo file \"" + data_.GetPath().string() + "\". " +
                         FormatWin32Error(errno ? errno : EIO));
        return false;
    }
    // The text ends at its first zero byte, even when the stored length is greater.
    bytes.resize(std::strlen(bytes.c_str()));
    text = std::move(bytes);
    return true;
}

bool CSMemos::ReadCapacity(std::int32_t offset, std::int32_t& capacity)
{
    if (!ReadInt32At(data_, offset, capacity))
        return false;
    // Added up in 64 bits, as the sum can pass the int32 range. In a file of 200 bytes a block at
    // offset 150 can have a capacity of at most 42: 150 + 8 + 42 = 200.
    if (capacity < 0 || std::int64_t{offset} + blockHeaderBytes + capacity > data_.GetLength()) {
        SetLastErrorText("The memo file \"" + data_.GetPath().string() +
                         "\" holds a damaged block at offset " + std::to_string(offset) +
                         ": its capacity " + std::to_string(capacity) + " does not fit the file.");
        return false;
    }
    return true;
}

void CSMemos::WriteBlockHeader(std::int32_t offset, std::int32_t capacity, std::int32_t length)
{
    char bytes[blockHeaderBytes];
    DataLayer::StoreInt32(bytes, capacity);
    DataLayer::StoreInt32(bytes + 4, length);
    data_.WriteAt(offset, bytes, sizeof bytes);
}

// AllocateBlock only picks the place, so the header of the new block is written here. If the
// process stops between the two steps, the bytes are neither listed as free nor used by a text.
bool CSMemos::WriteNewBlock(const std::string& text, std::int32_t& offset)
{
    return CallEx("CSMemos::WriteNewBlock", [&] {
        auto length = static_cast<std::int32_t>(text.size());
        std::int32_t capacity = 0;
        AllocateBlock(length, offset, capacity);
        // Header and text go out in one write. For "abc" in a reused block of capacity 9 that is
        // 11 bytes: capacity 9, length 3 and the text. The other 6 bytes keep their old content,
        // which the length hides from readers.
        std::string block(blockHeaderBytes, '\0');
        DataLayer::StoreInt32(block.data(), capacity);
        DataLayer::StoreInt32(block.data() + 4, length);
        block.append(text, 0, static_cast<std::size_t>(std::min(length, capacity)));
        data_.WriteAt(offset, block.data(), block.size());
    });
}

// Leaves the capacity field as it is, so a block that now holds a shorter text is still freed at
// its full size later. The last error is not set when the text is merely too long, so a caller
// cannot tell that case by the error text.
bool CSMemos::RewriteBlock(std::int32_t offset, const std::string& text)
{
    std::int32_t capacity = 0;
    if (!ReadCapacity(offset, capacity))
        return false;
    if (text.size() > static_cast<std::size_t>(capacity))
        return false;
    return CallEx("CSMemos::RewriteBlock", [&] {
        // The length and the text lie side by side and go in one write.
        std::string bytes(4, '\0');
        DataLayer::StoreInt32(bytes.data(), static_cast<std::int32_t>(text.size()));
        bytes += text;
        data_.WriteAt(std::int64_t{offset} + 4, bytes.data(), bytes.size());
    });
}

bool CSMemos::FreeBlock(std::int32_t offset)
{
    std::int32_t capacity = 0;
    if (!ReadCapacity(offset, capacity)) {
        WriteLog(LogLevel::Warning, "A memo block at offset %d is not freed: %s",
                 static_cast<int>(offset), GetLastErrorMessage().c_str());
        return false;
    }
    int firstUsed = -1;
    std::vector<CSMemosInfo::Entry> free = ReadFreeEntries(firstUsed);
    // Blocks are half-open ranges: offset 100 with capacity 20 covers 100 to 127, and its end is
    // 128. A free entry at 128 only touches it and is a neighbour to merge, not an overlap.
    std::int64_t end = std::int64_t{offset} + blockHeaderBytes + capacity;
    for (const auto& entry : free) {
        std::int64_t entryEnd = std::int64_t{entry.offset} + blockHeaderBytes + entry.capacity;
        if (entry.offset < end && offset < entryEnd) {
            WriteLog(LogLevel::Warning,
                     "The memo block at offset %d of \"%s\" is free already; it is not listed "
                     "twice.",
                     static_cast<int>(offset), data_.GetPath().c_str());
            return false;
        }
    }
    ListFreeBlock(offset, capacity, free, firstUsed);
    return true;
}

// Merged capacities stay inside the data file, which is shorter than 2 GB, so they fit an int32.
// The writes are ordered so that a kill -9 between two of them leaves some free bytes unlisted
// (leaked), never bytes listed twice.
void CSMemos::ListFreeBlock(std::int32_t offset, std::int32_t capacity,
                            const std::vector<CSMemosInfo::Entry>& free, int firstUsed)
{
    // These point into the caller's vector, a snapshot of the list, so the capacities used below
    // are those from before any write here.
    const CSMemosInfo::Entry* left = nullptr;
    const CSMemosInfo::Entry* right = nullptr;
    for (const auto& entry : free) {
        if (std::int64_t{entry.offset} + blockHeaderBytes + entry.capacity == offset)
            left = &entry;
        if (entry.offset == std::int64_t{offset} + blockHeaderBytes + capacity)
            right = &entry;
    }
    if (left && right) {
        // The right entry is retired before the left one grows over its bytes; the other order
        // could leave them listed twice.
        freeBlocks_.GoTo(right->index);
        freeBlocks_.MarkUsed();
        freeBlocks_.GoTo(left->index);
        // The headers of the two swallowed blocks become usable space. Left at 100 with capacity
        // 20, this block at 128 with 10 and right at 146 with 30 give 20 + 8 + 10 + 8 + 30 = 76,
        // and 100 + 8 + 76 is 184, the old end of the right block.
        freeBlocks_.SetCapacity(left->capacity + blockHeaderBytes + capacity + blockHeaderBytes +
                                right->capacity);
    } else if (left) {
        freeBlocks_.GoTo(left->index);
        freeBlocks_.SetCapacity(left->capacity + blockHeaderBytes + capacity);
    } else if (right) {
        freeBlocks_.GoTo(right->index);
        freeBlocks_.SetOffset(offset); // now covers this block and the front of the right one
        freeBlocks_.SetCapacity(capacity + blockHeaderBytes + right->capacity);
    } else if (firstUsed >= 0) {
        // The entry is marked free last, so a half-filled one still counts as used up.
        freeBlocks_.GoTo(firstUsed);
        freeBlocks_.SetOffset(offset);
        freeBlocks_.SetCapacity(capacity);
        freeBlocks_.MarkFree();
    } else {
        freeBlocks_.AppendEntry(offset, capacity);
    }
}

std::vector<CSMemosInfo::Entry> CSMemos::ReadFreeEntries(int& firstUsed)
{
    // Used-up entries and those dropped here both reach the end of the loop, so either kind can
    // become firstUsed; a good entry skips that part.
    firstUsed = -1;
    std::int64_t dataLength = data_.GetLength();
    std::vector<CSMemosInfo::Entry> free;
    for (const auto& entry : freeBlocks_.ReadEntries()) {
        if (!entry.used && (entry.offset < 0 || entry.capacity < 0 ||
                            std::int64_t{entry.offset} + blockHeaderBytes + entry.capacity >
                                dataLength)) {
            DropEntry(entry, "does not fit the memo file");
        } else if (!entry.used) {
            free.push_back(entry);
            continue;
        }
        if (firstUsed < 0)
            firstUsed = entry.index;
    }
    if (!overlapsChecked_) {
        DropOverlappingEntries(free, firstUsed);
        overlapsChecked_ = true;
    }
    return free;
}

// Two free entries over the same bytes would hand them to two texts: the later one goes.
void CSMemos::DropOverlappingEntries(std::vector<CSMemosInfo::Entry>& free, int& firstUsed)
{
    // Sorts positions instead of the entries, so that `free` stays in index order, the order in
    // which AllocateBlock searches.
    std::vector<std::size_t> byOffset(free.size());
    for (std::size_t i = 0; i < free.size(); ++i)
        byOffset[i] = i;
    std::sort(byOffset.begin(), byOffset.end(), [&](std::size_t a, std::size_t b) {
        return free[a].offset < free[b].offset;
    });
    auto endOf = [&](std::size_t k) {
        return std::int64_t{free[k].offset} + blockHeaderBytes + free[k].capacity;
    };
    std::vector<bool> dropped(free.size(), false);
    std::size_t reaching = free.size(); // the kept entry that reaches furthest so far
    for (std::size_t i : byOffset) {
        // With offsets ascending, one comparison with the furthest-reaching kept entry is enough.
        // If that one covers 0 to 99, an entry at 50 overlaps it and the one with the higher index
        // goes; an entry at 100 does not.
        if (reaching < free.size() && free[i].offset < endOf(reaching)) {
            std::size_t later = free[i].index > free[reaching].index ? i : reaching;
            DropEntry(free[later], "overlaps another free block");
            dropped[later] = true;
            // The replacement starts no earlier than the dropped entry did, so it cannot overlap
            // the entries kept before that one.
            if (later == reaching)
                reaching = i;
        } else if (reaching == free.size() || endOf(i) > endOf(reaching)) {
            reaching = i;
        }
    }
    std::vector<CSMemosInfo::Entry> kept;
    for (std::size_t i = 0; i < free.size(); ++i)
        if (!dropped[i])
            kept.push_back(free[i]);
        else if (firstUsed < 0 || free[i].index < firstUsed)
            firstUsed = free[i].index;
    free = std::move(kept);
}

void CSMemos::DropEntry(const CSMemosInfo::Entry& entry, const char* why)
{
    WriteLog(LogLevel::Warning,
             "The free-block file of \"%s\" lists a block at offset %d with capacity %d that %s; "
             "the entry is dropped.",
             data_.GetPath().c_str(), static_cast<int>(entry.offset),
             static_cast<int>(entry.capacity), why);
    // This moves the table's current entry, so callers have to call GoTo again before changing
    // another one.
    freeBlocks_.GoTo(entry.index);
    freeBlocks_.MarkUsed();
}

// Writes no header for the block it hands out; that is left to the caller. Throws when the file
// would grow past the int32 range.
void CSMemos::AllocateBlock(std::int32_t size, std::int32_t& offset, std::int32_t& capacity)
{
    int firstUsed = -1;
    for (const auto& entry : ReadFreeEntries(firstUsed)) {
        if (entry.capacity < size)
            continue;
        freeBlocks_.GoTo(entry.index);
        offset = entry.offset;
        if (entry.capacity <= size + blockHeaderBytes) {
            capacity = entry.capacity; // the whole block: splitting would leave no room for a header
            // Taken off the list before any text is written, so the bytes are never both free and
            // in use.
            freeBlocks_.MarkUsed();
            return;
        }
        // An entry at 100 with capacity 50 and a size of 20 leaves a rest at 128 with capacity 22.
        // Both end at 158, so no byte is lost. The rest has a capacity of at least 1.
        capacity = size;
        std::int32_t restOffset = offset + size + blockHeaderBytes;
        std::int32_t restCapacity = entry.capacity - size - blockHeaderBytes;
        // Shrunk first, then moved: between the two writes the entry covers only bytes of this
        // free block, which no text uses yet.
        freeBlocks_.SetCapacity(restCapacity);
        freeBlocks_.SetOffset(restOffset);
        WriteBlockHeader(restOffset, restCapacity, 0);
        return;
    }
    // Nothing listed is large enough, so the block starts at the old end: 24 bytes in a file of
    // 1000 go to offset 1000, and the file grows to 1032. The limit keeps every offset within an
    // int32.
    std::int64_t end = data_.GetLength();
    if (end + size + blockHeaderBytes > INT32_MAX)
        ThrowZqkException("The memo file \"" + data_.GetPath().string() + "\" is full.", EFBIG);
    offset = static_cast<std::int32_t>(end);
    capacity = size;
    data_.SetLength(end + size + blockHeaderBytes);
}
