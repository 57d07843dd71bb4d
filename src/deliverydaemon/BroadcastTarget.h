// Who a broadcast ("Message to subscribers") goes to: the GUIDs of its target lists and a member
// filter that narrows their members. The broadcast editor builds it, the broadcast scheduler
// keeps it as text, and the messenger configures the broadcast's job with it and enumerates its
// recipients, each address once however many target lists it is on.
//
// The text form is a Boost serialization text archive of library version 5:
//   22 serialization::archive 5 0 0 0 0 <count> 0 <GUIDs> 0 0 <the member filter>
// written and read by hand, so stored targets keep that form whatever Boost release runs here.
#pragma once

#include "datalayer/CMailingList.h"
#include "jobdaemon/MessengerJobStore.h"
#include "memberdaemon/ComparisonOperator.h"
#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/MemberRecordFilter.h"
#include "memberdaemon/MemberRecordFilterField.h"
#include "utility/text/StringList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DeliveryDaemon {

class BroadcastTarget {
public:
    using ListStep = std::function<void(const DataLayer::CMailingList& list)>;
    using MemberStep = std::function<void(const MemberDaemon::MemberRecord& member)>;

    // No lists, no conditions.
    BroadcastTarget();
    BroadcastTarget(const BroadcastTarget& other);
    BroadcastTarget& operator=(const BroadcastTarget& other);
    ~BroadcastTarget();

    // Appended as given; a GUID may be added twice.
    void AddList(const std::string& listGuid);
    void ClearLists();
    void AddCondition(const MemberDaemon::MemberRecordFilterField& field,
                      const MemberDaemon::ComparisonOperator& comparison, const std::string& value);
    void ClearFilter();

    const std::vector<std::string>& GetListGuids() const;
    const MemberDaemon::MemberRecordFilter& GetFilter() const;

    // The first target list that still exists, as a copy; CZqkException "Target mailing lists
    // have been deleted" when none does.
    DataLayer::CMailingList GetFirstList(const DataLayer::CMailingLists& lists) const;
    // The names of the existing target lists that can have members, in target order (a list
    // named twice in the target is named twice).
    std::vector<std::string> GetExistingListNames(const DataLayer::CMailingLists& lists) const;
    // The names of the existing target lists, each name once.
    StringList GetListNames(const DataLayer::CMailingLists& lists) const;
    // Those names in double quotes, joined by ", "; "" when no target list exists.
    std::string GetListNamesText(const DataLayer::CMailingLists& lists) const;

    // Sets the job's accounts, source lists (the target GUIDs), name and return path, and saves
    // it. A target without lists raises the Internal error.
    void ApplyToJob(const std::string& jobName, const std::string& returnPath,
                    const StringList& accountIds, IJob& job) const;

    // For each existing target list in order: `onList` with the list, then `onMember` with each
    // of its members that passes the filter, active or not, in id order. A list's later rows of
    // a mailbox already passed on are passed over and logged (OneCopyPerMailbox.h). With more
    // than one target GUID, a mailbox already passed on from another list (compared by
    // AddressIdentity) is not passed on again. Errors of the member store and of the steps reach
    // the caller.
    void AddRecipients(const DataLayer::CMailingLists& lists, const ListStep& onList,
                       const MemberStep& onMember) const;

    std::string ToText() const;
    // CZqkException with the archive's error text when the text is not a target.
    static BroadcastTarget FromText(const std::string& text);

    bool operator==(const BroadcastTarget& other) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace DeliveryDaemon
