// Finding a list by its GUID among the lists that are not deleted.
#pragma once

#include <string>

namespace DataLayer {
class CMailingLists;
}

// The index of the first live list with the GUID (exact comparison); -1 when there is none.
int FindLiveList(DataLayer::CMailingLists& lists, const std::string& guid);
