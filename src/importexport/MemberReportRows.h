// The members of one list as the subscriber report reads them: only the columns it shows or
// sorts by, one row at a time, in id order or in the order of a key computed for each member.
// The sorting is SQLite's (its sorter spills to temporary files), so the process holds one row at
// a time whatever the size of the list.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <functional>
#include <optional>
#include <string>

namespace ReportDaemon {

class MemberReportRows {
public:
    // The record holds the id, the e-mail address, the name parts and the follow-up state.
    using Visit = std::function<bool(const MemberDaemon::MemberRecord& member)>; // false: stop
    // The sort key of a record that holds the e-mail address, the name parts and the follow-up
    // ids, status and stopped flag (no times); nullopt stops the reading.
    using KeyOf = std::function<std::optional<std::string>(const MemberDaemon::MemberRecord&)>;

    MemberReportRows(MemberDaemon::SqliteMemberMapper& mapper, std::string ownerId);

    // Ascending id, read in batches of short read transactions, so that writers of the file wait
    // for one batch at most. False when stopped.
    bool ById(const Visit& visit);
    // Keys compared byte by byte, equal keys by ascending id; one statement, since the sort has
    // to see every row before the first comes out. False when stopped.
    bool ByKey(const KeyOf& keyOf, const Visit& visit);

private:
    MemberDaemon::SqliteMemberMapper& mapper_;
    std::string ownerId_;
};

} // namespace ReportDaemon
