// The names of the mailing lists by GUID, for the outgoing mail report's "Mailing
// list/autoresponder" column: filled once from the lists and kept current by their renamed
// signal, so that building a row never reads the lists table.
#pragma once

#include <boost/signals2/connection.hpp>

#include <map>
#include <string>
#include <vector>

namespace DataLayer {
class CMailingLists;
}

class ListNameCache {
public:
    // Reads every live list and connects to the renamed signal under the table's lock, so that
    // no rename falls between the two. Lists without signals are read once only.
    explicit ListNameCache(DataLayer::CMailingLists& lists);
    ListNameCache(const ListNameCache&) = delete;
    ListNameCache& operator=(const ListNameCache&) = delete;

    // The thread that renames lists (the GUI thread).
    void OnListNameChanged(const std::string& guid, const std::string& name);
    // The names of the GUIDs that have one, in the GUIDs' order.
    std::vector<std::string> GetNames(const std::vector<std::string>& guids) const;

private:
    std::map<std::string, std::string> names_;
    boost::signals2::scoped_connection renamed_;
};
