#include "applydaemon/LeadSettings.h"

#include "applydaemon/BuiltInRuleAccess.h"
#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/BuiltInRules.h"
#include "applydaemon/ListLock.h"
#include "applydaemon/NamedRules.h"
#include "applydaemon/RuleSetDefinition.h"

// Every setting is written into the rule records in place, field by field and rule by rule, in
// the order given here: a kill -9 part-way leaves a setting half changed (say, confirmation on
// while "Add Lead Rule" does not stop yet), which the page shows as it is stored and the next
// apply completes. No rule is lost or renamed by these writes.

namespace ApplyDaemon {

using DataLayer::CMailingList;
using DataLayer::CRule;
using DataLayer::CRuleInMem;

bool LoadAddLeadRules(CMailingList& list, CRuleInMem& addLead, CRuleInMem& finalize)
{
    return WithListLock("LoadAddLeadRules", list, [&] {
        return EnsureBuiltInRules(list) && LoadNamedRule(list, kAddLeadRule, addLead) &&
               LoadNamedRule(list, kFinalizeAddingLeadRule, finalize);
    });
}

bool SaveAddLeadRules(CRuleInMem& addLead, CRuleInMem& finalize, CMailingList& list)
{
    return WithListLock("SaveAddLeadRules", list, [&] {
        CRuleInMem alreadyAdded;
        if (!EnsureBuiltInRules(list) || !LoadNamedRule(list, kLeadAlreadyAddedRule, alreadyAdded))
            return false;
        alreadyAdded.GetParseFields() = addLead.GetParseFields();
        // An answer to the request quotes its tracking id; "Add Confirmed Lead Rule" looks for it.
        addLead.GetReplyMessage().SetShouldAddTrackingId(true);
        if (!SaveNamedRule(addLead, kAddLeadRule, true, false, list) ||
            !SaveNamedRule(finalize, kFinalizeAddingLeadRule, false, true, list) ||
            !SaveNamedRule(alreadyAdded, kLeadAlreadyAddedRule, true, true, list))
            return false;
        CMessageTemplate request = GetRuleByName(list.GetRules(), kAddLeadRule).GetReplyTemplate();
        addLead.GetReplyMessage().SaveTo(request);
        return true;
    });
}

bool IsAddLeadEnabled(CMailingList& list)
{
    return IsBuiltInRuleEnabled(list, kAddLeadRule);
}

bool SetAddLeadEnabled(bool enabled, CMailingList& list)
{
    return WithListLock("SetAddLeadEnabled", list, [&] {
        if (!EnsureBuiltInRules(list))
            return false;
        GetRuleByName(list.GetRules(), kAddLeadRule).SetEnabled(enabled ? 1 : 0);
        if (!enabled && !SetAddLeadConfirmation(false, list))
            return false;
        DataLayer::CRules rules = list.GetRules();
        int finalize = FindRuleByName(rules, kFinalizeAddingLeadRule);
        if (finalize >= 0)
            rules.GetAt(finalize).SetEnabled(enabled ? 1 : 0);
        return SetLeadAlreadyAddedEnabled(enabled, list);
    });
}

bool IsAddLeadConfirmed(CMailingList& list)
{
    return IsBuiltInRuleEnabled(list, kAddConfirmedLeadRule);
}

bool SetAddLeadConfirmation(bool confirmed, CMailingList& list)
{
    return WithListLock("SetAddLeadConfirmation", list, [&] {
        if (!EnsureBuiltInRules(list))
            return false;
        DataLayer::CRules rules = list.GetRules();
        CRule addConfirmed = GetRuleByName(rules, kAddConfirmedLeadRule);
        CRule addLead = GetRuleByName(rules, kAddLeadRule);
        int flag = confirmed ? 1 : 0;
        addConfirmed.SetEnabled(flag);
        addLead.SetChangeMemberMode(1);
        addLead.SetMemberMode(MemberModeFor(false));
        addLead.SetNextRuleName(kFinalizeAddingLeadRule);
        addLead.SetReply(flag);
        addLead.SetStopProcessing(flag);
        return true;
    });
}

bool SetLeadAlreadyAddedEnabled(bool enabled, CMailingList& list)
{
    return SetBuiltInRuleEnabled(enabled, list, kLeadAlreadyAddedRule);
}

bool LoadLeadRemovalRule(const CMailingList& list, CRuleInMem& rule)
{
    return LoadNamedRule(list, kLeadRemovalRule, rule);
}

bool SaveLeadRemovalRule(CRuleInMem& rule, CMailingList& list)
{
    return SaveWithCompanion(rule, kLeadRemovalRule, kRemoveOnlyMembersRule, true, list);
}

} // namespace ApplyDaemon
