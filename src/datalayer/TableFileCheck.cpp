/*
 * Checks a table file's length against its header and its version's record layout, and words the
 * first mismatch as a sentence. Each step needs the one before: the header or version file gives
 * the version, the version gives the record length, and that divides the bytes after the header.
 * An empty result can also mean that the question was left to the table's own open.
 */
#include "datalayer/TableFileCheck.h"

#include "datalayer/DataFile.h"
#include "datalayer/HeaderlessTable.h"
#include "datalayer/PackJournal.h"
#include "datalayer/TableCopyCommit.h"
#include "datalayer/TableFileHeader.h"
#include "utility/runtime/ZqkException.h"

#include <cstdint>

namespace DataLayer {

namespace {

std::string DamagedTableText(const std::filesystem::path& path, const std::string& why)
{
    return "The table file \"" + path.string() + "\" is damaged: " + why + ". It is left as it is.";
}

bool HasRemainsOfInterruptedChange(const std::filesystem::path& path)
{
    std::error_code ignored;
    return IsFinishedNewCopy(path) || std::filesystem::exists(PackJournalPath(path), ignored);
}

} // namespace

std::string FindTableFileDamage(const std::filesystem::path& path,
                                const ColumnDescriptor* descriptors)
{
    if (HasRemainsOfInterruptedChange(path))
        return {};
    DataFile file;
    if (!file.Open(path, true, false))
        return {}; // missing, or unreadable for a reason the table's own open reports
    const std::int64_t length = file.GetLength();
    // Tested before the header is read, since ReadTableHeader expects a non-empty file.
    if (length == 0)
        return {};
    TableHeader header;
    int version = 0;
    try {
        header = ReadTableHeader(file);
        // A header-less file does not hold its version, so that comes from the version file; a
        // failure of either read ends in the same catch.
        version = header.headed ? header.version : ReadVersionFile(path);
    } catch (const CZqkException&) {
        return DamagedTableText(path, "its header (or version file) cannot be read");
    }
    const std::int64_t headerLength = header.headed ? header.headerLength : 0;
    if (length < headerLength)
        return DamagedTableText(path, "it is shorter than its header says (" +
                                          std::to_string(length) + " of " +
                                          std::to_string(headerLength) + " bytes)");
    // The descriptors here cannot give the record length of a later layout.
    if (version > currentTableVersion)
        return {};
    const int recordLength = RecordLengthOfVersion(descriptors, version);
    const std::int64_t recordBytes = length - headerLength;
    if (recordBytes > 0 && recordLength <= 1)
        return DamagedTableText(path, "it holds records of a version without any column");
    // With a 100-byte header and 40-byte records, 220 bytes leave 120, three records; 230 bytes
    // leave 130, and the remainder of 10 is reported.
    if (recordBytes % recordLength != 0)
        return DamagedTableText(path, "its " + std::to_string(recordBytes) +
                                          " bytes after the header are not a whole number of " +
                                          std::to_string(recordLength) + "-byte records");
    return {};
}

} // namespace DataLayer
