/*
 * Holds the process-wide rule sets behind a mutex and applies them to lists, including each one
 * created here.
 */
#include "datalayer/BuiltInRuleSets.h"

#include "datalayer/CMailingList.h"

#include <mutex>
#include <utility>

namespace DataLayer {

namespace {

std::mutex ruleSetsMutex; // guards installedRuleSets
std::shared_ptr<IBuiltInRuleSets> installedRuleSets;

std::shared_ptr<IBuiltInRuleSets> InstalledRuleSets()
{
    // Hands out a shared copy, so the rule sets run outside this mutex and survive being replaced
    // meanwhile.
    std::lock_guard lock(ruleSetsMutex);
    return installedRuleSets;
}

} // namespace

void SetBuiltInRuleSets(std::shared_ptr<IBuiltInRuleSets> ruleSets)
{
    std::lock_guard lock(ruleSetsMutex);
    installedRuleSets = std::move(ruleSets);
}

void EnsureBuiltInRules(CMailingList& list)
{
    if (auto ruleSets = InstalledRuleSets())
        ruleSets->EnsureBuiltInRules(list);
}

int CreateMailingList(CMailingLists& lists, int kind)
{
    std::lock_guard lock(lists.GetMutex());
    int index = lists.Append(true);
    CMailingList list = lists.GetAt(index);
    // The kind goes in before the rules, which are chosen by it.
    list.SetIntField(ListColumn::kind, kind);
    EnsureBuiltInRules(list);
    return index;
}

} // namespace DataLayer
