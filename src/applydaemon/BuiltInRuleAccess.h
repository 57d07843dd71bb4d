// Reading and writing the built-in rules of a list by name: the building blocks of the list
// settings kept in those rules. Each runs under the list's lock and raises nothing; a missing
// rule or a store error gives false with the reason as the last error.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"

#include <functional>
#include <string>

namespace ApplyDaemon {

// Loads the rule of that name whole.
bool LoadNamedRule(const DataLayer::CMailingList& list, const std::string& name,
                   DataLayer::CRuleInMem& rule);
// Stores the rule into the rule of that name: its name and enabled flag always, its condition
// part and its action part as asked.
bool SaveNamedRule(DataLayer::CRuleInMem& rule, const std::string& name, bool conditions,
                   bool actions, DataLayer::CMailingList& list);

// The ones below first put the set of the list's kind in place (EnsureBuiltInRules).

// The enabled flag of the rule of that name; false when it is missing.
bool IsBuiltInRuleEnabled(DataLayer::CMailingList& list, const std::string& name);
// Writes the enabled flag of the rule of that name.
bool SetBuiltInRuleEnabled(bool enabled, DataLayer::CMailingList& list, const std::string& name);

// Stores the rule whole into the rule of that name, and the rule named `companion` whole with a
// copy of the rule's parse fields, the companion first when `companionFirst`; false when the
// companion is missing or either store fails (a store done stays). Companion rules test the
// same sender as the rule they accompany, and parse fields may say who the sender is. Does not
// ensure the set.
bool SaveWithCompanion(DataLayer::CRuleInMem& rule, const std::string& name,
                       const std::string& companion, bool companionFirst,
                       DataLayer::CMailingList& list);

} // namespace ApplyDaemon
