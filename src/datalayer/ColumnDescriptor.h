// Column layouts of table files: the static descriptor arrays of each record type and the
// run-time columns that an open table builds from them for the version of its file.
#pragma once

#include <string>

namespace DataLayer {

// The version that the Windows program writes, the last with one byte a character.
constexpr int windowsTableVersion = 16512;
// The version from which the text columns that a person types keep their characters in UTF-8,
// up to four bytes each; before it every text column held one byte a character (the Windows
// program's code page), so a name in another script lost its end.
constexpr int utf8TextTableVersion = windowsTableVersion + 1;
// The version this program writes into every table header.
constexpr int currentTableVersion = utf8TextTableVersion;

// Column types as stored in descriptors (and in older files' layouts).
enum ColumnType : int {
    columnDeletedFlag = 0, // column 0 of every record: "Y" deleted, anything else live
    columnText = 1,        // size bytes plus a NUL (size characters of UTF-8 where widened)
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
    // Text: the table version from which the column holds size characters of UTF-8 (four bytes
    // each) rather than size bytes; 0 for a column that stays in bytes (numbers, flags, ids).
    int widenedVersion = 0;
};

// The bytes of UTF-8 that one character takes at most.
constexpr int maxUtf8CharacterBytes = 4;

// One column of an open table, built for the file's version.
struct TableColumn {
    int type = columnDeletedFlag;
    int width = 0; // bytes in the record
    int version = 0;
    std::string defaultValue;
    int offset = 0; // within the record
    int counterCache = 0;
    int descriptorIndex = -1; // position in the descriptor array; -1 for the deleted flag
    int characters = 0; // a text widened for UTF-8: the characters it holds; 0: bytes only
};

// The characters a text column holds in a record of that version once widened for UTF-8; 0 for a
// column that counts bytes.
int CharacterLimit(const ColumnDescriptor& descriptor, int version);

// The bytes a column takes in a record of that version: a text its size (in characters of UTF-8
// once widened) and a NUL, a raw column its size, memo, counter and unknown types an int32.
int ColumnWidth(const ColumnDescriptor& descriptor, int version);

// The record length of a file of that version: the deleted flag and every column the version
// has. The descriptor array may be null (only the deleted flag).
int RecordLengthOfVersion(const ColumnDescriptor* descriptors, int version);

} // namespace DataLayer
