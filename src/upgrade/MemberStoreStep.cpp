#include "upgrade/MemberStoreStep.h"

#include "upgrade/CMember.h"
#include "upgrade/OldListMembers.h"
#include "upgrade/StepSupport.h"
#include "utility/html/HtmlEscape.h"

#include <mutex>
#include <vector>

namespace Upgrade {

namespace {

// True when every live record went into the store (or was there already).
bool CopyMembers(DataLayer::CMailingList& list, CMembers& table)
{
    MemberDaemon::MemberRecordCollection collection = list.GetMembers();
    OldListMembers old(list.GetGuid(), table);
    for (const std::string& name : old.GetCustomFieldNames())
        if (!collection.HasCustomField(name))
            collection.AddCustomField(name);
    if (collection.Count() > 0)
        return true;
    std::vector<MemberDaemon::MemberRecordPointer> records;
    bool allConverted = true;
    {
        // One hold for the whole list: every record access inside it reads through the table's
        // window instead of taking the store lock, and reloading the file, once per field.
        std::lock_guard lock(table.GetMutex());
        for (int index : old.GetActiveIndexes()) {
            if (std::unique_ptr<MemberDaemon::MemberRecord> record = old.ToMemberRecord(index))
                records.push_back(std::move(record));
            else
                allConverted = false;
        }
    }
    collection.InsertMany(records, {});
    return allConverted;
}

} // namespace

void UpgradeSchemaFrom11To12(ProgressHandler& progress)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (list.IsDeleted())
            continue;
        CMembers table(OldMemberTablePath(list), false);
        if (CopyMembers(list, table))
            table.Clear();
        else
            progress.AddNote("<SPAN class=\"error\">Some subscribers of \"" +
                             EscapeHtml(list.GetName()) + "\" could not be converted; the file \"" +
                             EscapeHtml(OldMemberTablePath(list).string()) +
                             "\" that holds them is kept.</SPAN>");
    }
    StoreSchema(12);
}

} // namespace Upgrade
