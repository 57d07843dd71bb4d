#include "datalayer/CSTable.h"

#include "datalayer/CSMemos.h"
#include "datalayer/HeaderlessTable.h"
#include "datalayer/LeadingNumber.h"
#include "datalayer/LittleEndian.h"
#include "datalayer/PackJournal.h"
#include "datalayer/StoreMutex.h"
#include "datalayer/TableChangeEpoch.h"
#include "datalayer/TableCopyCommit.h"
#include "datalayer/TableFileHeader.h"
#include "datalayer/TableUpgrade.h"
#include "utility/text/Charsets.h"
#include "utility/log/DebugTrace.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/process/WaitPump.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

namespace DataLayer {

namespace {

constexpr const char* laterVersionText =
    "Configuration created using a later version of this "
    "software. Please update the program to the latest version.";
constexpr std::size_t scanChunkBytes = 256 * 1024;

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The text cut to `size` bytes, never inside a UTF-8 sequence.
std::string CutToBytes(const std::string& text, std::size_t size)
{
    if (text.size() <= size)
        return text;
    std::size_t cut = size;
    if (IsContinuationByte(text[cut])) {
        std::size_t lead = cut;
        while (lead > 0 && cut - lead < 3 && IsContinuationByte(text[lead - 1]))
            --lead;
        if (lead > 0 && static_cast<unsigned char>(text[lead - 1]) >= 0xC0)
            cut = lead - 1;
    }
    return text.substr(0, cut);
}

// The text cut to what the column holds: its width less the NUL in bytes and, widened for UTF-8,
// its size in characters (as the boxes that edit it count them).
std::string CutToField(const std::string& text, const TableColumn& column)
{
    std::size_t size = static_cast<std::size_t>(column.width - 1);
    if (column.characters > 0) {
        int started = 0;
        for (std::size_t i = 0; i < text.size() && i < size; ++i)
            if (!IsContinuationByte(text[i]) && started++ == column.characters) {
                size = i;
                break;
            }
    }
    return CutToBytes(text, size);
}

} // namespace

CSTable::CSTable()
{
    RegisterValidation(this);
}

CSTable::~CSTable()
{
    UnregisterValidation(this);
    try {
        Close();
    } catch (...) { // a destructor must not throw; the file is closed either way
    }
}

bool CSTable::Open(const std::filesystem::path& path, const ColumnDescriptor* descriptors,
                   bool readOnly, bool create)
{
    Close();
    readOnly_ = readOnly;
    if (!FinishInterruptedCommit(path))
        return false;
    RollBackInterruptedPack(path); // a pack that a crash interrupted is undone before any read
    checkedHold_ = CurrentStoreHold();
    if (!file_.Open(path, readOnly, create))
        return false;
    path_ = path;
    descriptors_ = descriptors;
    int version = 0;
    bool converted = false;
    try {
        version = ReadHeader(converted);
        if (version > currentTableVersion)
            ThrowZqkException(laterVersionText, 0);
        bool hasMemo = BuildColumns(descriptors, version);
        if (hasMemo)
            OpenMemos();
        window_.Reset(headerLength_, recordLength_);
        window_.Follow(RecordWritesOfFile(file_.GetIdentity()));
        LoadCounterCaches();
    } catch (...) {
        ResetState();
        throw;
    }
    if (version < currentTableVersion && !readOnly_ &&
        TableUpgrade::Run(*this, version) == TableUpgrade::Result::failed)
        return false;
    if (converted)
        RemoveConversionOriginal(path);
    current_ = 0;
    return true;
}

int CSTable::ReadHeader(bool& converted)
{
    if (file_.GetLength() == 0) {
        if (!readOnly_)
            WriteTableHeader(file_, currentTableVersion);
        headerLength_ = tableHeaderLength;
        return currentTableVersion;
    }
    TableHeader header = ReadTableHeader(file_);
    if (header.headed) {
        headerLength_ = header.headerLength;
        if (header.finishedMark && !readOnly_)
            WriteTableHeader(file_, header.version); // a replaced original needs the mark no more
        return header.version;
    }
    int version = ReadVersionFile(path_);
    if (!CanBeHeaderless(file_.GetLength(), RecordLengthOfVersion(descriptors_, version)))
        ThrowZqkException("The table file \"" + path_.string() +
                              "\" is damaged: it has no valid header, and its length is not a "
                              "whole number of records of an older version. It is left as it is.",
                          0);
    if (readOnly_) { // read in place: the records start at offset 0
        headerLength_ = 0;
        return version;
    }
    file_.Close();
    ConvertHeaderlessTable(path_, version);
    converted = true;
    if (!file_.Open(path_, false, false)) {
        int error = errno;
        ThrowZqkException("Cannot open the file \"" + path_.string() + "\".", error);
    }
    WriteTableHeader(file_, version);
    headerLength_ = tableHeaderLength;
    return version;
}

bool CSTable::BuildColumns(const ColumnDescriptor* descriptors, int version)
{
    columns_.assign(1, TableColumn{columnDeletedFlag, 1, 0, {}, 0, 0, -1});
    recordLength_ = 1;
    bool hasMemo = false;
    for (int i = 0; descriptors && descriptors[i].size != 0; ++i) {
        const ColumnDescriptor& descriptor = descriptors[i];
        if (descriptor.version > version)
            continue;
        TableColumn column;
        column.type = descriptor.type;
        column.width = ColumnWidth(descriptor, version);
        column.characters = CharacterLimit(descriptor, version);
        column.version = descriptor.version;
        column.defaultValue = descriptor.defaultValue ? descriptor.defaultValue : "";
        column.offset = recordLength_;
        column.descriptorIndex = i;
        hasMemo = hasMemo || descriptor.type == columnMemo;
        recordLength_ += column.width;
        columns_.push_back(std::move(column));
    }
    if (recordLength_ == 1 && file_.GetLength() > headerLength_)
        ThrowZqkException(InternalErrorText(), 0); // records without any column to read them by
    return hasMemo;
}

void CSTable::OpenMemos()
{
    memos_ = std::make_unique<CSMemos>();
    // Without its memo files the table still opens; memo reads then give empty texts and memo
    // writes raise. The reason stays in the thread's last error.
    if (memos_->Open(MemoDataPath(path_), FreeBlockPath(path_)))
        return;
    int error = errno;
    memos_.reset();
    std::string reason = GetLastErrorMessage();
    if (reason.empty())
        reason = FormatWin32Error(error ? error : EIO);
    memoFailure_ = reason;
    WriteLog(LogLevel::Error,
             "The memo files of the table \"%s\" cannot be opened; its long texts read as empty "
             "and cannot be changed until it is opened again: %s",
             path_.c_str(), reason.c_str());
}

void CSTable::LoadCounterCaches()
{
    int count = GetRecordCount();
    if (count > 0)
        current_ = count - 1;
    for (auto& column : columns_) {
        if (column.type != columnCounter)
            continue;
        column.counterCache = count > 0 ? LoadInt32(ColumnBytes(column)) : 0;
    }
}

void CSTable::ResetState()
{
    file_.Close();
    if (memos_) {
        memos_->Close();
        memos_.reset();
    }
    memoFailure_.clear();
    columns_.clear();
    recordLength_ = 0;
    headerLength_ = 0;
    current_ = 0;
    knownLength_ = -1;
    window_.Reset(0, 0);
    window_.Follow(nullptr);
}

void CSTable::Close()
{
    if (IsOpen())
        file_.CloseAndDeleteIfEmpty(headerLength_); // no record left: the file goes
    ResetState();
}

void CSTable::Clear()
{
    ThrowIfInvalid();
    RequireOpen();
    file_.SetLength(0);
    current_ = 0;
    if (memos_)
        memos_->Clear();
    WriteTableHeader(file_, currentTableVersion);
    headerLength_ = tableHeaderLength;
    AdvanceTableEpoch();
    window_.Reset(headerLength_, recordLength_);
}

// Another process writes only under the store mutex, and this process's writes move the epoch
// or the file's count: while this thread holds the mutex and the epoch stands, the length does.
std::int64_t CSTable::KnownLength()
{
    const std::uint64_t epoch = window_.CurrentEpoch();
    if (knownLength_ < 0 || knownLengthEpoch_ != epoch || !ThisThreadHoldsStoreMutex()) {
        knownLength_ = file_.GetLength();
        knownLengthEpoch_ = epoch;
    }
    return knownLength_;
}

int CSTable::GetRecordCount()
{
    ThrowIfInvalid();
    if (!IsOpen())
        return 0;
    UndoInterruptedPack();
    std::int64_t length = KnownLength();
    if (length <= headerLength_)
        return 0;
    return static_cast<int>(
        std::min<std::int64_t>((length - headerLength_) / recordLength_, INT_MAX));
}

void CSTable::GoTo(int index)
{
    ThrowIfInvalid();
    current_ = index;
}

bool CSTable::IsDeleted()
{
    ThrowIfInvalid();
    RequireOpen();
    return ColumnBytes(columns_[0])[0] == 'Y';
}

void CSTable::MarkDeleted()
{
    Write(0, 1, "Y");
}

void CSTable::MarkLive()
{
    Write(0, 1, "N");
}

int CSTable::AppendRecord()
{
    return AppendRecord(std::vector<std::pair<int, std::string>>{});
}

int CSTable::AppendRecord(const std::vector<std::pair<int, std::string>>& texts)
{
    return AppendSpan(std::span(&texts, 1));
}

int CSTable::AppendSpan(std::span<const RecordTexts> records)
{
    ThrowIfInvalid();
    RequireOpen();
    const int first = GetRecordCount();
    if (records.empty())
        return first;
    std::vector<int> counters;
    for (const auto& column : columns_)
        if (column.type == columnCounter)
            counters.push_back(std::max(column.counterCache, CounterOfRecord(column, first - 1)));
    std::vector<char> bytes;
    bytes.reserve(records.size() * static_cast<std::size_t>(recordLength_));
    for (const RecordTexts& texts : records)
        AddNewRecordBytes(texts, counters, bytes);
    AppendBytes(first, bytes);
    auto next = counters.begin();
    for (auto& column : columns_)
        if (column.type == columnCounter)
            column.counterCache = *next++;
    return first;
}

void CSTable::AddNewRecordBytes(const RecordTexts& texts, std::vector<int>& counters,
                                std::vector<char>& bytes)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(recordLength_), 0);
    char* record = bytes.data() + start;
    record[0] = 'N';
    auto counter = counters.begin();
    for (const auto& column : columns_) {
        if (column.type == columnCounter) {
            if (*counter == INT32_MAX) // the next number would wrap to a negative one
                ThrowZqkException("No record can be added to the table file \"" + path_.string() +
                                      "\": its record numbers have reached 2,147,483,647.",
                                  0);
            StoreInt32(record + column.offset, ++*counter++);
        } else if (column.type == columnMemo) {
            StoreInt32(record + column.offset, -1);
        }
    }
    for (const auto& [number, text] : texts) {
        const TableColumn& column = ColumnAt(number);
        if (column.type != columnText)
            ThrowZqkException(InvalidArgumentsText(), 0);
        std::string value = CutToField(text, column);
        std::memcpy(record + column.offset, value.data(), value.size());
    }
}

