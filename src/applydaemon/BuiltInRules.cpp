#include "applydaemon/BuiltInRules.h"

#include "applydaemon/AddLeadMigration.h"
#include "applydaemon/ApplyRuleSet.h"
#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/DefaultConfirmation.h"
#include "applydaemon/ListLock.h"
#include "applydaemon/NamedRules.h"
#include "datalayer/BuiltInRuleSets.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"

#include <memory>
#include <string>

namespace ApplyDaemon {

namespace {

using DataLayer::CMailingList;

class BuiltInRuleSets : public DataLayer::IBuiltInRuleSets {
public:
    void EnsureBuiltInRules(CMailingList& list) override
    {
        if (ApplyDaemon::EnsureBuiltInRules(list))
            return;
        std::string reason = GetLastErrorMessage();
        std::string name;
        CallEx("EnsureBuiltInRules", [&] { name = list.GetName(); });
        WriteLog(LogLevel::Error, "Could not put the built-in rules of the list \"%s\" in place: %s",
                 name.c_str(), reason.c_str());
    }
};

// The rules of an older version: "Add Lead Rule" does the subscription in one step, so it does
// not go on with "Finalize Adding Lead", which does not exist. A current rule file that a kill
// cut short while it was written first does not qualify, nor does one without "Add Lead Rule":
// converting the fresh rule made for it would only spoil its values.
bool HasOneStepAddLead(const CMailingList& list)
{
    DataLayer::CRules rules = list.GetRules();
    if (rules.GetCount() == 0 || FindRuleByName(rules, kFinalizeAddingLeadRule) >= 0)
        return false;
    int addLead = FindRuleByName(rules, kAddLeadRule);
    return addLead >= 0 && rules.GetAt(addLead).GetNextRuleName() != kFinalizeAddingLeadRule;
}

} // namespace

bool EnsureLeadRuleSet(CMailingList& list)
{
    return WithListLock("EnsureLeadRuleSet", list, [&] {
        list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
        bool convert = HasOneStepAddLead(list);
        return ApplyRuleSet(MakeLeadRuleSet(), list) && (!convert || MigrateAddLeadRule(list));
    });
}

bool EnsureAutoReplyRuleSet(CMailingList& list)
{
    return WithListLock("EnsureAutoReplyRuleSet", list, [&] {
        list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindAutoresponder);
        return ApplyRuleSet(MakeAutoReplyRuleSet(), list);
    });
}

bool EnsureBuiltInRules(CMailingList& list)
{
    return WithListLock("EnsureBuiltInRules", list, [&] {
        return list.IsAutoresponder() ? EnsureAutoReplyRuleSet(list) : EnsureLeadRuleSet(list);
    });
}

bool InstallBuiltInRuleSets()
{
    DataLayer::SetBuiltInRuleSets(std::make_shared<BuiltInRuleSets>());
    return InstallDefaultConfirmation();
}

} // namespace ApplyDaemon
