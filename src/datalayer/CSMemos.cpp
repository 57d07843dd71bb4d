#include "datalayer/CSMemos.h"

#include "datalayer/LittleEndian.h"
#include "utility/log/DebugTrace.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t blockHeaderBytes = 8;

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
        int error = errno;
        SetLastErrorText("Cannot open the memo file \"" + dataPath.string() + "\". " +
                         FormatWin32Error(error));
        return false;
    }
    if (!freeBlocks_.Open(freeBlockPath)) {
        ClearLastErrorMessage();
        data_.Close();
        return false;
    }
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
    data_.SetLength(0);
    freeBlocks_.Clear();
}

bool CSMemos::ReadBlock(std::int32_t offset, std::string& text)
{
    text.clear();
    std::int32_t length = 0;
    if (!ReadInt32At(data_, std::int64_t{offset} + 4, length))
        return false;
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
    bytes.resize(std::strlen(bytes.c_str()));
    text = std::move(bytes);
    return true;
}

bool CSMemos::ReadCapacity(std::int32_t offset, std::int32_t& capacity)
{
    return ReadInt32At(data_, offset, capacity);
}

void CSMemos::WriteBlockHeader(std::int32_t offset, std::int32_t capacity, std::int32_t length)
{
    char bytes[blockHeaderBytes];
    DataLayer::StoreInt32(bytes, capacity);
    DataLayer::StoreInt32(bytes + 4, length);
    data_.WriteAt(offset, bytes, sizeof bytes);
}

bool CSMemos::WriteNewBlock(const std::string& text, std::int32_t& offset)
{
    return CallEx("CSMemos::WriteNewBlock", [&] {
        auto length = static_cast<std::int32_t>(text.size());
        std::int32_t capacity = 0;
        AllocateBlock(length, offset, capacity);
        WriteBlockHeader(offset, capacity, length);
        data_.WriteAt(std::int64_t{offset} + blockHeaderBytes, text.data(),
                      static_cast<std::size_t>(std::min(length, capacity)));
    });
}

bool CSMemos::RewriteBlock(std::int32_t offset, const std::string& text)
{
    std::int32_t capacity = 0;
    if (!ReadCapacity(offset, capacity))
        return false;
    if (text.size() > static_cast<std::size_t>(std::max(capacity, 0)))
        return false;
    return CallEx("CSMemos::RewriteBlock", [&] {
        char length[4];
        DataLayer::StoreInt32(length, static_cast<std::int32_t>(text.size()));
        data_.WriteAt(std::int64_t{offset} + 4, length, sizeof length);
        data_.WriteAt(std::int64_t{offset} + blockHeaderBytes, text.data(), text.size());
    });
}

bool CSMemos::FreeBlock(std::int32_t offset)
{
    std::int32_t capacity = 0;
    if (ReadCapacity(offset, capacity)) {
        freeBlocks_.Append();
        freeBlocks_.SetOffset(offset);
        freeBlocks_.SetCapacity(capacity);
    }
    return true;
}

void CSMemos::AllocateBlock(std::int32_t size, std::int32_t& offset, std::int32_t& capacity)
{
    int count = freeBlocks_.GetCount();
    for (int i = 0; i < count; ++i) {
        freeBlocks_.GoTo(i);
        if (freeBlocks_.IsUsed())
            continue;
        std::int32_t free = freeBlocks_.GetCapacity();
        if (free < size)
            continue;
        offset = freeBlocks_.GetOffset();
        if (free <= size + blockHeaderBytes) {
            capacity = free; // the whole block: splitting would leave no room for a header
            freeBlocks_.MarkUsed();
            return;
        }
        capacity = size;
        std::int32_t restOffset = offset + size + blockHeaderBytes;
        std::int32_t restCapacity = free - size - blockHeaderBytes;
        freeBlocks_.SetOffset(restOffset);
        freeBlocks_.SetCapacity(restCapacity);
        WriteBlockHeader(restOffset, restCapacity, 0);
        return;
    }
    std::int64_t end = data_.GetLength();
    if (end + size + blockHeaderBytes > INT32_MAX)
        ThrowZqkException("The memo file \"" + data_.GetPath().string() + "\" is full.", EFBIG);
    offset = static_cast<std::int32_t>(end);
    capacity = size;
    data_.SetLength(end + size + blockHeaderBytes);
}