// The counter as the file holds it in that record; INT32_MIN for none. The cache alone would
// miss the records that another table on the same file (in this process or another) appended
// since this one was opened, and hand out their numbers again: records number their side files
// by it. The window reads the file afresh whenever any table wrote or the store mutex was taken
// anew, so this costs a pread only when the last record may have changed.
std::int32_t CSTable::CounterOfRecord(const TableColumn& column, int index)
{
    if (index < 0)
        return INT32_MIN;
    std::size_t available = 0;
    const char* record = window_.Record(file_, index, available);
    if (available < static_cast<std::size_t>(column.offset + column.width))
        return INT32_MIN;
    return LoadInt32(record + column.offset);
}

int CSTable::AppendRecord(const std::vector<char>& record)
{
    ThrowIfInvalid();
    RequireOpen();
    if (record.size() != static_cast<std::size_t>(recordLength_))
        ThrowZqkException(InvalidArgumentsText(), 0);
    int index = GetRecordCount();
    AppendBytes(index, record);
    return index;
}

// Whole records from `first` on, in one write; the last becomes current.
void CSTable::AppendBytes(int first, std::span<const char> bytes)
{
    file_.WriteAt(RecordOffset(first), bytes.data(), bytes.size());
    const auto length = static_cast<std::size_t>(recordLength_);
    current_ = first + static_cast<int>(bytes.size() / length) - 1;
    window_.HoldWritten(current_, bytes.last(length), window_.NoteRecordWrite());
}

