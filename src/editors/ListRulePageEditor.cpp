/*
 * Edits the rules behind one of three pages of a list: subscribe, unsubscribe or reply. Load
 * fetches the rules for the page's kind and turns their flags into check boxes; Commit copies the
 * boxes back into the same rule objects and saves them. Load therefore has to come first, since
 * the messages and other rule contents travel in those objects. FirstRefusal checks the messages,
 * but Commit does not call it. A load or save that fails ends in an exception.
 */
#include "editors/ListRulePageEditor.h"

#include "applydaemon/AutoReplySettings.h"
#include "applydaemon/BuiltInRules.h"
#include "applydaemon/LeadSettings.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"
#include "utility/text/TrimText.h"

#include <source_location>

namespace {

// The user sees the internal error; the log keeps the store's own reason.
[[noreturn]] void ThrowRulePageError(const char* what,
                                     std::source_location where = std::source_location::current())
{
    // The default argument for where is evaluated at the call, so the error text is built from the
    // failing caller's position and not from this helper's.
    WriteLog(LogLevel::Error, "%s: %s", what, GetLastErrorMessage().c_str());
    ThrowZqkException(InternalErrorText(where));
}

} // namespace

ListRulePageEditor::ListRulePageEditor(RulePageKind kind, DataLayer::CMailingList list, bool isNew)
    : kind_(kind), list_(std::move(list)), modified_(isNew)
{
}

// Does not reset the modified flag, so a new list's page is still saved by Commit when nothing was
// changed.
void ListRulePageEditor::Load()
{
    switch (kind_) {
    case RulePageKind::subscribe:
        // Two rules are filled: rule_ holds the confirmation message for double opt-in, finalize_
        // the actions shown as boxes. Whether subscribing is on and has to be confirmed is asked
        // of the list instead.
        if (!ApplyDaemon::LoadAddLeadRules(list_, rule_, finalize_))
            ThrowRulePageError("Loading the subscribe rules failed");
        boxes_.reply = finalize_.GetReply() != 0;
        boxes_.byEmail = ApplyDaemon::IsAddLeadEnabled(list_);
        boxes_.forward = finalize_.GetForward() != 0;
        boxes_.sendNew = finalize_.GetSendPredefinedMessage() != 0;
        boxes_.doubleOptIn = ApplyDaemon::IsAddLeadConfirmed(list_);
        boxes_.otherLists = finalize_.GetUnsubscribeFromOtherLists() != 0;
        otherLists_ = finalize_.GetOtherListsToLeave();
        break;
    case RulePageKind::unsubscribe:
        // Loading alone does not put a missing rule set in place.
        ApplyDaemon::EnsureBuiltInRules(list_);
        if (!ApplyDaemon::LoadLeadRemovalRule(list_, rule_))
            ThrowRulePageError("Loading the unsubscribe rule failed");
        boxes_.reply = rule_.GetReply() != 0;
        // On this page the e-mail box is the rule's own enabled flag, unlike on the subscribe
        // page.
        boxes_.byEmail = rule_.GetEnabled() != 0;
        boxes_.forward = rule_.GetForward() != 0;
        boxes_.sendNew = rule_.GetSendPredefinedMessage() != 0;
        boxes_.blockSender = rule_.GetBlockSender() != 0;
        // The same box and text mean lists to join here, but lists to leave on the subscribe page.
        boxes_.otherLists = rule_.GetSubscribeToOtherLists() != 0;
        otherLists_ = rule_.GetOtherListsToJoin();
        break;
    case RulePageKind::reply:
        if (!ApplyDaemon::LoadAutoReplyRule(list_, rule_))
            ThrowRulePageError("Loading the reply rule failed");
        throttle_ = ApplyDaemon::GetReplyThrottle(list_);
        // The limit doubles as the switch: zero seconds means no limit. The reply box is not
        // loaded, as this page always replies.
        boxes_.throttled = throttle_.count() != 0;
        boxes_.forward = rule_.GetForward() != 0;
        boxes_.sendNew = rule_.GetSendPredefinedMessage() != 0;
        break;
    }
}

void ListRulePageEditor::SetOtherLists(const std::string& guids)
{
    otherLists_ = guids;
    // The box follows the text, so an empty selection also switches the action off.
    boxes_.otherLists = !guids.empty();
    modified_ = true;
}

void ListRulePageEditor::SetThrottle(std::chrono::seconds throttle)
{
    throttle_ = throttle;
    // Ticked along with the value, because CommitReply stores zero whenever the box is off.
    boxes_.throttled = true;
    modified_ = true;
}

bool ListRulePageEditor::RequiresIncomingAccount() const
{
    return kind_ == RulePageKind::reply || boxes_.byEmail;
}

