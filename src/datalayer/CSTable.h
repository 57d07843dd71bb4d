// One table file of the list configuration store: a 100-byte header followed by fixed-length
// records, each a deleted flag and the columns of a static descriptor array; memo columns keep
// their texts in the companion memo store. Every column access goes to the current record.
//
// No lock of its own: callers hold the store mutex (StoreMutex), which serialises every table
// operation across threads and processes. Records are read with pread into a window of records
// that stays valid while the table epoch does not move (RecordWindow.h), so a scan under one hold
// of the mutex reads the file in large pieces and never once per field.
#pragma once

#include "datalayer/ColumnDescriptor.h"
#include "datalayer/DataFile.h"
#include "datalayer/RecordWindow.h"
#include "datalayer/Validation.h"

#include <cstdint>
#include <span>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CSMemos;

namespace DataLayer {

class CSTable : public IValidation {
public:
    CSTable();
    ~CSTable() override;

    // Opens the file against the descriptors; an older file opened writable is upgraded to the
    // current layout first. False when the file cannot be opened (errno tells why). Raises
    // CZqkException for a file of a later version and the Internal error for a damaged one.
    bool Open(const std::filesystem::path& path, const ColumnDescriptor* descriptors, bool readOnly,
              bool create);
    // Closes; a file left without records is deleted (when no other table has it open).
    void Close();
    bool IsOpen() const { return recordLength_ > 0; }
    // Empties the file (header only, current version) and its memo store.
    void Clear();

    int GetRecordCount();
    void GoTo(int index);
    int GetCurrentIndex() const { return current_; }
    bool IsDeleted();
    void MarkDeleted();
    void MarkLive();
    // Appends a live record (counters advanced, memo columns without block) and makes it current.
    // Each counter goes one above the larger of the last value this table appended and the value
    // in the file's last record, so appends through other tables on the same file never share a
    // number. A counter at 2,147,483,647 cannot advance: CZqkException, and nothing is appended.
    int AppendRecord();
    // The same, with the text columns given filled in (cut as SetField cuts them), all in the one
    // write: a kill -9 leaves either no record or the whole one. Only text columns may be given.
    int AppendRecord(const std::vector<std::pair<int, std::string>>& texts);
    using RecordTexts = std::vector<std::pair<int, std::string>>;
    // Appends the records as AppendRecord does, all in one write, and makes the last current;
    // returns the index of the first. A kill -9 part-way leaves the records before the cut whole
    // and at most a piece of one, which no count includes and the next append writes over.
    int AppendRecords(const std::vector<RecordTexts>& records) { return AppendSpan(records); }
    // Appends the record's bytes as they stand, with one write; for tables without counters.
    int AppendRecord(const std::vector<char>& record);

    // The column's bytes of the current record; a short read zero-fills the rest and sets the
    // invalid mark.
    void Read(int column, void* buffer);
    void Write(int column, int count, const void* data);

    // The bytes of `count` records from `first` on, read in one piece; fewer whole records when
    // the file ends early. For scans that look at every record of a small-record table.
    std::vector<char> ReadRecordBytes(int first, int count);
    // Whether each record is deleted and the value of its counter `column`, for a scan of one
    // counter: the records are read in large pieces, without the text conversions of GetField.
    struct RecordCounter {
        bool deleted = false;
        std::int32_t value = 0;
    };
    std::vector<RecordCounter> ReadCounters(int column);

    // Text forms by column type; a column beyond the last gives an empty text / is ignored.
    // Texts are written as UTF-8; a stored text that is not valid UTF-8 was written by the
    // Windows program and is read in the legacy code page.
    std::string GetField(int column);
    void SetField(int column, const std::string& text);
    std::string GetMemoField(int column);
    // Raises CZqkException when the text cannot be stored, so no text is lost unnoticed. A text
    // that outgrows its block goes to a new block, the column then points at it, and only then
    // is the old block freed: a crash in between leaks that block at most.
    void SetMemoField(int column, const std::string& text);

    // Removes `count` records from the current one on, freeing their memo blocks.
    void RemoveRecords(int count);
    // Removes every deleted record; the records behind a removed one change their index. All or
    // nothing: what it changes is saved in a journal first (PackJournal.h), and an interrupted
    // pack is rolled back, here on a failure, or after a crash at the next open or, by a table
    // that was open already, at its first use after another process's hold of the store mutex.
    void Pack();

    void WriteHeader(int version);
    const std::filesystem::path& GetFilePath() const { return path_; }
    int GetHeaderLength() const { return headerLength_; }
    int GetRecordLength() const { return recordLength_; }
    bool IsReadOnly() const { return readOnly_; }
    void ThrowIfInvalid();

    const std::vector<TableColumn>& GetColumns() const { return columns_; }
    const ColumnDescriptor* GetDescriptors() const { return descriptors_; }

private:
    int ReadHeader(bool& converted);
    bool BuildColumns(const ColumnDescriptor* descriptors, int version);
    void OpenMemos();
    void LoadCounterCaches();
    void ResetState();

    void RequireOpen();
    void UndoInterruptedPack();
    const TableColumn& ColumnAt(int column) const;
    std::int64_t RecordOffset(int index) const;
    const char* ColumnBytes(const TableColumn& column);
    std::int64_t KnownLength();
    void ReportShortRead();
    [[noreturn]] void ThrowMemoFailure(int column);
    void FreeReplacedBlock(std::int32_t offset);
    void AppendBytes(int first, std::span<const char> bytes);
    int AppendSpan(std::span<const RecordTexts> records);
    // Adds a new record's bytes to `bytes`, its counters one above `counters` (which advance).
    void AddNewRecordBytes(const RecordTexts& texts, std::vector<int>& counters,
                           std::vector<char>& bytes);
    std::int32_t CounterOfRecord(const TableColumn& column, int index);

    std::vector<char> ReadDeletedFlags(int count);
    // Reads the first `count` records in pieces of at most 256 KB and shows each to `visit` with
    // its index.
    void ScanRecords(int count, const std::function<void(int, const char*)>& visit);
    void FreeMemoBlocks(int first, int count);
    void CompactLiveRecords(const std::vector<char>& deletedFlags);
    void ChangeAsOneUnit(int first, const std::function<void()>& change);

    DataFile file_;
    std::filesystem::path path_;
    const ColumnDescriptor* descriptors_ = nullptr;
    bool readOnly_ = false;
    int recordLength_ = 0; // R; 0 while closed
    int headerLength_ = 0; // H
    int current_ = 0;
    std::vector<TableColumn> columns_;
    std::unique_ptr<CSMemos> memos_;
    std::string memoFailure_; // why the memo store could not be opened
    std::uint64_t checkedHold_ = 0; // the hold of the store mutex that last looked for a journal
    // The file's length as last asked of the kernel and the window epoch it was asked at: a count
    // of the records under a hold of the store mutex asks again only after a write.
    std::int64_t knownLength_ = -1;
    std::uint64_t knownLengthEpoch_ = 0;
    RecordWindow window_;
};

} // namespace DataLayer