void CSTable::Read(int column, void* buffer)
{
    ThrowIfInvalid();
    RequireOpen();
    const TableColumn& target = ColumnAt(column);
    std::memcpy(buffer, ColumnBytes(target), static_cast<std::size_t>(target.width));
}

void CSTable::Write(int column, int count, const void* data)
{
    ThrowIfInvalid();
    RequireOpen();
    const TableColumn& target = ColumnAt(column);
    if (count < 0 || count > target.width)
        ThrowZqkException(InvalidArgumentsText(), 0);
    bool held = window_.Holds(current_);
    file_.WriteAt(RecordOffset(current_) + target.offset, data, static_cast<std::size_t>(count));
    std::uint64_t epoch = window_.NoteRecordWrite(); // the other windows of this file are stale
    if (held)                                  // ours stays in step with what we wrote
        window_.Wrote(current_, target.offset, data, static_cast<std::size_t>(count), epoch);
}

std::vector<char> CSTable::ReadRecordBytes(int first, int count)
{
    ThrowIfInvalid();
    RequireOpen();
    if (first < 0 || count < 0)
        ThrowZqkException(InvalidArgumentsText(), 0);
    std::vector<char> bytes(static_cast<std::size_t>(count) *
                            static_cast<std::size_t>(recordLength_));
    errno = 0;
    std::size_t got = file_.ReadAt(RecordOffset(first), bytes.data(), bytes.size());
    if (got < bytes.size() && errno != 0)
        ThrowZqkException("Cannot read the file \"" + path_.string() + "\".", errno);
    bytes.resize(got - got % static_cast<std::size_t>(recordLength_));
    return bytes;
}

