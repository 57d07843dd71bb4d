// The rules a new mailing list or autoresponder starts with belong to the rules engine; the list
// store reaches them through this interface, which the rules engine installs at start-up. Until
// one is installed, lists are created and upgraded without rules.
#pragma once

#include <memory>

namespace DataLayer {

class CMailingList;
class CMailingLists;

class IBuiltInRuleSets {
public:
    virtual ~IBuiltInRuleSets() = default;
    // Holding the list's record lock, writes the rule set of the list's kind when it is missing.
    virtual void EnsureBuiltInRules(CMailingList& list) = 0;
};

// Installs the rule sets for the whole process; null puts back the default, which adds no rules.
void SetBuiltInRuleSets(std::shared_ptr<IBuiltInRuleSets> ruleSets);

// Through the installed rule sets.
void EnsureBuiltInRules(CMailingList& list);

// Appends a list, gives it a new list's values and the kind (ListKind), then its built-in rules;
// returns its index.
int CreateMailingList(CMailingLists& lists, int kind);

} // namespace DataLayer
