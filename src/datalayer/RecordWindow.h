// The records of an open table that were last read from its file, kept for as long as the table
// epoch does not move (TableChangeEpoch.h). A miss reads one record; a scan that runs on past
// the end of the window reads twice as far ahead each time, up to 64 KB, so a whole-table scan
// under one hold of the store mutex costs a few hundred preads, while random access reads no
// more than the record it needs.
#pragma once

#include "datalayer/DataFile.h"
#include "datalayer/TableChangeEpoch.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace DataLayer {

class RecordWindow {
public:
    // Forgets what was read and sets the record geometry of the open file.
    void Reset(std::int64_t headerLength, int recordLength);
    // The record-write count of the open file; without one, every write counts as any file's.
    void Follow(FileRecordWrites fileWrites);
    // Called after a record write to the file: moves the file's count (or the epoch) on and
    // returns the window's new epoch.
    std::uint64_t NoteRecordWrite();
    void Drop();

    // The bytes of the record, read when the window does not hold it; `available` tells how
    // many the file held (the rest reads as zeros).
    const char* Record(const DataFile& file, int index, std::size_t& available);

    // Whether the window holds the record in the current epoch.
    bool Holds(int index) const;
    // After a write into a record that Holds() said was held: the window takes the bytes over
    // and moves to the new epoch.
    void Wrote(int index, int offset, const void* data, std::size_t count, std::uint64_t epoch);
    // Holds exactly this record, as it was just written whole.
    void HoldWritten(int index, std::span<const char> record, std::uint64_t epoch);

    // The table epoch plus the file's record-write count: a fact about the file read at one
    // value holds while it stays the same.
    std::uint64_t CurrentEpoch() const;

private:
    std::size_t RecordStart(int index) const;
    // One record, or twice the window when a scan runs on past its end (at most 64 KB).
    int RecordsToRead(int index) const;

    std::int64_t headerLength_ = 0;
    std::size_t recordLength_ = 0;
    std::vector<char> bytes_;
    int first_ = 0;
    int count_ = 0;          // records the window spans (some may lie beyond the end of the file)
    std::size_t length_ = 0; // bytes the file held
    std::uint64_t epoch_ = 0;
    FileRecordWrites fileWrites_;
};

} // namespace DataLayer
