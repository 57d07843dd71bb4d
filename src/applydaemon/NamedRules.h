// Rules of a list's rule file found and handled by name. Names are compared byte for byte
// ("stop" is not "Stop"); deleted records are skipped. Each raises the store's errors.
#pragma once

#include "datalayer/CRule.h"

#include <string>

namespace ApplyDaemon {

// The index of the first live rule at or after `start` with exactly this name; -1 when none.
int FindRuleByName(const DataLayer::CRules& rules, const std::string& name, int start = 0);

// The first live rule with exactly this name; CZqkException "The rule \"<name>\" is missing." when
// there is none.
DataLayer::CRule GetRuleByName(const DataLayer::CRules& rules, const std::string& name);

// The number of records that are not deleted.
int CountLiveRules(const DataLayer::CRules& rules);

// Makes the rule at `to` a whole copy of the rule at `from`: columns, lists, parse fields and
// messages.
void CopyRule(DataLayer::CRules& rules, int from, int to);

// Deletes every live rule of that name, with its companions, except the one at `kept`.
void DeleteOtherRulesNamed(DataLayer::CRules& rules, const std::string& name, int kept);

} // namespace ApplyDaemon