// Only the sender and subject count; a message with an empty body is complete.
bool ListRulePageEditor::IsMessageComplete(const CMessage& message)
{
    return !IsAllWhiteSpace(message.GetFrom()) && !IsAllWhiteSpace(message.GetSubject());
}

// Reports one problem at a time. If a subscribe page has both the reply and double opt-in ticked
// and neither message has a subject, the answer is reply first, and confirmation once the reply is
// complete.
ListRulePageEditor::Refusal ListRulePageEditor::FirstRefusal()
{
    DataLayer::CRuleInMem& actions = ActionRule();
    const bool replies = kind_ == RulePageKind::reply || boxes_.reply;
    if (replies && !IsMessageComplete(actions.GetReplyMessage().GetMessage()))
        return Refusal::reply;
    if (boxes_.sendNew && !IsMessageComplete(actions.GetPredefinedMessage().GetMessage()))
        return Refusal::newMessage;
    // Checked even while subscribing by e-mail is off: the box still shows it switched on.
    if (kind_ == RulePageKind::subscribe && boxes_.doubleOptIn &&
        !IsMessageComplete(rule_.GetReplyMessage().GetMessage()))
        return Refusal::confirmation;
    return Refusal::none;
}

void ListRulePageEditor::Commit()
{
    if (!modified_)
        return;
    switch (kind_) {
    case RulePageKind::subscribe:
        CommitSubscribe();
        break;
    case RulePageKind::unsubscribe:
        CommitUnsubscribe();
        break;
    case RulePageKind::reply:
        CommitReply();
        break;
    }
    // A failed save throws past this line, so the page stays modified and the next Commit repeats
    // all its steps.
    modified_ = false;
}

void ListRulePageEditor::CommitSubscribe()
{
    finalize_.SetForward(boxes_.forward);
    finalize_.SetSendPredefinedMessage(boxes_.sendNew);
    finalize_.SetReply(boxes_.reply);
    finalize_.SetUnsubscribeFromOtherLists(boxes_.otherLists);
    finalize_.SetOtherListsToLeave(otherLists_);
    // The three saves are separate: if a later one fails, nothing here takes back the earlier
    // ones.
    if (!ApplyDaemon::SaveAddLeadRules(rule_, finalize_, list_))
        ThrowRulePageError("Saving the subscribe rules failed");
    // Has to come before the subscription switch, which must have the last word: with byEmail off
    // and doubleOptIn on, the opposite order would turn the confirmation on again.
    if (!ApplyDaemon::SetAddLeadConfirmation(boxes_.doubleOptIn, list_))
        ThrowRulePageError("Saving the double opt-in setting failed");
    // Switching subscription off also switches double opt-in off.
    if (!ApplyDaemon::SetAddLeadEnabled(boxes_.byEmail, list_))
        ThrowRulePageError("Saving the subscription setting failed");
}

void ListRulePageEditor::CommitUnsubscribe()
{
    rule_.SetForward(boxes_.forward);
    rule_.SetReply(boxes_.reply);
    rule_.SetSendPredefinedMessage(boxes_.sendNew);
    rule_.SetEnabled(boxes_.byEmail);
    rule_.SetBlockSender(boxes_.blockSender);
    rule_.SetSubscribeToOtherLists(boxes_.otherLists);
    rule_.SetOtherListsToJoin(otherLists_);
    if (!ApplyDaemon::SaveLeadRemovalRule(rule_, list_))
        ThrowRulePageError("Saving the unsubscribe rule failed");
}

void ListRulePageEditor::CommitReply()
{
    // Enabled and reply are forced on, since this page has no boxes for them.
    rule_.SetEnabled(1);
    rule_.SetReply(1);
    rule_.SetForward(boxes_.forward);
    rule_.SetSendPredefinedMessage(boxes_.sendNew);
    if (!boxes_.throttled)
        throttle_ = std::chrono::seconds{0};
    if (!ApplyDaemon::SaveAutoReplyRule(rule_, list_))
        ThrowRulePageError("Saving the reply rule failed");
    if (!ApplyDaemon::SetReplyThrottle(throttle_, list_))
        ThrowRulePageError("Saving the reply limit failed");
}

// Keeps the order and any duplicates; text that is empty or made only of separators gives an empty
// result.
std::vector<std::string> SplitListGuids(const std::string& text)
{
    std::vector<std::string> guids;
    std::string current;
    // The added blank closes the last entry. For "A1, B2" the comma stores A1, the blank after it
    // finds nothing collected, and the added blank stores B2.
    for (const char c : text + ' ') {
        if (c == ' ' || c == '\t' || c == '\n' || c == ',' || c == ';') {
            if (!current.empty())
                guids.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return guids;
}
