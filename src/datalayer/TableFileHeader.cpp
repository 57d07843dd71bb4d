/*
 * Parses and builds the header at the start of a table file. Reading sorts files into header-less,
 * headed without a version, and headed with one; writing produces only the full form. Both sides
 * use the same offsets: the length directly after the magic, the version at 10 and the finished
 * mark at 14.
 */
#include "datalayer/TableFileHeader.h"

#include "datalayer/LittleEndian.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <cerrno>
#include <cstring>

namespace DataLayer {

namespace {

constexpr char tableMagic[] = {'S', 'T', 'A', 'B', 'L', 'E'};
// Lies in bytes that every reader of the format ignores, so a copy carrying it is still a
// valid table file; a header written any other way has zeros there.
constexpr char finishedCopyMark[] = {'P', 'u', 'r', 's', 'u', 'i', 'v', 'o', '.', 'N', 'e', 'w'};
constexpr int versionOffset = 10;
constexpr int markOffset = 14;

} // namespace

TableHeader ReadTableHeader(const DataFile& file)
{
    char bytes[markOffset + sizeof finishedCopyMark] = {};
    // Cleared so that the throw for a short read below does not report an older error.
    errno = 0;
    std::size_t got = file.ReadAt(0, bytes, sizeof bytes);
    TableHeader header;
    if (got < versionOffset || std::memcmp(bytes, tableMagic, sizeof tableMagic) != 0)
        return header;
    header.headerLength = LoadInt32(bytes + sizeof tableMagic);
    if (header.headerLength == 0)
        return header;
    if (header.headerLength < 0)
        ThrowZqkException(InternalErrorText(), 0);
    header.headed = true;
    // A length from 1 to 13 leaves no room for the version's four bytes at offset 10, so version
    // stays versionAbsent.
    if (header.headerLength < markOffset)
        return header;
    if (got < markOffset)
        ThrowZqkException(InternalErrorText(), errno);
    header.version = LoadInt32(bytes + versionOffset);
    // The mark counts only in a header of the full length: with a length of 20, bytes 14 to 25
    // would run into the records.
    header.finishedMark =
        header.headerLength == tableHeaderLength && got == sizeof bytes &&
        std::memcmp(bytes + markOffset, finishedCopyMark, sizeof finishedCopyMark) == 0;
    return header;
}

std::string TableHeaderBytes(int version, bool finishedMark)
{
    char bytes[tableHeaderLength] = {};
    std::memcpy(bytes, tableMagic, sizeof tableMagic);
    StoreInt32(bytes + sizeof tableMagic, tableHeaderLength);
    StoreInt32(bytes + versionOffset, version);
    if (finishedMark)
        std::memcpy(bytes + markOffset, finishedCopyMark, sizeof finishedCopyMark);
    // The size is passed because the header contains zero bytes, at which a plain C string would
    // end.
    return std::string(bytes, sizeof bytes);
}

// Replaces all 100 bytes, so a call without the mark also erases an earlier one.
void WriteTableHeader(DataFile& file, int version, bool finishedMark)
{
    const std::string bytes = TableHeaderBytes(version, finishedMark);
    file.WriteAt(0, bytes.data(), bytes.size());
}

} // namespace DataLayer
