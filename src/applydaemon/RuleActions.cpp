// The actions of a matched rule, in their fixed order, each as a filter command carried out at
// once: Filter::Impl::ApplyRuleActions and the subscriptions to and removals from other lists.
#include "applydaemon/FilterImpl.h"

#include "applydaemon/BlockAddressCommand.h"
#include "applydaemon/ChangeMemberModeCommand.h"
#include "applydaemon/ClassifyBounce.h"
#include "applydaemon/CommandAddress.h"
#include "applydaemon/EmitMessageCommand.h"
#include "applydaemon/MailSystemSender.h"
#include "applydaemon/MailingListAddress.h"
#include "applydaemon/MessageOrigin.h"
#include "applydaemon/ParseFieldRule.h"
#include "applydaemon/PushedVariables.h"
#include "applydaemon/ReplyCommand.h"
#include "applydaemon/SendMessageCommand.h"
#include "applydaemon/SubscribeCommand.h"
#include "applydaemon/UnsubscribeCommand.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "engine/AutomaticReplyMark.h"
#include "utility/log/Log.h"
#include "utility/text/StringList.h"

#include <mutex>

namespace ApplyDaemon {

namespace {

// List GUIDs of a rule, separated by blanks, tabs, line feeds, commas or semicolons.
std::vector<std::string> SplitListGuids(const std::string& text)
{
    return StringList(text, StringList::kUserSeparators).Items();
}

} // namespace

bool Filter::Impl::ApplyRuleActions(const CMessage& message, DataLayer::CRuleInMem& rule,
                                    const SenderInfo& sender, const DataLayer::CMailingList& list,
                                    ApplyResult& result)
{
    if (!rule.GetEnabled()) {
        WriteLog(LogLevel::Debug, "This rule has been disabled and so is now ignored.\n");
        return true;
    }
    if (rule.ShouldBeBounce()) {
        // From here on the actions treat the bounced address as the sender; without one the
        // sender falls back to the From address.
        BounceClass bounceClass = NotABounce;
        std::string address;
        ClassifyBounce(message.GetText(), bounceClass, address);
        SetLiteralVariable("Email", CleanFieldValue(address), false);
    }
    // A mail system's message joins nobody to a list and is not answered; the rule still acted.
    const std::string machineSender =
        FindMachineSender(message.GetRoot()->GetHeader(), sender.GetEmail());
    if (rule.GetSubscribeToOtherLists()) {
        const std::string address = sender.GetEmail();
        if (!machineSender.empty()) {
            RefuseAction("Not subscribed", machineSender, list);
        } else {
            for (const std::string& guid : SplitListGuids(rule.GetOtherListsToJoin()))
                SubscribeToOtherList(address, guid, rule.GetName(), list);
        }
        result.Handled = true;
    }
    if (rule.GetSubscribe()) {
        if (!machineSender.empty())
            RefuseAction("Not subscribed", machineSender, list);
        else
            Subscribe(message, rule, sender, list);
        result.Handled = true;
    }
    if (rule.GetUnsubscribe()) {
        Unsubscribe(rule, sender, list);
        result.Handled = true;
    }
    if (rule.GetForward()) {
        result.Handled = true;
        PrepareForward(message, rule, list);
    }
    if (rule.GetSendPredefinedMessage()) {
        result.Handled = true;
        ExecuteAndQueue(std::make_unique<SendMessageCommand>(
            rule, list, SaveVariables(), GetMailingListAddress(accountInfo_, list), messenger_));
    }
    if (rule.GetReply()) {
        if (!machineSender.empty())
            RefuseAction("Reply not sent", machineSender, list);
        else
            Reply(message, rule, sender, list);
        result.Handled = true;
    }
    if (rule.GetRemoveFromServer()) {
        WriteLog(LogLevel::Debug, "Marking message \"%s\" for removal from the server.\n",
                 message.GetSubject().c_str());
        result.DeleteFromServer = true;
    }
    if (rule.GetUnsubscribeFromOtherLists()) {
        const std::string address = sender.GetEmail();
        for (const std::string& guid : SplitListGuids(rule.GetOtherListsToLeave()))
            UnsubscribeFromOtherList(address, guid, rule.GetName());
        result.Handled = true;
    }
    if (rule.GetChangeMemberMode()) {
        auto command = std::make_unique<ChangeMemberModeCommand>(
            MakeCommandAddress(sender.GetEmail()), rule.GetMemberMode(), list);
        // Making inactive stays: bounce rules do that. Making active is a confirmation.
        if (command->MakesActive() && !machineSender.empty())
            RefuseAction("Not made active", machineSender, list);
        else
            ExecuteAndQueue(std::move(command));
        result.Handled = true;
    }
    if (rule.GetBlockSender()) {
        ExecuteAndQueue(
            std::make_unique<BlockAddressCommand>(MakeCommandAddress(sender.GetEmail()), blocked_));
        result.Handled = true;
    }
    return rule.GetStopProcessing() == 0;
}

void Filter::Impl::Subscribe(const CMessage& message, const DataLayer::CRuleInMem& rule,
                             const SenderInfo& sender, const DataLayer::CMailingList& list)
{
    ExecuteRequired(std::make_unique<SubscribeCommand>(MakeCommandAddress(sender.GetEmail()),
                                                       sender.GetFullName(),
                                                       message.GetHeaderText(), SaveVariables(),
                                                       list),
                    rule.GetName());
}

void Filter::Impl::Unsubscribe(const DataLayer::CRuleInMem& rule, const SenderInfo& sender,
                               const DataLayer::CMailingList& list)
{
    auto& command = static_cast<UnsubscribeCommand&>(ExecuteRequired(
        std::make_unique<UnsubscribeCommand>(MakeCommandAddress(sender.GetEmail()), list,
                                             unsubscribed_),
        rule.GetName()));
    // A reply of the same rule greets the removed member by the name the list kept.
    std::string removedName = command.GetRemovedMemberName();
    if (!removedName.empty())
        SetLiteralVariable("Full-Name", removedName, false);
}

// Mail that asks not to be answered automatically gets no reply: the rule still counts as having
// acted, and the report says why nothing was sent.
void Filter::Impl::Reply(const CMessage& message, DataLayer::CRuleInMem& rule,
                         const SenderInfo& sender, const DataLayer::CMailingList& list)
{
    if (ForbidsAutomaticReply(message.GetRoot()->GetHeader())) {
        WriteLog(LogLevel::Info, "Not replying to \"%s\": the message was sent automatically.\n",
                 sender.GetEmail().c_str());
        ExecuteAndQueue(std::make_unique<EmitMessageCommand>(
            "Reply not sent: the message was sent automatically."));
        return;
    }
    SetAutomaticReplySender(accountInfo_.GetAccountAddress(list.GetIncomingAccountId()));
    ExecuteAndQueue(std::make_unique<ReplyCommand>(
        message, MakeCommandAddress(sender.GetFormattedAddress()),
        GetMailingListAddress(accountInfo_, list), rule, list, SaveVariables(), messenger_));
}

void Filter::Impl::RefuseAction(const std::string& action, const std::string& reason,
                                const DataLayer::CMailingList& list)
{
    WriteLog(LogLevel::Info, "%s \"%s\": %s: %s.\n", list.GetKindName(true).c_str(),
             list.GetName().c_str(), action.c_str(), reason.c_str());
    ExecuteAndQueue(std::make_unique<EmitMessageCommand>(action + ": " + reason + "."));
}

std::optional<DataLayer::CMailingList>
Filter::Impl::FindOtherList(const std::string& guid, const std::string& address, bool joining)
{
    std::lock_guard lock(lists_.GetMutex());
    const int index = lists_.FindByGuid(guid);
    if (index < 0) {
        WriteLog(LogLevel::Warning,
                 joining ? "Cannot subscribe \"%s\"; the mailing list does not exist anymore.\n"
                         : "Cannot unsubscribe \"%s\": the mailing list does not exist anymore.\n",
                 address.c_str());
        return std::nullopt;
    }
    DataLayer::CMailingList list = lists_.GetAt(index);
    if (list.IsDeleted()) {
        WriteLog(LogLevel::Warning,
                 joining ? "Cannot subscribe \"%s\" to \"%s\"; the mailing list does not exist "
                           "anymore.\n"
                         : "Cannot unsubscribe \"%s\" from \"%s\": the mailing list does not "
                           "exist anymore.\n",
                 address.c_str(), list.GetName().c_str());
        return std::nullopt;
    }
    return list;
}

// The member's data travels from the current list to the other one: its name, the headers it
// subscribed with and, through the variables, its custom fields.
void Filter::Impl::SubscribeToOtherList(const std::string& address, const std::string& guid,
                                        const std::string& ruleName,
                                        const DataLayer::CMailingList& currentList)
{
    std::optional<DataLayer::CMailingList> other = FindOtherList(guid, address, true);
    if (!other)
        return;
    PushedVariables scope;
    ClearVariables();
    std::unique_ptr<MemberDaemon::MemberRecord> member = SetMemberVariables(address, currentList);
    ExecuteRequired(std::make_unique<SubscribeCommand>(
                        MakeCommandAddress(address), member ? member->GetFullName() : "",
                        member ? member->GetOptInHeaders() : "", SaveVariables(), *other),
                    ruleName);
}

// A sender who is no member of the other list is passed over.
void Filter::Impl::UnsubscribeFromOtherList(const std::string& address, const std::string& guid,
                                            const std::string& ruleName)
{
    std::optional<DataLayer::CMailingList> other = FindOtherList(guid, address, false);
    if (!other || !other->GetMembers().ContainsEmail(address))
        return;
    ExecuteRequired(
        std::make_unique<UnsubscribeCommand>(MakeCommandAddress(address), *other, unsubscribed_),
        ruleName);
}

} // namespace ApplyDaemon
