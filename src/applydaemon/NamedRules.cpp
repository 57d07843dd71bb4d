#include "applydaemon/NamedRules.h"

#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <mutex>

namespace ApplyDaemon {

int FindRuleByName(const DataLayer::CRules& rules, const std::string& name, int start)
{
    std::lock_guard lock(rules.GetMutex());
    int count = rules.GetCount();
    for (int index = std::max(start, 0); index < count; ++index) {
        DataLayer::CRule rule = rules.GetAt(index);
        if (!rule.IsDeleted() && rule.GetName() == name)
            return index;
    }
    return -1;
}

DataLayer::CRule GetRuleByName(const DataLayer::CRules& rules, const std::string& name)
{
    int index = FindRuleByName(rules, name);
    if (index < 0)
        ThrowZqkException("The rule \"" + name + "\" is missing.");
    return rules.GetAt(index);
}

int CountLiveRules(const DataLayer::CRules& rules)
{
    std::lock_guard lock(rules.GetMutex());
    int count = rules.GetCount();
    int live = 0;
    for (int index = 0; index < count; ++index)
        live += rules.GetAt(index).IsDeleted() ? 0 : 1;
    return live;
}

void CopyRule(DataLayer::CRules& rules, int from, int to)
{
    DataLayer::CRule target = rules.GetAt(to);
    target.CopyFrom(rules.GetAt(from));
}

void DeleteOtherRulesNamed(DataLayer::CRules& rules, const std::string& name, int kept)
{
    std::lock_guard lock(rules.GetMutex());
    for (int index = FindRuleByName(rules, name); index >= 0;
         index = FindRuleByName(rules, name, index + 1)) {
        if (index == kept)
            continue;
        // Deleting removes the side files before the record is marked: the rule loses its name
        // first, so a kill -9 part-way leaves a nameless stranger, never a live rule of the name
        // whose word lists and messages are gone and that a later repair would take for the
        // user's.
        DataLayer::CRule rule = rules.GetAt(index);
        rule.SetName("");
        rule.DeleteWithCompanions();
    }
}

} // namespace ApplyDaemon
