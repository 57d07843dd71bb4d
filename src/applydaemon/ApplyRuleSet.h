// Writing a rule set into a list's rule file. Afterwards the file's live rules are exactly the
// set's rules in the set's order. A rule that was there already keeps everything the user gave
// it (conditions, actions, messages, lists, parse fields, enabled flag) and only moves into its
// place; a missing rule is made with the definition's values; rules of other names and
// duplicates are deleted with their companions.
#pragma once

#include "applydaemon/RuleSetDefinition.h"

#include "datalayer/CMailingList.h"

namespace ApplyDaemon {

// True when the live rules are the set's names in the set's order and nothing else; false also
// when the rules cannot be read.
bool IsRuleSetInPlace(const RuleSetDefinition& definition, const DataLayer::CMailingList& list);

// Under the list's lock. Writes nothing when the set is in place. False (the reason as the last
// error) for a deleted list or when the store fails; what was written until then stays, and the
// next run completes it.
bool ApplyRuleSet(const RuleSetDefinition& definition, DataLayer::CMailingList& list);

} // namespace ApplyDaemon
