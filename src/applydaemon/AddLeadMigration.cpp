#include "applydaemon/AddLeadMigration.h"

#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/ListLock.h"
#include "applydaemon/NamedRules.h"
#include "applydaemon/RuleSetDefinition.h"
#include "datalayer/CRuleInMem.h"

namespace ApplyDaemon {

using DataLayer::CRule;
using DataLayer::CRuleInMem;

// "Add Lead Rule" is left as it is until "Finalize Adding Lead" holds its actions, so a kill -9
// before then leaves the old rule working as it did; the next reopen converts again, unless the
// kill came after "Finalize Adding Lead" was named, which then keeps a copy that no rule jumps
// to. Only a kill while the new actions of "Add Lead Rule" are written column by column and its
// reply saved can leave that rule half converted.
bool MigrateAddLeadRule(DataLayer::CMailingList& list)
{
    return WithListLock("MigrateAddLeadRule", list, [&] {
        DataLayer::CRules rules = list.GetRules();
        CRule addLead = GetRuleByName(rules, kAddLeadRule);
        CRule finalize = GetRuleByName(rules, kFinalizeAddingLeadRule);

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
