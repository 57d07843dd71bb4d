#include "applydaemon/AddLeadMigration.h"

#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/ListLock.h"
#include "applydaemon/NamedRules.h"
#include "applydaemon/RuleSetDefinition.h"
#include "datalayer/CRuleInMem.h"
#include "utility/runtime/ZqkException.h"

#include <string>

namespace ApplyDaemon {

namespace {

using DataLayer::CRule;
using DataLayer::CRuleInMem;

CRule FindRule(const DataLayer::CRules& rules, const char* name)
{
    int index = FindRuleByName(rules, name);
    if (index < 0)
        ThrowZqkException(std::string("The rule \"") + name + "\" is missing.");
    return rules.GetAt(index);
}

} // namespace

// "Finalize Adding Lead" is written whole, under its own name, before "Add Lead Rule" loses
// anything: a kill -9 before that point leaves the old rule working as it did, and a later
// reopen converts again; a kill after it leaves the old rule working with a finished copy of its
// actions, which no rule reaches. Only the moment between writing the new actions of "Add Lead
// Rule" column by column and saving its reply can leave that rule half converted.
bool MigrateAddLeadRule(DataLayer::CMailingList& list)
{
    return WithListLock("MigrateAddLeadRule", list, [&] {
        DataLayer::CRules rules = list.GetRules();
        CRule addLead = FindRule(rules, kAddLeadRule);
        CRule finalize = FindRule(rules, kFinalizeAddingLeadRule);

        CRuleInMem old;
        old.LoadFrom(addLead);
        old.SetName(kFinalizeAddingLeadRule);
        old.SetSubscribe(0);
        old.SetChangeMemberMode(1);
        old.SetMemberMode(MemberModeFor(true));
        old.SaveTo(false, true, finalize);

        CRuleInMem converted; // the actions of a new rule, then those of a new "Add Lead Rule"
        converted.SetName(kAddLeadRule);
        converted.SetEnabled(old.GetEnabled());
        bool initialised = InitAddLeadRule(converted);
        converted.SaveTo(false, true, addLead);
        return initialised;
    });
}

} // namespace ApplyDaemon
