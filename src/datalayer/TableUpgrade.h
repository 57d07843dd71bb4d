// Brings a table file of an older version to the current layout when it is opened writable,
// under the store mutex that the opener holds.
//
// A file without records is only re-headed, and so is one whose layout already has every column
// at its current width. Any other is rebuilt record by record into the ".new" copy: record
// indexes (deleted records included) are kept, columns are matched by their descriptor (older
// layouts leave out later columns, so positions differ), texts are carried as texts (a column
// widened for UTF-8 takes the whole of a legacy text that its converted form outgrew before),
// columns the old file lacks get their defaults and a counter
// it lacks numbers the live records from 0. The finished copy then replaces the original
// (TableCopyCommit.h), so the only good copy is never destroyed.
#pragma once

namespace DataLayer {

class CSTable;

class TableUpgrade {
public:
    enum class Result {
        upgraded, // the table is open at the current version
        keptOld,  // the copy could not be made: the table stays open at its old version; the
                  // reason is in the thread's last error
        failed,   // the finished copy could not replace the original: the table is closed,
                  // errno tells why, and the next open completes the replacement
    };

    // `table` is open writable at `version`, below the current one.
    static Result Run(CSTable& table, int version);
};

} // namespace DataLayer
