#include "applydaemon/Filter.h"

#include "applydaemon/BounceClass.h"
#include "applydaemon/ClassifyBounce.h"
#include "applydaemon/CommandAddress.h"
#include "applydaemon/EmitMessageCommand.h"
#include "applydaemon/FilterImpl.h"
#include "applydaemon/PushedVariables.h"
#include "applydaemon/RuleMatcher.h"
#include "applydaemon/UnsubscribeCommand.h"

#include "datalayer/MergeVariables.h"
#include "engine/DataFieldValues.h"
#include "engine/LinkTrackingVariables.h"
#include "engine/TrackingIdMatching.h"
#include "utility/log/DebugTrace.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/StringList.h"
#include "utility/text/TextSearch.h"

#include <thread>

namespace ApplyDaemon {

Filter::Filter(IIncomingMailAccountInfo& accountInfo, DataLayer::CMailingLists& lists,
               IMessenger& messenger, DataLayer::BlockedAddressMapper& blocked,
               BannedContentStore& banned, UnsubscribeNotification& unsubscribed)
    : impl_(std::make_unique<Impl>(accountInfo, lists, messenger, blocked, banned, unsubscribed))
{
}

Filter::~Filter() = default;

ApplyResult Filter::Apply(const CMessage& message, const DataLayer::CMailingList& list)
{
    return impl_->Apply(message, list);
}

std::vector<std::string> Filter::Commit()
{
    return impl_->Commit();
}

void Filter::Discard()
{
    impl_->Discard();
}

Filter::Impl::Impl(IIncomingMailAccountInfo& accountInfo, DataLayer::CMailingLists& lists,
                   IMessenger& messenger, DataLayer::BlockedAddressMapper& blocked,
                   BannedContentStore& banned, UnsubscribeNotification& unsubscribed)
    : accountInfo_(accountInfo), lists_(lists), messenger_(messenger), blocked_(blocked),
      banned_(banned), unsubscribed_(unsubscribed)
{
}

ApplyResult Filter::Impl::Apply(const CMessage& message, const DataLayer::CMailingList& list)
{
    WriteLog(LogLevel::Debug, "Mailing list: %s", list.GetName().c_str());
    if (HandleBounce(message, list))
        return {true, false};
    // The variables set from here on are private to this list's run.
    PushedVariables scope;
    return ApplyListRules(message, list);
}

// A report of failed delivery is no request of a subscriber: when the list handles bounces, no
// rule sees it, and the bounced address leaves the list for the classes its owner chose.
bool Filter::Impl::HandleBounce(const CMessage& message, const DataLayer::CMailingList& list)
{
    if (!list.IsBounceHandlingEnabled())
        return false;
    WriteLog(LogLevel::Debug, "Handle bounce");
    BounceClass bounceClass = NotABounce;
    std::string address;
    ClassifyBounce(message.GetText(), bounceClass, address);
    if (bounceClass == NotABounce) {
        WriteLog(LogLevel::Debug, "Not a bounce");
        return false;
    }
    WriteLog(LogLevel::Debug, "It's a bounce (%s : %i)", address.c_str(),
             static_cast<int>(bounceClass));
    // A report that names no address has nobody to remove.
    if (!address.empty() &&
        ShouldUnsubscribeBounce(bounceClass, address, list.GetBounceClasses())) {
        auto command =
            std::make_unique<UnsubscribeCommand>(MakeCommandAddress(address), list, unsubscribed_);
        if (!ExecuteAndQueue(std::move(command)))
            ThrowZqkException("Unable to unsubscribe a bounced address (database locked?).", 0);
    }
    return true;
}

ApplyResult Filter::Impl::ApplyListRules(const CMessage& message,
                                         const DataLayer::CMailingList& list)
{
    ApplyResult result;
    SenderInfo sender(message, list.GetSenderHeader());
    DataLayer::CRulesInMem& rules = GetListRules(list);
    SetContextVariables(message, list);
    SetMemberVariables(sender.GetEmail(), list);

    if (IsLoopDetected(list, message)) {
        result.LoopDetected = true;
        ExecuteAndQueue(std::make_unique<EmitMessageCommand>("Message ignored: loop detected."));
        WriteLog(LogLevel::Info, "Message ignored by \"%s\": loop detected.\n",
                 list.GetName().c_str());
        if (list.IsLoopRedirectEnabled())
            RedirectLoopingMessage(message, list, result);
        return result;
    }
    if (HasBannedContent(message)) {
        ExecuteAndQueue(
            std::make_unique<EmitMessageCommand>("Message ignored: banned content detected."));
        WriteLog(LogLevel::Info, "Message ignored by \"%s\": banned content detected.\n",
                 list.GetName().c_str());
        return result;
    }
    RunRules(message, list, rules, sender, result);
    return result;
}

// The rules from top to bottom. A matched rule may name the rule to go on with; jumps go forward
// only, so the rules between are skipped unmatched, and a name that is not further down (itself,
// an earlier rule, a misspelling) goes on with the next rule.
void Filter::Impl::RunRules(const CMessage& message, const DataLayer::CMailingList& list,
                            DataLayer::CRulesInMem& rules, const SenderInfo& sender,
                            ApplyResult& result)
{
    RuleMatcher matcher(list, blocked_);
    const bool ignoreTrackingEmail =
        GetSettingInt(Settings::Service::IgnoreTrackingEmail) != 0;
    const std::string subject = message.GetSubject();
    std::size_t index = 0;
    while (index < rules.GetCount()) {
        std::this_thread::yield(); // long rule sets let other threads run
        DataLayer::CRuleInMem& rule = rules.GetAt(index);
        sender.SetParseFieldVariables(rule);
        DebugTraceLocation();
        DebugTrace("List %s rule %s\n", list.GetName().c_str(), rule.GetName().c_str());
        if (ignoreTrackingEmail && rule.ShouldBeReplyToTrackedMessage() &&
            IsReplyToTrackedMessage(sender.GetEmail(), subject)) {
            // The sender is whom the tracked message went to.
            SetLiteralVariable("Email", LookupTrackingIdValue(subject), false);
        }
        if (!matcher.IsRuleMatched(message, rule, sender)) {
            WriteLog(LogLevel::Debug, "Message \"%s\" didn't match the rule \"%s\" of \"%s\"\n",
                     subject.c_str(), rule.GetName().c_str(), list.GetName().c_str());
            ++index;
            continue;
        }
        WriteLog(LogLevel::Debug, "Message \"%s\" matched the rule \"%s\" of \"%s\"\n",
                 subject.c_str(), rule.GetName().c_str(), list.GetName().c_str());
        if (!ApplyRuleActions(message, rule, sender, list, result)) {
            WriteLog(LogLevel::Debug, "Stopping rules for this message\n");
            return;
        }
        const int next = rule.GetEnabled() ? FindRuleIndexByName(rules, rule.GetNextRuleName())
                                           : -1;
        index = next > static_cast<int>(index) ? static_cast<std::size_t>(next) : index + 1;
    }
}

// The list's name, usage and custom fields, the message's fields, and the tracking links.
void Filter::Impl::SetContextVariables(const CMessage& message,
                                       const DataLayer::CMailingList& list)
{
    SetListVariables(list);
    SetMessageVariables(message);
    SetLinkTrackingVariables();
}

std::unique_ptr<MemberDaemon::MemberRecord>
Filter::Impl::SetMemberVariables(const std::string& address, const DataLayer::CMailingList& list)
{
    std::unique_ptr<MemberDaemon::MemberRecord> member = list.GetMembers().LoadByEmail(address);
    if (member)
        SetSubscriptionVariables(*member);
    return member;
}

// Our own mail carries the loop fields: any value of a field the list watches means the message
// came back. Which fields are watched is the list's choice (bit 1 "X-Loop", bit 2 "X-WQ-Loop").
bool Filter::Impl::IsLoopDetected(const DataLayer::CMailingList& list,
                                  const CMessage& message) const
{
    const int mask = list.GetLoopDetection();
    if ((mask & 1) != 0 && !message.GetHeader("X-Loop").empty())
        return true;
    return (mask & 2) != 0 && !message.GetHeader("X-WQ-Loop").empty();
}

// The copy goes to the redirect address alone, sent from the list's incoming address: a bounce
// of it comes back to the list, not to the author.
void Filter::Impl::RedirectLoopingMessage(const CMessage& message,
                                          const DataLayer::CMailingList& list,
                                          ApplyResult& result)
{
    const std::string address = list.GetLoopRedirectAddress();
    WriteLog(LogLevel::Info, "Redirecting the message to %s.\n", address.c_str());
    messenger_.RedirectMessage(
        message, address, StringList(list.GetOutgoingAccountIds(), StringList::kUserSeparators),
        accountInfo_.GetAccountAddress(list.GetIncomingAccountId()));
    result.Handled = true;
}

// A banned text found as a whole word, case ignored, in the subject or the plain text. The texts
// are used as stored.
bool Filter::Impl::HasBannedContent(const CMessage& message)
{
    const std::string subject = message.GetSubject();
    const std::string body = message.GetPlainText();
    for (const BannedContentStore::Record& record : banned_.LoadAll()) {
        if (FindWholeWord(subject, record.content, true) >= 0 ||
            FindWholeWord(body, record.content, true) >= 0)
            return true;
    }
    return false;
}

DataLayer::CRulesInMem& Filter::Impl::GetListRules(const DataLayer::CMailingList& list)
{
    std::unique_ptr<DataLayer::CRulesInMem>& cached = ruleCache_[list.GetGuid()];
    if (!cached) {
        auto rules = std::make_unique<DataLayer::CRulesInMem>(list.GetRules());
        rules->Load();
        cached = std::move(rules);
    }
    return *cached;
}

int Filter::Impl::FindRuleIndexByName(const DataLayer::CRulesInMem& rules,
                                      const std::string& name)
{
    if (name.empty())
        return -1; // no rule named: the next one, not a nameless rule further down
    for (std::size_t index = 0; index < rules.GetCount(); ++index) {
        if (rules.GetAt(index).GetName() == name)
            return static_cast<int>(index);
    }
    return -1;
}

} // namespace ApplyDaemon
