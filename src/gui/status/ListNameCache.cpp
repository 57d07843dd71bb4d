/*
 * Copies the list names into a map keyed by GUID and answers GetNames from that map alone, while
 * the renamed signal overwrites single entries.
 */
#include "gui/status/ListNameCache.h"

#include "datalayer/CMailingList.h"
#include "memberdaemon/DataChangeSignals.h"

#include <mutex>

ListNameCache::ListNameCache(DataLayer::CMailingLists& lists)
{
    std::lock_guard lock(lists.GetMutex());
    for (int index = 0; index < lists.GetCount(); ++index) {
        const DataLayer::CMailingList list = lists.GetAt(index);
        if (!list.IsDeleted())
            names_[list.GetGuid()] = list.GetField1();
    }
    // The scoped connection ends with the cache, so the captured pointer is not used afterwards.
    if (DataChangeSignals* signals = lists.GetSignals())
        renamed_ = signals->ListRenamed.connect(
            [this](const std::string& guid, const std::string& name) {
                OnListNameChanged(guid, name);
            });
}

void ListNameCache::OnListNameChanged(const std::string& guid, const std::string& name)
{
    names_[guid] = name;
}

std::vector<std::string> ListNameCache::GetNames(const std::vector<std::string>& guids) const
{
    std::vector<std::string> names;
    // Unknown GUIDs are skipped, so the result can be shorter than the input and positions need
    // not match.
    for (const std::string& guid : guids)
        if (auto found = names_.find(guid); found != names_.end())
            names.push_back(found->second);
    return names;
}
