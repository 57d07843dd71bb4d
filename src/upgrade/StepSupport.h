// What the conversion steps share: the application's lists, the walk over them, the old member
// table of a list and the storing of the schema number a step has reached.
#pragma once

#include "datalayer/CMailingList.h"
#include "upgrade/UpgradeDriver.h"

#include <filesystem>
#include <functional>

namespace Upgrade {

DataLayer::CMailingLists& UpgradeLists();

// Calls `onLiveList` for every list not deleted, in record order, and the handler's Step for
// every record, deleted or not.
void ForEachList(ProgressHandler& progress,
                 const std::function<void(DataLayer::CMailingList&)>& onLiveList);

// "%u.MBR" with the list id, in the folder of the lists table.
std::filesystem::path OldMemberTablePath(const DataLayer::CMailingList& list);

// The step's last action: the number of the schema it has reached.
void StoreSchema(int schema);

} // namespace Upgrade
