// The inside of the rule filter, shared by its source files: the rule loop and its guards
// (Filter.cpp), the actions of a matched rule (RuleActions.cpp), the copy a forward sends
// (ForwardPreparation.cpp), and the queue of executed commands with commit and discard
// (FilterCommit.cpp).
#pragma once

#include "applydaemon/Filter.h"
#include "applydaemon/FilterCommand.h"
#include "applydaemon/SenderInfo.h"

#include "datalayer/CRuleInMem.h"
#include "memberdaemon/MemberRecord.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ApplyDaemon {

class Filter::Impl {
public:
    Impl(IIncomingMailAccountInfo& accountInfo, DataLayer::CMailingLists& lists,
         IMessenger& messenger, DataLayer::BlockedAddressMapper& blocked,
         BannedContentStore& banned, UnsubscribeNotification& unsubscribed);

    ApplyResult Apply(const CMessage& message, const DataLayer::CMailingList& list);
    std::vector<std::string> Commit();
    void Discard();

private:
    // Filter.cpp
    bool HandleBounce(const CMessage& message, const DataLayer::CMailingList& list);
    ApplyResult ApplyListRules(const CMessage& message, const DataLayer::CMailingList& list);
    void RunRules(const CMessage& message, const DataLayer::CMailingList& list,
                  DataLayer::CRulesInMem& rules, const SenderInfo& sender, ApplyResult& result);
    static void SetContextVariables(const CMessage& message, const DataLayer::CMailingList& list);
    // The list's member with the address, whose subscription variables are set; null when none.
    static std::unique_ptr<MemberDaemon::MemberRecord>
    SetMemberVariables(const std::string& address, const DataLayer::CMailingList& list);
    bool IsLoopDetected(const DataLayer::CMailingList& list, const CMessage& message) const;
    void RedirectLoopingMessage(const CMessage& message, const DataLayer::CMailingList& list,
                                ApplyResult& result);
    bool HasBannedContent(const CMessage& message);
    DataLayer::CRulesInMem& GetListRules(const DataLayer::CMailingList& list);
    static int FindRuleIndexByName(const DataLayer::CRulesInMem& rules, const std::string& name);

    // RuleActions.cpp
    bool ApplyRuleActions(const CMessage& message, DataLayer::CRuleInMem& rule,
                          const SenderInfo& sender, const DataLayer::CMailingList& list,
                          ApplyResult& result);
    void Subscribe(const CMessage& message, const DataLayer::CRuleInMem& rule,
                   const SenderInfo& sender, const DataLayer::CMailingList& list);
    void Unsubscribe(const DataLayer::CRuleInMem& rule, const SenderInfo& sender,
                     const DataLayer::CMailingList& list);
    void Reply(const CMessage& message, DataLayer::CRuleInMem& rule, const SenderInfo& sender,
               const DataLayer::CMailingList& list);
    void SubscribeToOtherList(const std::string& address, const std::string& guid,
                              const std::string& ruleName,
                              const DataLayer::CMailingList& currentList);
    void UnsubscribeFromOtherList(const std::string& address, const std::string& guid,
                                  const std::string& ruleName);
    // An action the message's sender rules out: a line naming the list in the log, and the
    // action and reason ("Reply not sent: ...") in the message's report.
    void RefuseAction(const std::string& action, const std::string& reason,
                      const DataLayer::CMailingList& list);
    // The live list with the GUID, looked up under the lists' lock; none, with a warning, when
    // it has gone; `joining` words the warning for a subscription, else for a removal.
    std::optional<DataLayer::CMailingList> FindOtherList(const std::string& guid,
                                                         const std::string& address, bool joining);

    // ForwardPreparation.cpp
    bool PrepareForward(const CMessage& message, DataLayer::CRuleInMem& rule,
                        const DataLayer::CMailingList& list);

    // FilterCommit.cpp
    // Keeps the command when its Execute answers true.
    bool ExecuteAndQueue(std::unique_ptr<FilterCommand> command);
    // The same, for the commands a rule needs to take effect: a false answer raises
    // "Error applying rule "<name>"".
    FilterCommand& ExecuteRequired(std::unique_ptr<FilterCommand> command,
                                   const std::string& ruleName);

    IIncomingMailAccountInfo& accountInfo_;
    DataLayer::CMailingLists& lists_;
    IMessenger& messenger_;
    DataLayer::BlockedAddressMapper& blocked_;
    BannedContentStore& banned_;
    UnsubscribeNotification& unsubscribed_;
    // Forwarded copies lose "CC" and "BCC": their recipients must not hear from the list.
    const bool stripCopyHeaders_ = true;
    std::vector<std::unique_ptr<FilterCommand>> queuedCommands_; // in the order executed
    // The rules of each list seen, by the list's GUID.
    std::map<std::string, std::unique_ptr<DataLayer::CRulesInMem>> ruleCache_;
};

} // namespace ApplyDaemon