std::vector<CSTable::RecordCounter> CSTable::ReadCounters(int column)
{
    ThrowIfInvalid();
    RequireOpen();
    const TableColumn& target = ColumnAt(column);
    if (target.type != columnCounter)
        ThrowZqkException(InvalidArgumentsText(), 0);
    const int count = GetRecordCount();
    std::vector<RecordCounter> counters(static_cast<std::size_t>(count));
    ScanRecords(count, [&counters, &target](int index, const char* record) {
        counters[static_cast<std::size_t>(index)] = {record[0] == 'Y',
                                                     LoadInt32(record + target.offset)};
    });
    return counters;
}

std::string CSTable::GetField(int column)
{
    ThrowIfInvalid();
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return {};
    const TableColumn& target = columns_[static_cast<std::size_t>(column)];
    switch (target.type) {
    case columnText: {
        const char* bytes = ColumnBytes(target);
        return UndeclaredTextToUtf8(
            std::string_view(bytes, strnlen(bytes, static_cast<std::size_t>(target.width))));
    }
    case columnMemo:
        return GetMemoField(column);
    case columnCounter:
        return std::to_string(static_cast<std::uint32_t>(LoadInt32(ColumnBytes(target))));
    case columnRaw:
        ThrowZqkException(InternalErrorText(), 0);
    default:
        return {};
    }
}

