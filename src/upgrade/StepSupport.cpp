/*
 * Gives the conversion steps their common access to the mailing lists, the old member table paths
 * and the stored schema number.
 */
#include "upgrade/StepSupport.h"

#include "engine/EngineRegistry.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <cstdio>

namespace Upgrade {

DataLayer::CMailingLists& UpgradeLists()
{
    return EngineRegistry::Instance().GetMailingLists();
}

void ForEachList(ProgressHandler& progress,
                 const std::function<void(DataLayer::CMailingList&)>& onLiveList)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (!list.IsDeleted())
            onLiveList(list);
        progress.Step();
    }
}

std::filesystem::path OldMemberTablePath(const DataLayer::CMailingList& list)
{
    char name[32];
    // The id 7 gives 7.MBR. A 32-bit id has at most 10 digits, so with the extension and the
    // terminator the name needs 15 of the 32 bytes.
    std::snprintf(name, sizeof name, "%u.MBR", static_cast<unsigned>(list.GetId()));
    return list.GetTable()->GetFilePath().parent_path() / name;
}

void StoreSchema(int schema)
{
    SetSettingInt(schema, Settings::Schema::Version);
}

} // namespace Upgrade
