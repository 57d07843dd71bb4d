// Keeping the built-in rules of every list in place: a mailing list has the lead set, an
// autoresponder the auto-reply set (RuleSetDefinition.h). The list store asks for them through
// its built-in rule hook when a list is created and whenever it reopens a list's companion
// files; the configuration upgrade and the list settings ask directly.
#pragma once

#include "datalayer/CMailingList.h"

namespace ApplyDaemon {

// Marks the list a mailing list, applies the lead set, and converts an older one-step
// "Add Lead Rule" when the rule file had rules but no "Finalize Adding Lead". False (the reason
// as the last error) when that fails.
bool EnsureLeadRuleSet(DataLayer::CMailingList& list);
// Marks the list an autoresponder and applies the auto-reply set.
bool EnsureAutoReplyRuleSet(DataLayer::CMailingList& list);
// Under the list's lock, the set of the list's own kind; the kind never changes.
bool EnsureBuiltInRules(DataLayer::CMailingList& list);

// At start-up, before lists are created or opened: installs the built-in rules as the list
// store's hook (a failure is written to the log with the list's name and the reason) and puts
// the program's default confirmation request into the data folder unless one is there. False
// when that file could not be written; the hook is installed all the same.
bool InstallBuiltInRuleSets();

} // namespace ApplyDaemon