void CSTable::SetField(int column, const std::string& text)
{
    ThrowIfInvalid();
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return;
    const TableColumn& target = columns_[static_cast<std::size_t>(column)];
    switch (target.type) {
    case columnText: {
        std::string value = CutToField(text, target);
        const char* stored = ColumnBytes(target);
        if (strnlen(stored, static_cast<std::size_t>(target.width)) == value.size() &&
            std::memcmp(stored, value.data(), value.size()) == 0)
            return;
        Write(column, static_cast<int>(value.size() + 1), value.c_str());
        return;
    }
    case columnMemo:
        SetMemoField(column, text);
        return;
    case columnCounter: {
        char bytes[4];
        StoreInt32(bytes, LeadingInt(text));
        Write(column, sizeof bytes, bytes);
        return;
    }
    case columnRaw:
        ThrowZqkException(InternalErrorText(), 0);
    default:
        return;
    }
}

std::string CSTable::GetMemoField(int column)
{
    ThrowIfInvalid();
    const TableColumn& target = ColumnAt(column);
    if (target.type != columnMemo)
        ThrowZqkException(InvalidArgumentsText(), 0);
    std::int32_t offset = LoadInt32(ColumnBytes(target));
    if (offset == -1)
        return {};
    std::string text;
    if (memos_ && offset >= 0 && memos_->ReadBlock(offset, text))
        return UndeclaredTextToUtf8(text);
    DebugTraceLocation();
    DebugTrace("CSTable::GetMemoField () postmortem invalidation :o (\n");
    Invalidate();
    ThrowIfInvalid();
    return {};
}

void CSTable::SetMemoField(int column, const std::string& text)
{
    ThrowIfInvalid();
    const TableColumn& target = ColumnAt(column);
    if (target.type != columnMemo)
        ThrowZqkException(InvalidArgumentsText(), 0);
    if (text.size() > static_cast<std::size_t>(CSMemos::maxTextLength))
        ThrowZqkException("The text is too long to be stored: a memo column holds at most "
                          "33,554,431 bytes.",
                          0);
    std::int32_t offset = LoadInt32(ColumnBytes(target));
    if (offset < 0 && text.empty())
        return; // no block, and none needed
    if (!memos_)
        ThrowMemoFailure(column);
    std::int32_t capacity = 0;
    // A block whose capacity cannot be read or does not fit the memo file is damaged: it is
    // neither written nor freed, and the text goes to a new block.
    bool ownBlock = offset >= 0 && memos_->ReadCapacity(offset, capacity);
    if (ownBlock && text.size() <= static_cast<std::size_t>(capacity)) {
        if (!memos_->RewriteBlock(offset, text))
            ThrowMemoFailure(column);
        return; // the column keeps its block
    }
    char bytes[4];
    StoreInt32(bytes, -1);
    if (!text.empty()) {
        std::int32_t newOffset = -1;
        if (!memos_->WriteNewBlock(text, newOffset))
            ThrowMemoFailure(column);
        StoreInt32(bytes, newOffset);
    }
    // The column points at the new block before the old one is freed: a kill -9 between the two
    // leaves the old block unlisted (leaked), never listed as free while still in use.
    Write(column, sizeof bytes, bytes);
    if (ownBlock)
        FreeReplacedBlock(offset);
    else if (offset >= 0)
        WriteLog(LogLevel::Warning,
                 "The memo file \"%s\" holds a damaged block at offset %d; a text of the table "
                 "was moved to a new block and the damaged one is left unused.",
                 MemoDataPath(path_).c_str(), static_cast<int>(offset));
}

// The text is stored already: a block that cannot be listed free is only space lost.
void CSTable::FreeReplacedBlock(std::int32_t offset)
{
    try {
        memos_->FreeBlock(offset);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Warning, "The memo block at offset %d of \"%s\" stays unused: %s",
                 static_cast<int>(offset), MemoDataPath(path_).c_str(),
                 ExceptionErrorText(&error).c_str());
    }
}

