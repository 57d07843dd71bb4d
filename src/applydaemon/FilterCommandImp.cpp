/*
 * Finds a list afresh and runs a command's step on it, all under one lock.
 */
#include "applydaemon/FilterCommandImp.h"

#include <mutex>

namespace ApplyDaemon {

bool WithTargetList(const DataLayer::CMailingLists& lists, const std::string& guid,
                    const std::function<bool(DataLayer::CMailingList&)>& step)
{
    std::lock_guard lock(lists.GetMutex());
    int index = lists.FindByGuid(guid);
    if (index < 0)
        return false;
    DataLayer::CMailingList list = lists.GetAt(index);
    // A record can be found by its GUID and still be marked deleted.
    if (list.IsDeleted())
        return false;
    return step(list);
}

} // namespace ApplyDaemon
