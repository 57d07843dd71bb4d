/*
 * Walks the lists that are not deleted and moves their old member tables into the member
 * collections. CopyMembers does the transfer for one list, and its result decides whether the old
 * table is cleared or kept with a note. The schema number is stored after the last list, so an
 * exception on the way leaves it unwritten.
 */
#include "upgrade/MemberStoreStep.h"

#include "upgrade/CMember.h"
#include "upgrade/OldListMembers.h"
#include "upgrade/StepSupport.h"
#include "utility/html/HtmlEscape.h"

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
    const bool allConverted = old.ToMemberRecords(records);
    // The insert comes before the caller's Clear, so if it throws, the old table still holds the
    // members.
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
        CMembers table = CMembers::ForMoveOut(OldMemberTablePath(list));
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
