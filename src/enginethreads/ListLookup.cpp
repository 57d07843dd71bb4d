/*
 * Searches the lists from the front without taking a lock; the index returned counts deleted lists
 * as well.
 */
#include "enginethreads/ListLookup.h"

#include "datalayer/CMailingList.h"

int FindLiveList(DataLayer::CMailingLists& lists, const std::string& guid)
{
    const int count = lists.GetCount();
    for (int i = 0; i < count; ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (!list.IsDeleted() && list.GetGuid() == guid)
            return i;
    }
    return -1;
}