void CSTable::ThrowMemoFailure(int column)
{
    std::string reason = memos_ ? GetLastErrorMessage() : memoFailure_;
    DebugTraceLocation();
    DebugTrace("CSTable::SetMemoField () postmortem invalidation :o (\n");
    Invalidate();
    ThrowIfInvalid();
    ThrowZqkException("Cannot store the text of column " + std::to_string(column) +
                          " in the memo file \"" + MemoDataPath(path_).string() + "\"." +
                          (reason.empty() ? "" : " " + reason),
                      0);
}

void CSTable::RemoveRecords(int count)
{
    ThrowIfInvalid();
    RequireOpen();
    if (count <= 0)
        return;
    int total = GetRecordCount();
    if (current_ < 0 || count > total - current_)
        ThrowZqkException(InvalidArgumentsText(), 0);
    int first = current_;
    std::vector<char> removed(static_cast<std::size_t>(total), 0);
    std::fill_n(removed.begin() + first, count, 1);
    ChangeAsOneUnit(first, [&] {
        FreeMemoBlocks(first, count);
        CompactLiveRecords(removed);
    });
    current_ = first;
}

void CSTable::Pack()
{
    ThrowIfInvalid();
    RequireOpen();
    int count = GetRecordCount();
    if (count == 0)
        return;
    std::vector<char> deleted = ReadDeletedFlags(count);
    // Runs of deleted records from the back, each {first, last}: the order in which their memo
    // blocks are freed, and so the order of the free-block entries.
    std::vector<std::pair<int, int>> runs;
    for (int i = count - 1; i >= 0;) {
        int last = i;
        while (last >= 0 && !deleted[static_cast<std::size_t>(last)])
            --last;
        if (last < 0)
            break;
        int first = last;
        while (first > 0 && deleted[static_cast<std::size_t>(first - 1)])
            --first;
        runs.emplace_back(first, last);
        i = first - 1;
    }
    if (runs.empty())
        return;
    ChangeAsOneUnit(runs.back().first, [&] {
        for (const auto& [first, last] : runs) {
            RunWaitPump(); // the window stays responsive while a long pack runs
            FreeMemoBlocks(first, last - first + 1);
        }
        // One pass moves every live record to its final place: the same file as removing the
        // runs one by one, without moving the tail once per run.
        CompactLiveRecords(deleted);
    });
    current_ = runs.back().first;
}

// The change touches the table from record `first` on and the free-block file. A kill -9 before
// the journal is complete leaves both untouched; after that, at any point, the next open rolls
// both back from the journal; once FinishPack has removed it, the change is whole.
void CSTable::ChangeAsOneUnit(int first, const std::function<void()>& change)
{
    bool withFreeBlocks = memos_ != nullptr;
    PackUnderWay underWay(path_);
    WritePackJournal(file_, RecordOffset(first), withFreeBlocks);
    try {
        change();
        AdvanceTableEpoch();
        window_.Drop();
        FinishPack(file_, withFreeBlocks);
    } catch (...) {
        AdvanceTableEpoch();
        window_.Drop();
        try {
            RollBackPack(path_);
        } catch (const std::exception& error) {
            // The table must not be used half changed: closed, and the next open rolls back.
            WriteLog(LogLevel::Error,
                     "A failed change of the table \"%s\" could not be undone yet; the table is "
                     "closed until it is opened again: %s",
                     path_.c_str(), ExceptionErrorText(&error).c_str());
            ResetState();
        }
        throw;
    }
}

std::vector<char> CSTable::ReadDeletedFlags(int count)
{
    std::vector<char> deleted(static_cast<std::size_t>(count), 0);
    ScanRecords(count, [&deleted](int index, const char* record) {
        deleted[static_cast<std::size_t>(index)] = record[0] == 'Y';
    });
    return deleted;
}

