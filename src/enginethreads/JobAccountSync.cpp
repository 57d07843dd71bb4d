/*
 * Brings jobs in line with their lists in two steps: a map of the lists' accounts is built under
 * the lists' lock, then the jobs are compared with it after that lock is released.
 */
#include "enginethreads/JobAccountSync.h"

#include "datalayer/CMailingList.h"
#include "jobdaemon/Job.h"

#include <mutex>

ListOutAccountMap BuildListOutAccountMap(DataLayer::CMailingLists& lists)
{
    ListOutAccountMap map;
    // One hold for the whole table: a consistent view, and the lock file taken once a pass.
    std::lock_guard lock(lists.GetMutex());
    const int count = lists.GetCount();
    for (int i = 0; i < count; ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (list.IsDeleted())
            continue;
        map[list.GetGuid()] =
            StringList(list.GetOutgoingAccountIds(), StringList::kUserSeparators, true);
    }
    return map;
}

void SyncJobOutAccounts(const ListOutAccountMap& map, const ForEachJob& forEachJob)
{
    forEachJob([&map](JobDaemon::Job& job) {
        // Stays null when the map has none of the job's lists; such a job keeps its accounts.
        const StringList* target = nullptr;
        const StringList guids = job.GetSourceListGuids();
        for (const std::string& guid : guids.Items()) {
            // No break after a hit: with lists A and B both in the map, B's accounts win.
            auto found = map.find(guid);
            if (found != map.end())
                target = &found->second;
        }
        if (target && !(job.GetOutAccountIds() == *target)) {
            job.SetOutAccountIds(*target);
            job.Save();
        }
    });
}
