/*
 * Finds a built-in rule by its name under the list's lock, then loads it, stores it or handles its
 * enabled flag. The functions call one another, and EnsureBuiltInRules, with the lock already
 * held, so they depend on a lock the same thread can take again.
 */
#include "applydaemon/BuiltInRuleAccess.h"

#include "applydaemon/BuiltInRules.h"
#include "applydaemon/ListLock.h"
#include "applydaemon/NamedRules.h"

namespace ApplyDaemon {

bool LoadNamedRule(const DataLayer::CMailingList& list, const std::string& name,
                   DataLayer::CRuleInMem& rule)
{
    // The body returns true without a test: a missing rule or a store error leaves it as an
    // exception, which WithListLock turns into false.
    return WithListLock("LoadNamedRule", list, [&] {
        rule.LoadFrom(GetRuleByName(list.GetRules(), name));
        return true;
    });
}

// Each store writes the record in place, column by column and list by list: a kill -9 part-way
// leaves the rule partly as stored now, partly as before.
bool SaveNamedRule(DataLayer::CRuleInMem& rule, const std::string& name, bool conditions,
                   bool actions, DataLayer::CMailingList& list)
{
    return WithListLock("SaveNamedRule", list, [&] {
        DataLayer::CRule record = GetRuleByName(list.GetRules(), name);
        rule.SaveTo(conditions, actions, record);
        return true;
    });
}

bool IsBuiltInRuleEnabled(DataLayer::CMailingList& list, const std::string& name)
{
    return WithListLock("IsBuiltInRuleEnabled", list, [&] {
        // False can mean a disabled rule, a missing one or a failed ensure; only the last error
        // tells them apart.
        return EnsureBuiltInRules(list) && GetRuleByName(list.GetRules(), name).IsEnabled();
    });
}

bool SetBuiltInRuleEnabled(bool enabled, DataLayer::CMailingList& list, const std::string& name)
{
    return WithListLock("SetBuiltInRuleEnabled", list, [&] {
        if (!EnsureBuiltInRules(list))
            return false;
        GetRuleByName(list.GetRules(), name).SetEnabled(enabled ? 1 : 0);
        return true;
    });
}

bool SaveWithCompanion(DataLayer::CRuleInMem& rule, const std::string& name,
                       const std::string& companion, bool companionFirst,
                       DataLayer::CMailingList& list)
{
    return WithListLock("SaveWithCompanion", list, [&] {
        // The companion is loaded whole first, so that storing it whole below puts back its own
        // actions and other conditions, with only the parse fields replaced.
        DataLayer::CRuleInMem scratch;
        if (!LoadNamedRule(list, companion, scratch))
            return false;
        scratch.GetParseFields() = rule.GetParseFields();
        // The second store is not tried when the first fails.
        if (companionFirst)
            return SaveNamedRule(scratch, companion, true, true, list) &&
                   SaveNamedRule(rule, name, true, true, list);
        return SaveNamedRule(rule, name, true, true, list) &&
               SaveNamedRule(scratch, companion, true, true, list);
    });
}

} // namespace ApplyDaemon
