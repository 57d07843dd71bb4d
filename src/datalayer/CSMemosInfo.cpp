/*
 * Stores the list of free blocks as fixed 13-byte records of a table file. Single changes work on
 * a current entry: GoTo selects it, then the getters, setters and marks act on it. ReadEntries and
 * AppendEntry bypass the columns and handle whole records as raw bytes, so the column array and
 * the byte positions must describe the same layout. Used-up entries stay in the file, which keeps
 * the indexes of the others valid.
 */
#include "datalayer/CSMemosInfo.h"

#include "datalayer/LittleEndian.h"
#include "datalayer/TableFileHeader.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <exception>

namespace {

using DataLayer::ColumnDescriptor;

// Column numbers count from 1 in the order of freeBlockColumns, so 2 and 4 are its two four-byte
// columns.
constexpr int offsetColumn = 2;
constexpr int capacityColumn = 4;
constexpr int entryLength = 13;
// Byte 0 is the flag, 3 to 6 hold the offset and 8 to 11 the capacity. A change to the columns has
// to be carried over to these positions and to entryLength.
constexpr int offsetAt = 3; // the bytes of the offset and capacity columns within an entry
constexpr int capacityAt = 8;

// The row of zeros ends the array, which is handed to the table without a count.
const ColumnDescriptor freeBlockColumns[] = {
    {DataLayer::columnText, 1, 4096, ""}, {DataLayer::columnRaw, 4, 4096, ""},
    {DataLayer::columnRaw, 1, 4096, ""},  {DataLayer::columnRaw, 4, 4096, ""},
    {DataLayer::columnRaw, 1, 4096, ""},  {0, 0, 0, ""},
};

// Any header length but 100 shifts every entry: offsets would be read from the middle of other
// fields. Asked of the file before the table opens it, whose rebuilding of an older file into
// the current version would carry the shifted entries over as if they were whole.
std::string HeaderLengthDamage(const std::filesystem::path& path)
{
    DataLayer::DataFile file;
    // A file that cannot be opened, or is empty, is no damage at this point: the table's own Open
    // deals with it next.
    if (!file.Open(path, true, false) || file.GetLength() == 0)
        return {};
    const DataLayer::TableHeader header = DataLayer::ReadTableHeader(file);
    if (!header.headed || header.headerLength == DataLayer::tableHeaderLength)
        return {};
    return "its header length is " + std::to_string(header.headerLength) + " instead of 100";
}

} // namespace

// The header length is tested before the table opens the file and once more on the open table.
// Exceptions on the way become part of the damage text, so the caller sees only true or false.
bool CSMemosInfo::Open(const std::filesystem::path& path)
{
    std::string damage;
    try {
        damage = HeaderLengthDamage(path);
        if (damage.empty()) {
            if (!table_.Open(path, freeBlockColumns, false, true))
                return false;
            if (table_.GetHeaderLength() == DataLayer::tableHeaderLength)
                return true;
            damage = "its header length is " + std::to_string(table_.GetHeaderLength()) +
                     " instead of 100";
        }
    } catch (const std::exception& error) {
        damage = ExceptionErrorText(&error);
    }
    // The table can be open by now, if the second test failed or something threw after the
    // opening.
    table_.Close();
    SetLastErrorText("The free-block file \"" + path.string() + "\" is damaged: " + damage);
    return false;
}

void CSMemosInfo::Close()
{
    table_.Close();
}

void CSMemosInfo::Clear()
{
    table_.Clear();
}

int CSMemosInfo::GetCount()
{
    return table_.GetRecordCount();
}

bool CSMemosInfo::GoTo(int index)
{
    if (index < 0 || index >= GetCount()) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    table_.GoTo(index);
    return true;
}

int CSMemosInfo::Append()
{
    return table_.AppendRecord();
}

std::int32_t CSMemosInfo::ReadInt(int column)
{
    // Zeroed first, so bytes that Read does not fill count as zero.
    char bytes[4] = {};
    table_.Read(column, bytes);
    return DataLayer::LoadInt32(bytes);
}

// Each call is a write of its own. Changing both offset and capacity therefore takes two, and the
// caller has to choose an order that does no harm if only the first happens.
void CSMemosInfo::WriteInt(int column, std::int32_t value)
{
    char bytes[4];
    DataLayer::StoreInt32(bytes, value);
    table_.Write(column, sizeof bytes, bytes);
}

std::int32_t CSMemosInfo::GetOffset()
{
    return ReadInt(offsetColumn);
}

bool CSMemosInfo::SetOffset(std::int32_t offset)
{
    WriteInt(offsetColumn, offset);
    return true;
}

std::int32_t CSMemosInfo::GetCapacity()
{
    return ReadInt(capacityColumn);
}

bool CSMemosInfo::SetCapacity(std::int32_t capacity)
{
    WriteInt(capacityColumn, capacity);
    return true;
}

void CSMemosInfo::MarkUsed()
{
    table_.MarkDeleted();
}

bool CSMemosInfo::IsUsed()
{
    return table_.IsDeleted();
}

void CSMemosInfo::MarkFree()
{
    table_.MarkLive();
}

std::vector<CSMemosInfo::Entry> CSMemosInfo::ReadEntries()
{
    // One read fetches all records. Entry 2 starts at byte 26, with its offset at 29 and its
    // capacity at 34; an incomplete record at the end is left out by the division.
    std::vector<char> bytes = table_.ReadRecordBytes(0, GetCount());
    std::vector<Entry> entries(bytes.size() / entryLength);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const char* entry = bytes.data() + i * entryLength;
        entries[i].index = static_cast<int>(i);
        // Anything but "Y" counts as free.
        entries[i].used = entry[0] == 'Y';
        entries[i].offset = DataLayer::LoadInt32(entry + offsetAt);
        entries[i].capacity = DataLayer::LoadInt32(entry + capacityAt);
    }
    return entries;
}

int CSMemosInfo::AppendEntry(std::int32_t offset, std::int32_t capacity)
{
    std::vector<char> entry(entryLength, 0);
    // The flag is set in the buffer, so the record is complete and free as soon as it is written;
    // the unused bytes are zero.
    entry[0] = 'N';
    DataLayer::StoreInt32(entry.data() + offsetAt, offset);
    DataLayer::StoreInt32(entry.data() + capacityAt, capacity);
    return table_.AppendRecord(entry);
}
