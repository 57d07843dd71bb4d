// The steps the messenger's requests share: job settings from a list, recipients added unless
// blocked, members personalised one by one. Private to the messenger.
#pragma once

#include "deliverydaemon/Messenger.h"
#include "deliverydaemon/MessengerTransaction.h"

#include <functional>
#include <string>
#include <vector>

namespace DeliveryDaemon {

struct Messenger::Impl {
    Impl(DataLayer::BlockedAddressMapper& blocked, IJobStore& jobs, ITemplateStore& templates)
        : blockedAddresses(blocked), transaction(jobs, templates)
    {
    }

    // Name, accounts (the list's when `accountIds` is empty), the list as source; saved.
    static void SetJobSettings(const std::string& jobName, const DataLayer::CMailingList& list,
                               const StringList& accountIds, IJob& job);
    // Neither missing nor blocked.
    bool CanSendTo(const std::string& address);
    // Adds the address with the current variables, unless it is blocked or missing (logged).
    void AddRecipientUnlessBlocked(const std::string& address, const std::string& name,
                                   bool priority, IJob& job);
    // The member with its subscription variables, which end with this member.
    void AddMemberRecipient(const MemberDaemon::MemberRecord& member, bool priority, IJob& job);
    // The list's first member with the address; nothing when there is none.
    void AddMemberByEmail(const std::string& address, const DataLayer::CMailingList& list,
                          bool priority, IJob& job);
    // The list's members of the chosen kinds, in id order and each mailbox once
    // (OneCopyPerMailbox.h), then each usable address line.
    void AddListRecipients(const DataLayer::CMailingList& list, bool toActiveMembers,
                           bool toInactiveMembers, const std::vector<std::string>& addressLines,
                           IJob& job);
    // The broadcast's job configured and filled, in the caller's variables.
    void DispatchBroadcast(const std::string& jobName, const std::string& templateUri,
                           const BroadcastTarget& target, const DataLayer::CMailingLists& lists,
                           const std::string& returnPath, const StringList& accountIds,
                           const ContinueCallback& keepGoing);

    DataLayer::BlockedAddressMapper& blockedAddresses;
    MessengerTransaction transaction;
};

} // namespace DeliveryDaemon