void CSTable::ScanRecords(int count, const std::function<void(int, const char*)>& visit)
{
    int perChunk =
        std::max(1, static_cast<int>(scanChunkBytes / static_cast<std::size_t>(recordLength_)));
    std::vector<char> buffer(static_cast<std::size_t>(perChunk) *
                             static_cast<std::size_t>(recordLength_));
    for (int first = 0; first < count; first += perChunk) {
        int records = std::min(perChunk, count - first);
        std::size_t bytes =
            static_cast<std::size_t>(records) * static_cast<std::size_t>(recordLength_);
        errno = 0;
        if (file_.ReadAt(RecordOffset(first), buffer.data(), bytes) != bytes)
            ThrowZqkException("Cannot read the file \"" + path_.string() + "\".",
                              errno ? errno : EIO);
        for (int k = 0; k < records; ++k)
            visit(first + k, buffer.data() + static_cast<std::size_t>(k) *
                                                 static_cast<std::size_t>(recordLength_));
    }
}

void CSTable::FreeMemoBlocks(int first, int count)
{
    if (!memos_)
        return;
    for (int index = first; index < first + count; ++index) {
        current_ = index;
        for (const auto& column : columns_) {
            if (column.type != columnMemo)
                continue;
            std::int32_t offset = LoadInt32(ColumnBytes(column));
            if (offset >= 0)
                memos_->FreeBlock(offset);
        }
    }
    current_ = first;
}

void CSTable::CompactLiveRecords(const std::vector<char>& deleted)
{
    int count = static_cast<int>(deleted.size());
    int kept = 0;
    for (int i = 0; i < count;) {
        if (deleted[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        int end = i;
        while (end < count && !deleted[static_cast<std::size_t>(end)])
            ++end;
        file_.MoveRange(RecordOffset(i), RecordOffset(kept), std::int64_t{end - i} * recordLength_);
        kept += end - i;
        i = end;
    }
    std::int64_t length = file_.GetLength();
    file_.MoveRange(RecordOffset(count), RecordOffset(kept),
                    length - RecordOffset(count)); // a partial tail
    file_.SetLength(length - std::int64_t{count - kept} * recordLength_);
}

void CSTable::WriteHeader(int version)
{
    RequireOpen();
    WriteTableHeader(file_, version);
    AdvanceTableEpoch();
}

void CSTable::ThrowIfInvalid()
{
    if (IsInvalid() && IsThreadFlagged(std::this_thread::get_id()))
        ThrowZqkException("The database has been modified by another application.", 0);
}

void CSTable::RequireOpen()
{
    if (!IsOpen())
        ThrowZqkException(InternalErrorText(), 0);
    UndoInterruptedPack();
}

// Another process may have been killed inside a pack of this table while this one did not hold
// the store mutex: its journal then stands, and the table and its free blocks are half packed.
// They are rolled back before this table reads or writes anything, so that it never reads the
// half-moved records and no later roll-back undoes what it writes. Once per hold of the mutex that
// follows another process's hold is enough, since only such a process can have begun a pack.
void CSTable::UndoInterruptedPack()
{
    std::uint64_t hold = CurrentStoreHold();
    if (hold == checkedHold_)
        return;
    RollBackInterruptedPack(path_);
    checkedHold_ = hold;
}

const TableColumn& CSTable::ColumnAt(int column) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        ThrowZqkException(InvalidArgumentsText(), 0);
    return columns_[static_cast<std::size_t>(column)];
}

std::int64_t CSTable::RecordOffset(int index) const
{
    return headerLength_ + std::int64_t{index} * recordLength_;
}

const char* CSTable::ColumnBytes(const TableColumn& column)
{
    UndoInterruptedPack();
    std::size_t available = 0;
    const char* record = window_.Record(file_, current_, available);
    if (available < static_cast<std::size_t>(column.offset + column.width))
        ReportShortRead();
    return record + column.offset;
}

void CSTable::ReportShortRead()
{
    // The file is shorter than the record claims: another program changed it under us. The
    // missing bytes read as zeros rather than as whatever an earlier record left behind.
    DebugTraceLocation();
    DebugTrace("CSTable::Read () postmortem invalidation :o (\n");
    Invalidate();
    ThrowIfInvalid();
}

} // namespace DataLayer
