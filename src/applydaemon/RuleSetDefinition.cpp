/*
 * Builds rule sets as plain data: each entry pairs a rule name with closures that write fields
 * into a rule record later, when the steps are run. The small helpers turn a setter and a value
 * into such a closure, and the two Make functions list the entries in processing order. Position
 * matters together with ContinueWith, which names the rule to go on with and so leads past the
 * stop rules in between.
 */
#include "applydaemon/RuleSetDefinition.h"

#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/DefaultConfirmation.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"

#include <cstdint>
#include <type_traits>

namespace ApplyDaemon {

namespace {

using DataLayer::CRule;

// The value's type is taken from the setter alone, so an argument such as a const char* is
// converted when the closure is made. The closure keeps its own copy even when the setter takes a
// reference.
template <typename Value>
RuleFieldSetter Write(void (CRule::*setter)(Value), std::remove_cvref_t<Value> value)
{
    return [setter, value](CRule& rule) { (rule.*setter)(value); };
}

RuleFieldSetter Enabled(int value)
{
    return Write(&CRule::SetEnabled, value);
}

RuleFieldSetter StopProcessing(int value)
{
    return Write(&CRule::SetStopProcessing, value);
}

RuleFieldSetter ContinueWith(const char* ruleName)
{
    return Write(&CRule::SetNextRuleName, ruleName);
}

RuleFieldSetter UseFromAddresses()
{
    return Write(&CRule::SetUseFromAddresses, 1);
}

RuleFieldSetter FromActiveMembers(int value)
{
    return Write(&CRule::SetFromActiveMembers, value);
}

RuleFieldSetter FromInactiveMembers(int value)
{
    return Write(&CRule::SetFromInactiveMembers, value);
}

RuleDefinition IgnoreBlocked()
{
    return {kIgnoreBlockedRule,
            {Enabled(1), Write(&CRule::SetShouldSenderBeBlocked, 1), StopProcessing(1)}};
}

// Subscribes and goes on; stopping and changing the member mode are left to the double opt-in
// setting.
template <typename Rule> void WriteAddLeadFields(Rule& rule)
{
    // Only kFinalizeAddingLeadRule, the next rule named here, changes the mode to active; the mode
    // written here is 1, inactive.
    rule.SetSubscribe(1);
    rule.SetStopProcessing(0);
    rule.SetChangeMemberMode(0);
    rule.SetMemberMode(MemberModeFor(false));
    rule.SetNextRuleName(kFinalizeAddingLeadRule);
}

// A new rule without its confirmation request still subscribes; the user sees the empty request
// on the list's page.
void InitNewAddLeadRule(CRule& rule)
{
    // A step returns nothing, so a failure can only be logged here, and the steps of the other
    // rules still run.
    if (!InitAddLeadRule(rule))
        WriteLog(LogLevel::Error, "The default confirmation request could not be set: %s",
                 GetLastErrorMessage().c_str());
}

} // namespace

int MemberModeFor(bool active)
{
    return active ? 0 : 1;
}

bool InitAddLeadRule(CRule& rule)
{
    WriteAddLeadFields(rule);
    CMessageTemplate reply = rule.GetReplyTemplate();
    return SetDefaultConfirmationMessage(reply);
}

bool InitAddLeadRule(DataLayer::CRuleInMem& rule)
{
    WriteAddLeadFields(rule);
    return CallEx("InitAddLeadRule",
                  [&] { rule.GetReplyMessage().SetMessage(LoadDefaultConfirmation()); });
}

// kAddLeadRule and kAddConfirmedLeadRule name kFinalizeAddingLeadRule and so pass over kStopRule,
// which ends processing for whatever reaches it in sequence. In the same way
// kRemoveOnlyMembersRule leads members past kStop2Rule to kLeadRemovalRule. Moving a stop rule or
// renaming a target breaks these paths.
RuleSetDefinition MakeLeadRuleSet()
{
    return {
        IgnoreBlocked(),
        {kAddConfirmedLeadRule,
         {Enabled(0), Write(&CRule::SetShouldBeReplyToTrackedMessage, 1), UseFromAddresses(),
          FromInactiveMembers(1), FromActiveMembers(0), StopProcessing(0),
          ContinueWith(kFinalizeAddingLeadRule)}},
        {kLeadAlreadyAddedRule,
         {Enabled(0), UseFromAddresses(), FromActiveMembers(1), FromInactiveMembers(1),
          StopProcessing(0), ContinueWith(kRemoveOnlyMembersRule)}},
        {kAddLeadRule, {Enabled(0), Write(&CRule::SetReply, 0), InitNewAddLeadRule}},
        {kRemoveOnlyMembersRule,
         {Enabled(1), UseFromAddresses(), FromActiveMembers(1), FromInactiveMembers(1),
          StopProcessing(0), ContinueWith(kLeadRemovalRule)}},
        {kStop2Rule, {Enabled(1), StopProcessing(1)}},
        {kLeadRemovalRule, {Enabled(0), Write(&CRule::SetUnsubscribe, 1), StopProcessing(1)}},
        {kStopRule, {Enabled(1), StopProcessing(1)}},
        {kFinalizeAddingLeadRule,
         {Write(&CRule::SetMemberMode, MemberModeFor(true)), Enabled(1),
          Write(&CRule::SetChangeMemberMode, 1), StopProcessing(1)}},
    };
}

// A sender who matches kReplyThrottleRule jumps over kStopRule; one who does not falls into it and
// gets no reply. The throttle rule must therefore stay directly before the stop rule.
RuleSetDefinition MakeAutoReplyRuleSet()
{
    return {
        IgnoreBlocked(),
        {kReplyThrottleRule,
         {Write(&CRule::SetMinTimeSinceLastReply, std::int64_t{0}), StopProcessing(0),
          ContinueWith(kIgnoreSubscribersRule)}},
        {kStopRule, {Enabled(1), StopProcessing(1)}},
        {kIgnoreSubscribersRule,
         {Enabled(0), UseFromAddresses(), FromInactiveMembers(1), FromActiveMembers(1),
          StopProcessing(1)}},
        {kAutoReplyRule, {StopProcessing(1)}},
    };
}

} // namespace ApplyDaemon
