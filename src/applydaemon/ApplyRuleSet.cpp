#include "applydaemon/ApplyRuleSet.h"

#include "applydaemon/ListLock.h"
#include "applydaemon/NamedRules.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ApplyDaemon {

namespace {

using DataLayer::CRule;
using DataLayer::CRules;

bool InPlace(const RuleSetDefinition& definition, const CRules& rules)
{
    int previous = -1;
    for (const RuleDefinition& rule : definition) {
        int index = FindRuleByName(rules, rule.name);
        if (index <= previous)
            return false; // missing (-1) or out of order
        previous = index;
    }
    return static_cast<int>(definition.size()) == CountLiveRules(rules);
}

bool IsDefined(const RuleSetDefinition& definition, const std::string& name)
{
    return std::any_of(definition.begin(), definition.end(),
                       [&name](const RuleDefinition& rule) { return rule.name == name; });
}

// The name comes last, so a record that a kill cut short has none and goes as a stranger.
int AppendRule(CRules& rules, const RuleDefinition& definition)
{
    int index = rules.Append(true);
    CRule record = rules.GetAt(index);
    for (const RuleFieldSetter& step : definition.steps)
        step(record);
    record.SetName(definition.name);
    return index;
}

// The first live rule of the name gives its content to the record just made for it, then every
// other rule of the name goes. Copying into the record just made (rather than into the next
// older duplicate) keeps the set's order when a name occurs more than once.
void CarryOver(CRules& rules, const std::string& name, int fresh)
{
    int first = FindRuleByName(rules, name);
    if (first < 0 || first == fresh)
        return;
    CopyRule(rules, first, fresh);
    DeleteOtherRulesNamed(rules, name, fresh);
}

void DeleteStrangers(CRules& rules, const RuleSetDefinition& definition)
{
    int count = rules.GetCount();
    for (int index = 0; index < count; ++index) {
        CRule rule = rules.GetAt(index);
        if (!rule.IsDeleted() && !IsDefined(definition, rule.GetName()))
            rule.DeleteWithCompanions();
    }
}

// New records are appended first and old ones deleted only after their content was copied, so
// a kill -9 at any step loses no rule the user had: it leaves the old rules followed by some new
// ones, or two rules of a name, or strangers not yet deleted. The next run finds the set out of
// place and repairs it the same way, and the first rule of each name is always the user's.
void Rewrite(const RuleSetDefinition& definition, CRules& rules)
{
    int oldCount = rules.GetCount();
    std::vector<int> fresh;
    for (const RuleDefinition& rule : definition)
        fresh.push_back(AppendRule(rules, rule));
    if (oldCount == 0)
        return;
    for (std::size_t i = 0; i < definition.size(); ++i)
        CarryOver(rules, definition[i].name, fresh[i]);
    DeleteStrangers(rules, definition);
}

} // namespace

bool IsRuleSetInPlace(const RuleSetDefinition& definition, const DataLayer::CMailingList& list)
{
    return WithListLock("IsRuleSetInPlace", list,
                        [&] { return InPlace(definition, list.GetRules()); });
}

bool ApplyRuleSet(const RuleSetDefinition& definition, DataLayer::CMailingList& list)
{
    return WithListLock("ApplyRuleSet", list, [&] {
        if (list.IsDeleted())
            ThrowZqkException("The list \"" + list.GetName() + "\" has been deleted.");
        CRules rules = list.GetRules();
        if (!InPlace(definition, rules))
            Rewrite(definition, rules);
        return true;
    });
}

} // namespace ApplyDaemon
