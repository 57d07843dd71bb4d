/*
 * Puts recipients into a job, each with a snapshot of the merge variables as they stand at that
 * moment. Single members, whole lists, typed address lines and broadcasts all end in
 * AddRecipientUnlessBlocked, which drops missing and blocked addresses and takes the snapshot. The
 * variables are shared state, so order counts: values are set first, then the recipient is added,
 * and only then are a member's values undone.
 */
#include "deliverydaemon/MessengerImpl.h"

#include "deliverydaemon/OneCopyPerMailbox.h"
#include "deliverydaemon/VariableScope.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "engine/DataFieldValues.h"
#include "engine/LinkTrackingVariables.h"
#include "utility/address/AddressTexts.h"
#include "utility/log/Log.h"

#include <memory>

namespace DeliveryDaemon {

namespace {

// An address text that names no mailbox: nothing could ever be delivered to it.
bool IsMissingAddress(const std::string& address)
{
    return address.empty() || address == "(none)";
}

} // namespace

void Messenger::Impl::SetJobSettings(const std::string& jobName,
                                     const DataLayer::CMailingList& list,
                                     const StringList& accountIds, IJob& job)
{
    job.SetName(jobName);
    if (accountIds.IsEmpty())
        job.SetOutAccountIds(
            StringList(list.GetOutgoingAccountIds(), StringList::kUserSeparators, true));
    else
        job.SetOutAccountIds(accountIds);
    job.SetSourceListGuids(StringList(list.GetGuid(), StringList::kUserSeparators, true));
    job.Save();
}

bool Messenger::Impl::CanSendTo(const std::string& address)
{
    return !IsMissingAddress(address) && !blockedAddresses.Contains(address);
}

void Messenger::Impl::AddRecipientUnlessBlocked(const std::string& address,
                                                const std::string& name, bool priority,
                                                IJob& job)
{
    // The two tests of CanSendTo, kept apart because each has its own log line: without an address
    // only the display name can tell who was left out.
    if (IsMissingAddress(address)) {
        WriteLog(LogLevel::Warning, "No address to send to; \"%s\" is left out.\n", name.c_str());
        return;
    }
    if (blockedAddresses.Contains(address)) {
        WriteLog(LogLevel::Info, "Address is blocked: %s.\n", address.c_str());
        return;
    }
    // The snapshot is taken here, so a value set after this call no longer reaches the recipient.
    job.AddRecipient(address, name, SaveVariables(), priority);
}

void Messenger::Impl::AddMemberRecipient(const MemberDaemon::MemberRecord& member, bool priority,
                                         IJob& job)
{
    // A member's values must never reach the recipient after it: a value the next member lacks
    // (an opt-in header that does not parse) would otherwise stay from this one.
    SavedVariables memberScope;
    // Must follow memberScope: set before it, the values would be part of what it restores and
    // would stay.
    SetSubscriptionVariables(member);
    AddRecipientUnlessBlocked(member.GetEmail(), member.GetFullName(), priority, job);
}

void Messenger::Impl::AddMemberByEmail(const std::string& address,
                                       const DataLayer::CMailingList& list, bool priority,
                                       IJob& job)
{
    // The blocked test further on uses the address stored with the member, not the spelling asked
    // for here.
    std::unique_ptr<MemberDaemon::MemberRecord> member = list.GetMembers().LoadByEmail(address);
    if (member)
        AddMemberRecipient(*member, priority, job);
}

void Messenger::Impl::AddListRecipients(const DataLayer::CMailingList& list, bool toActiveMembers,
                                        bool toInactiveMembers,
                                        const std::vector<std::string>& addressLines, IJob& job)
{
    if (toActiveMembers || toInactiveMembers) {
        MemberDaemon::MemberRecordCollection members = list.GetMembers();
        OneCopyPerMailbox mailboxes(members, list.GetName());
        for (std::int32_t id : members.GetIds()) {
            std::unique_ptr<MemberDaemon::MemberRecord> member = members.Load(id);
            if (!member)
                continue; // removed since the ids were read
            // The kind is tested first because Passes also claims the mailbox. Say members 3
            // (inactive) and 7 (active) share one and only active members are wanted: 3 fails the
            // first test and claims nothing, so 7 gets the copy. With the tests swapped, 3 would
            // claim it and 7 would be passed over.
            if ((member->IsActive() ? toActiveMembers : toInactiveMembers) &&
                mailboxes.Passes(*member))
                AddMemberRecipient(*member, false, job);
        }
    }
    // No duplicate test: the job keys its recipients by address.
    for (const std::string& line : addressLines) {
        // A line with a break inside is dropped whole, not split into two recipients.
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos)
            continue;
        AddRecipientUnlessBlocked(ExtractEmailAddress(line), ExtractDisplayName(line), false, job);
    }
}

void Messenger::Impl::DispatchBroadcast(const std::string& jobName, const std::string& templateUri,
                                        const BroadcastTarget& target,
                                        const DataLayer::CMailingLists& lists,
                                        const std::string& returnPath,
                                        const StringList& accountIds,
                                        const ContinueCallback& keepGoing)
{
    std::unique_ptr<IJob> job = transaction.FindOrCreateJob(templateUri);
    target.ApplyToJob(jobName, returnPath, accountIds, *job);
    // Must come before the copy below: each list goes back to that copy, which would wipe out
    // tracking variables set later.
    SetLinkTrackingVariables();
    // Each list starts from these, so one list's custom fields never reach another's members.
    const VariableMap base = GetVariables();
    target.AddRecipients(
        lists,
        [&base](const DataLayer::CMailingList& list) {
            // Replaces the whole map, so names that only the previous list had disappear too;
            // SetListVariables alone would just add or overwrite.
            GetVariables() = base;
            SetListVariables(list);
        },
        [this, &job, &keepGoing](const MemberDaemon::MemberRecord& member) {
            AddMemberRecipient(member, false, *job);
            if (keepGoing)
                keepGoing(); // asked, not obeyed: a dispatch runs to its end
        });
    job->Save();
}

} // namespace DeliveryDaemon
