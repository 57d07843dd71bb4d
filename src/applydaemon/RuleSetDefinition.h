// The two fixed rule sets: the rules of a mailing list and of an autoresponder, each rule with
// the field values it starts with. A definition is built afresh on every use and holds no state;
// ApplyRuleSet writes it into a list's rule file.
#pragma once

#include "datalayer/CRule.h"
#include "datalayer/CRuleInMem.h"

#include <functional>
#include <string>
#include <vector>

namespace ApplyDaemon {

// Writes one or more fields of a rule record.
using RuleFieldSetter = std::function<void(DataLayer::CRule&)>;

struct RuleDefinition {
    std::string name;
    std::vector<RuleFieldSetter> steps; // run in order on a record with the new-rule values
};

// The rules in processing order.
using RuleSetDefinition = std::vector<RuleDefinition>;

// Nine rules: a blocked sender stops; subscription requests (optionally confirmed by answering a
// tracked confirmation request) make the sender a member through "Finalize Adding Lead"; members
// may ask to be removed; everything else stops.
RuleSetDefinition MakeLeadRuleSet();
// Five rules: a blocked sender stops, a sender replied to too recently stops, members stop when
// the list replies only once, everyone else gets the reply.
RuleSetDefinition MakeAutoReplyRuleSet();

// The member mode that makes a member active (0) or inactive (1).
int MemberModeFor(bool active);

// The subscription part of "Add Lead Rule": subscribe the sender as an inactive member and go on
// with "Finalize Adding Lead", the default confirmation request as the reply. Neither switches
// the reply on or stops. On a record the message is saved into its reply template; false when
// the message could not be read or saved (the fields are written all the same).
bool InitAddLeadRule(DataLayer::CRule& rule);
bool InitAddLeadRule(DataLayer::CRuleInMem& rule);

} // namespace ApplyDaemon
