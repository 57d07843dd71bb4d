// The 100-byte header of a table file: "STABLE", int32 header length, int32 version, zeros.
#pragma once

#include "datalayer/DataFile.h"

#include <string>

namespace DataLayer {

constexpr int tableHeaderLength = 100;

// The version of a file whose header is too short to hold one: older than every column.
constexpr int versionAbsent = -2147483647 - 1;

struct TableHeader {
    bool headed = false; // false: the header-less format of old versions
    int headerLength = 0;
    int version = versionAbsent;
    // The reserved bytes carry the mark that a ".new" copy was finished and flushed.
    bool finishedMark = false;
};

// Reads the header of a non-empty file. A magic "STABLE" with a readable non-zero length makes a
// headed file; a length of at least 14 must be followed by a version (else the Internal error),
// and a negative length is refused the same way.
TableHeader ReadTableHeader(const DataFile& file);

// The 100 header bytes: "STABLE", 100 and the version, zeros after them. With `finishedMark`
// the reserved bytes carry the mark of a finished ".new" copy. Alone, they make an empty table.
std::string TableHeaderBytes(int version, bool finishedMark = false);

// Writes the header bytes at offset 0; records are not touched.
void WriteTableHeader(DataFile& file, int version, bool finishedMark = false);

} // namespace DataLayer
