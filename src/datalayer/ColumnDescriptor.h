// Column layouts of table files: the static descriptor arrays of each record type and the
// run-time columns that an open table builds from them for the version of its file.
#pragma once

#include <string>

namespace DataLayer {

// The version this program writes into every table header.
constexpr int currentTableVersion = 16512;

// Column types as stored in descriptors (and in older files' layouts).
enum ColumnType : int {
    columnDeletedFlag = 0, // column 0 of every record: "Y" deleted, anything else live
    columnText = 1,        // size characters plus a NUL
    columnMemo = 2,        // int32 offset of a block in the ".dat1" memo file, -1 for none
    columnCounter = 3,     // int32, one above the last value appended
    columnRaw = 4,         // size bytes; no text form (reading or writing it as text is an error)
    columnRawIgnored = 5,  // size bytes; reads as an empty text, text writes are ignored
};

// One entry of a record type's static array; the array ends with an entry whose size is 0.
struct ColumnDescriptor {
    int type;
    int size;                 // text: maximum characters; raw: bytes; memo and counter: ignored
    int version;              // the table version that introduced the column
    const char* defaultValue; // given to the column when an upgrade adds it to a record
};

// One column of an open table, built for the file's version.
struct TableColumn {
    int type = columnDeletedFlag;
    int width = 0; // bytes in the record
    int version = 0;
    std::string defaultValue;
    int offset = 0; // within the record
    int counterCache = 0;
    int descriptorIndex = -1; // position in the descriptor array; -1 for the deleted flag
};

// The bytes a column takes in a record: a text its characters and a NUL, a raw column its size,
// memo, counter and unknown types an int32.
int ColumnWidth(const ColumnDescriptor& descriptor);

// The record length of a file of that version: the deleted flag and every column the version
// has. The descriptor array may be null (only the deleted flag).
int RecordLengthOfVersion(const ColumnDescriptor* descriptors, int version);

} // namespace DataLayer
