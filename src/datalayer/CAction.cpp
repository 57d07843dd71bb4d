/*
 * Stores a list's action log as text columns of fixed width and reads it back in bulk. CAction
 * works on single fields, while CActions turns whole entries into numbered texts and appends them
 * in one table call. ReadRecords copies a run of raw records under the lock into an ActionRecords,
 * which then decodes fields on demand without it. Column 0 is the deletion flag, so the e-mail
 * address is column 1.
 */
#include "datalayer/CAction.h"

#include "datalayer/CSTable.h"
#include "datalayer/LeadingNumber.h"
#include "utility/text/Charsets.h"
#include "utility/text/Utf8.h"

#include <algorithm>
#include <cstring>

#include <mutex>
#include <string>

namespace DataLayer {

const ColumnDescriptor* CAction::GetColumnDescriptors()
{
    // The flag column is not listed, so the first row here describes column 1; the row of zeros
    // ends the table.
    static const ColumnDescriptor columns[] = {
        {columnText, 128, 1792, ""}, // e-mail address
        {columnText, 40, 1792, ""},  // time
        {columnText, 256, 1792, ""}, // source
        {columnText, 50, 1792, ""},  // type code
        {0, 0, 0, ""},
    };
    return columns;
}

std::int64_t CAction::GetTime() const
{
    return GetIntField(2);
}

void CAction::SetTime(std::int64_t time)
{
    // Keeps the low 32 bits as a signed number: 2147483648 is stored as -2147483648.
    SetIntField(2, static_cast<std::int32_t>(static_cast<std::uint32_t>(time)));
}

std::string CAction::GetTypeName(int type)
{
    switch (type) {
    case typeSubscribe:
        return "Subscribe";
    case typeUnsubscribe:
        return "Unsubscribe";
    case typeManualAdd:
        return "Manual Add";
    case typeManualRemove:
        return "Manual Remove";
    case typeSend:
        return "Send";
    default:
        return {};
    }
}

namespace {

CSTable::RecordTexts ActionTexts(const ActionEntry& entry)
{
    // Narrowed as in SetTime, so an appended entry and a field set singly hold the same number.
    const auto time = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.time));
    return {{1, entry.email},
            {2, std::to_string(time)},
            {3, entry.source},
            {4, std::to_string(entry.type)}};
}

} // namespace

int CActions::AppendWhole(const ActionEntry& entry)
{
    std::lock_guard lock(GetMutex());
    return GetTable()->AppendRecord(ActionTexts(entry));
}

void CActions::AppendWholeMany(const std::vector<ActionEntry>& entries)
{
    // The texts are built before the lock is taken, so it is held only for the append itself.
    std::vector<CSTable::RecordTexts> records;
    records.reserve(entries.size());
    for (const ActionEntry& entry : entries)
        records.push_back(ActionTexts(entry));
    std::lock_guard lock(GetMutex());
    GetTable()->AppendRecords(records);
}

void CAction::Reset()
{
    // Held over all three writes, so nobody else who takes the lock sees a half-reset record. The
    // type is not touched.
    std::lock_guard lock(GetMutex());
    SetEmail({});
    SetTime(0);
    SetSource({});
}

} // namespace DataLayer

namespace DataLayer {

// Counts whole records only: 250 bytes at length 100 make 2. A length of 0 gives none instead of
// dividing by it. The count reads bytes_ after the move, so bytes_ must be declared before count_.
ActionRecords::ActionRecords(std::vector<char> bytes, const std::vector<TableColumn>& columns,
                             int recordLength)
    : bytes_(std::move(bytes)), columns_(columns), recordLength_(recordLength),
      count_(recordLength > 0 ? static_cast<int>(bytes_.size() / static_cast<std::size_t>(recordLength))
                              : 0)
{
}

std::string_view ActionRecords::Raw(int record, int column) const
{
    // Only the column is checked; the caller must keep the record between 0 and the count.
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return {};
    const TableColumn& layout = columns_[static_cast<std::size_t>(column)];
    const char* bytes = bytes_.data() + static_cast<std::size_t>(record) * recordLength_ +
                        layout.offset;
    // Ends at the first zero byte or at the column's width, so a value that fills its column needs
    // no terminator. The view points into bytes_ and must not outlive it.
    return {bytes, strnlen(bytes, static_cast<std::size_t>(layout.width))};
}

bool ActionRecords::IsDeleted(int record) const
{
    const std::string_view flag = Raw(record, 0);
    return !flag.empty() && flag.front() == 'Y';
}

std::string_view ActionRecords::Text(int record, int column, std::string& scratch) const
{
    const std::string_view raw = Raw(record, column);
    // Valid UTF-8 is returned without a copy. Other text is converted into scratch, and that
    // result lasts only until the caller changes or reuses scratch.
    if (IsValidUtf8(raw))
        return raw;
    scratch = UndeclaredTextToUtf8(raw);
    return scratch;
}

std::int64_t ActionRecords::Time(int record) const
{
    return LeadingInt(Raw(record, 2));
}

int ActionRecords::Type(int record) const
{
    return LeadingInt(Raw(record, 4));
}

// One read under one hold of the store; the log is only ever appended to, so pieces read one
// after another see each record once.
ActionRecords CActions::ReadRecords(int first, int count) const
{
    std::lock_guard lock(GetMutex());
    const std::shared_ptr<CSTable>& table = GetTable();
    // With 100 records, first 90 and count 20 give 10; a start beyond the end gives a negative
    // number, raised to 0.
    const int available = std::max(0, std::min(count, table->GetRecordCount() - first));
    std::vector<char> bytes = available > 0 ? table->ReadRecordBytes(first, available)
                                            : std::vector<char>();
    const std::vector<TableColumn>& columns = table->GetColumns();
    // Takes the last column as the end of the record, so the columns must be in order of offset.
    const int recordLength = columns.empty() ? 0 : columns.back().offset + columns.back().width;
    return ActionRecords(std::move(bytes), columns, recordLength);
}

} // namespace DataLayer
