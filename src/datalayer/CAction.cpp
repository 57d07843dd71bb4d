#include "datalayer/CAction.h"

#include "datalayer/CSTable.h"

#include <mutex>
#include <string>

namespace DataLayer {

const ColumnDescriptor* CAction::GetColumnDescriptors()
{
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
    std::vector<CSTable::RecordTexts> records;
    records.reserve(entries.size());
    for (const ActionEntry& entry : entries)
        records.push_back(ActionTexts(entry));
    std::lock_guard lock(GetMutex());
    GetTable()->AppendRecords(records);
}

void CAction::Reset()
{
    std::lock_guard lock(GetMutex());
    SetEmail({});
    SetTime(0);
    SetSource({});
}

} // namespace DataLayer
