// The messenger turns every kind of mail the program composes into recipients of jobs: replies,
// forwards and redirects of the rules, messages of a rule to a list, opt-in confirmations, test
// messages, follow-ups, broadcasts and the preview of a broadcast. For each request it finds or
// makes the job that carries the message, sets the job's name, accounts, source lists and return
// path, fills the merge variables that personalise the message and adds each recipient with a
// saved copy of them. Blocked addresses are left out (test messages to typed addresses aside).
//
// Nothing reaches the main stores before Commit: the work collects in the messenger's
// transaction, and Discard or destroying the messenger drops it. So a caller makes many requests
// and commits once, for instance per received message or per thousand follow-up members.
//
// Every request but Commit, Discard, ScheduleBroadcast and CreatePreviewJob runs in fresh merge
// variables of the calling thread, which are as before when it returns or throws; each recipient
// gets the variables of its own, never those of the recipient before it. Failures of the stores
// reach the caller; what earlier requests added stays in the transaction. One thread at a time.
#pragma once

#include "applydaemon/IMessenger.h"
#include "deliverydaemon/BroadcastTarget.h"
#include "deliverydaemon/FollowUpMessenger.h"
#include "engine/MessengerTemplateStore.h"
#include "jobdaemon/MessengerJobStore.h"
#include "memberdaemon/BlockedAddressMapper.h"

#include <functional>
#include <memory>
#include <string>

namespace DeliveryDaemon {

class Messenger : public ApplyDaemon::IMessenger, public FupDaemon::IMessenger {
public:
    using ContinueCallback = std::function<bool()>;

    // None of the stores is owned; they must outlive the messenger.
    Messenger(DataLayer::BlockedAddressMapper& blockedAddresses, IJobStore& mainJobStore,
              ITemplateStore& mainTemplateStore);
    ~Messenger() override;
    Messenger(const Messenger&) = delete;
    Messenger& operator=(const Messenger&) = delete;

    // ApplyDaemon::IMessenger.
    void SendMessage(const DataLayer::CMessageInMem& messageTemplate,
                     const DataLayer::CMailingList& list, bool toActiveMembers,
                     bool toInactiveMembers, const StringList& accountIds,
                     const std::vector<std::string>& addressLines, const std::string& returnPath,
                     const std::string& jobName, const std::string& variables) override;
    void Reply(const CMessage& incoming, const DataLayer::CMessageInMem& messageTemplate,
               const DataLayer::CMailingList& list, const std::string& recipient,
               const std::string& returnPath, const std::string& variables) override;
    void RedirectMessage(const CMessage& incoming, const std::string& recipient,
                         const StringList& accountIds, const std::string& returnPath) override;
    void ForwardMessage(const CMessage& message, const DataLayer::CMailingList& list,
                        bool toActiveMembers, bool toInactiveMembers,
                        const std::vector<std::string>& addressLines,
                        const std::string& returnPath) override;
    // Templates first, then jobs, into the main stores; then a fresh transaction.
    void CommitWithProgress(const Progress& progress) override;
    // Both faces.
    void Commit() override;
    void Discard() override;

    // FupDaemon::IMessenger.
    std::shared_ptr<IJob> SendFollowUp(const std::string& followUpName,
                                       const DataLayer::CMessageInMem& messageTemplate,
                                       const MemberDaemon::MemberRecord& member,
                                       const std::string& returnPath, const std::string& variables,
                                       const StringList& sourceListGuids,
                                       const StringList& accountIds,
                                       std::shared_ptr<IJob> openJob) override;
    bool CanSendTo(const std::string& address) override;

    // The template to the list's member with the address; nothing when there is none.
    void SendOptInConfirmation(const std::string& jobName,
                               const DataLayer::CMessageInMem& messageTemplate,
                               const std::string& address, const std::string& returnPath,
                               const DataLayer::CMailingList& list);
    // A copy of the message to the address with exactly the given variables, blocked or not.
    // `sourceListGuids` is a text of GUIDs separated by blanks, commas or semicolons.
    void SendTestMessage(const CMessage& message, const std::string& address,
                         const std::string& displayName, const StringList& accountIds,
                         const std::string& returnPath, const std::string& variables,
                         const std::string& sourceListGuids);
    // A copy of the message to the list's member with the address, personalised for the member.
    void SendMemberTestMessage(const CMessage& message, const std::string& address,
                               const std::string& returnPath, const DataLayer::CMailingList& list);
    // The template's job to every member the target selects (each mailbox once). `keepGoing` is
    // asked after each member; the enumeration runs to its end whatever it answers. True.
    bool DispatchBroadcast(const std::string& jobName, const std::string& templateUri,
                           const BroadcastTarget& target, const DataLayer::CMailingLists& lists,
                           const std::string& returnPath, const StringList& accountIds,
                           const ContinueCallback& keepGoing);
    // The template's job, named and configured for the target, without recipients yet. Runs in
    // the caller's merge variables.
    void ScheduleBroadcast(const std::string& jobName, const std::string& templateUri,
                           const BroadcastTarget& target, const DataLayer::CMailingLists& lists,
                           const std::string& returnPath, const StringList& accountIds);
    // The message stored as a new private template and dispatched to the target as "Message
    // Preview", in the caller's merge variables. The job lives in the transaction: it is valid
    // until the next Commit or Discard and must go before the messenger.
    std::unique_ptr<IJob> CreatePreviewJob(const CMessage& message, const BroadcastTarget& target,
                                           const DataLayer::CMailingLists& lists,
                                           const std::string& returnPath,
                                           const ContinueCallback& keepGoing);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace DeliveryDaemon
