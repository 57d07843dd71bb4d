/*
 * Holds the list GUIDs and the member filter of a broadcast and resolves them against the live
 * lists each time it is asked, so a list deleted since the target was built simply drops out.
 * Every lookup goes through FindList, which hands back a copy, and the callers work on that copy
 * without the collection's lock. ApplyToJob stores the GUIDs in the job, while AddRecipients walks
 * the members and leaves it to the caller's steps what to do with them. ToText and FromText carry
 * the same two parts through the archive functions.
 */
#include "deliverydaemon/BroadcastTarget.h"

#include "deliverydaemon/BroadcastTargetArchive.h"
#include "deliverydaemon/OneCopyPerMailbox.h"

#include "memberdaemon/MemberFilterError.h"
#include "utility/address/AddressIdentity.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TextArchive.h"

#include <mutex>
#include <optional>
#include <unordered_set>

namespace DeliveryDaemon {

// Deriving from the parts lets the archive writer take an Impl as it is.
struct BroadcastTarget::Impl : BroadcastTargetParts {};

namespace {

// The live list with the GUID, looked up and copied under the collection's lock.
std::optional<DataLayer::CMailingList> FindList(const DataLayer::CMailingLists& lists,
                                                const std::string& guid)
{
    // One lock covers both the search and the copy: the index could point to another list once the
    // collection changes.
    std::lock_guard lock(lists.GetMutex());
    const int index = lists.FindByGuid(guid);
    if (index < 0)
        return std::nullopt;
    return lists.GetAt(index);
}

} // namespace

BroadcastTarget::BroadcastTarget() : impl_(std::make_unique<Impl>()) {}

// Copies the contents, so the two targets share nothing. As the copy operations are declared and
// no move is, std::move copies too and impl_ is never left null.
BroadcastTarget::BroadcastTarget(const BroadcastTarget& other)
    : impl_(std::make_unique<Impl>(*other.impl_))
{
}

BroadcastTarget& BroadcastTarget::operator=(const BroadcastTarget& other)
{
    if (this != &other)
        *impl_ = *other.impl_;
    return *this;
}

// Defaulted here because unique_ptr needs the complete Impl to delete it.
BroadcastTarget::~BroadcastTarget() = default;

void BroadcastTarget::AddList(const std::string& listGuid)
{
    impl_->listGuids.push_back(listGuid);
}

void BroadcastTarget::ClearLists()
{
    impl_->listGuids.clear();
}

void BroadcastTarget::AddCondition(const MemberDaemon::MemberRecordFilterField& field,
                                   const MemberDaemon::ComparisonOperator& comparison,
                                   const std::string& value)
{
    impl_->filter.AddCondition(field, comparison, value);
}

void BroadcastTarget::ClearFilter()
{
    impl_->filter = MemberDaemon::MemberRecordFilter();
}

const std::vector<std::string>& BroadcastTarget::GetListGuids() const
{
    return impl_->listGuids;
}

const MemberDaemon::MemberRecordFilter& BroadcastTarget::GetFilter() const
{
    return impl_->filter;
}

DataLayer::CMailingList BroadcastTarget::GetFirstList(const DataLayer::CMailingLists& lists) const
{
    for (const std::string& guid : impl_->listGuids) {
        if (std::optional<DataLayer::CMailingList> list = FindList(lists, guid))
            return *list;
    }
    ThrowZqkException("Target mailing lists have been deleted", 0);
}

std::vector<std::string>
BroadcastTarget::GetExistingListNames(const DataLayer::CMailingLists& lists) const
{
    std::vector<std::string> names;
    for (const std::string& guid : impl_->listGuids) {
        std::optional<DataLayer::CMailingList> list = FindList(lists, guid);
        if (list && !list->IsDeleted() && list->HasMembers())
            names.push_back(list->GetName());
    }
    return names;
}

StringList BroadcastTarget::GetListNames(const DataLayer::CMailingLists& lists) const
{
    StringList names;
    for (const std::string& guid : impl_->listGuids) {
        std::optional<DataLayer::CMailingList> list = FindList(lists, guid);
        // Two target lists that are both called News give one entry, and a list without a name
        // gives none.
        if (list && !list->GetName().empty())
            names.AddUnique(list->GetName());
    }
    return names;
}

std::string BroadcastTarget::GetListNamesText(const DataLayer::CMailingLists& lists) const
{
    return GetListNames(lists).Join(", ", "\"%1%\"");
}

void BroadcastTarget::ApplyToJob(const std::string& jobName, const std::string& returnPath,
                                 const StringList& accountIds, IJob& job) const
{
    // Checked before the first setter, so a target without lists leaves the job untouched.
    if (impl_->listGuids.empty())
        ThrowZqkException(InternalErrorText(), 0);
    StringList listGuids;
    for (const std::string& guid : impl_->listGuids)
        listGuids.Add(guid);
    job.SetOutAccountIds(accountIds);
    job.SetSourceListGuids(listGuids);
    job.SetName(jobName);
    job.SetReturnPath(returnPath);
    job.Save();
}

void BroadcastTarget::AddRecipients(const DataLayer::CMailingLists& lists, const ListStep& onList,
                                    const MemberStep& onMember) const
{
    // Counts GUIDs, not lists found. A GUID added twice therefore turns the check on: onList runs
    // twice for that list, but its members are passed on in the first round only.
    const bool suppressDuplicates = impl_->listGuids.size() > 1;
    std::unordered_set<std::string> passedAddresses; // by identity: one copy for each mailbox
    for (const std::string& guid : impl_->listGuids) {
        std::optional<DataLayer::CMailingList> list = FindList(lists, guid);
        if (!list)
            continue;
        onList(*list);
        MemberDaemon::MemberRecordCollection members = list->GetMembers();
        // Made anew for each list, whereas passedAddresses spans them all.
        OneCopyPerMailbox mailboxes(members, list->GetName());
        for (std::int32_t id : members.FindIds(impl_->filter)) {
            std::unique_ptr<MemberDaemon::MemberRecord> member = members.Load(id);
            if (!member)
                continue; // removed since the ids were read
            if (!mailboxes.Passes(*member))
                continue;
            // A member of lists A and B is inserted while A is walked and passed on; at B the
            // insert reports false and the member is skipped. With a single GUID the set stays
            // empty.
            if (suppressDuplicates &&
                !passedAddresses.insert(AddressIdentity(member->GetEmail())).second)
                continue;
            onMember(*member);
        }
    }
}

std::string BroadcastTarget::ToText() const
{
    return WriteBroadcastTargetArchive(*impl_);
}

BroadcastTarget BroadcastTarget::FromText(const std::string& text)
{
    BroadcastTarget target;
    try {
        // The cast selects the base's assignment, since an Impl cannot be assigned from bare
        // parts. Both kinds of read error leave here as one exception type with their text kept.
        static_cast<BroadcastTargetParts&>(*target.impl_) = ReadBroadcastTargetArchive(text);
    } catch (const TextArchiveError& error) {
        ThrowZqkException(error.what(), 0);
    } catch (const MemberDaemon::MemberFilterError& error) {
        ThrowZqkException(error.what(), 0);
    }
    return target;
}

bool BroadcastTarget::operator==(const BroadcastTarget& other) const
{
    // The order of the GUIDs counts: a target with A, B differs from one with B, A.
    return impl_->listGuids == other.impl_->listGuids && impl_->filter == other.impl_->filter;
}

} // namespace DeliveryDaemon
