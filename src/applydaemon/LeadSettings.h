// The subscription settings of a mailing list, kept in its built-in rules: whether subscription
// requests are accepted ("add leads"), whether new members must confirm by answering a tracked
// confirmation request (double opt-in), the conditions and messages of subscribing and what a
// confirmed member receives, and the unsubscription rule. The list's property pages read and
// change them here.
//
// Every operation holds the list's lock from start to end and raises nothing: false means a
// missing rule (also a list of the other kind) or a store error, with the reason as the last
// error. A multi-step store stops at the first failed step; the steps before it stay.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"

namespace ApplyDaemon {

// Ensures the set, then loads "Add Lead Rule" and "Finalize Adding Lead".
bool LoadAddLeadRules(DataLayer::CMailingList& list, DataLayer::CRuleInMem& addLead,
                      DataLayer::CRuleInMem& finalize);
// Ensures the set, then stores the conditions of `addLead` into "Add Lead Rule" (its parse fields
// also into "Lead Already Added Rule"), the actions of `finalize` into "Finalize Adding Lead",
// and the reply of `addLead`, marked to carry a tracking id, as the confirmation request. Name
// and enabled flag of both rules are stored too: hand back the rules as they were loaded.
bool SaveAddLeadRules(DataLayer::CRuleInMem& addLead, DataLayer::CRuleInMem& finalize,
                      DataLayer::CMailingList& list);

// "Add Lead Rule" is enabled.
bool IsAddLeadEnabled(DataLayer::CMailingList& list);
// Switches "Add Lead Rule", "Finalize Adding Lead" and "Lead Already Added Rule"; switching off
// also switches double opt-in off.
bool SetAddLeadEnabled(bool enabled, DataLayer::CMailingList& list);

// "Add Confirmed Lead Rule" is enabled; false for an autoresponder.
bool IsAddLeadConfirmed(DataLayer::CMailingList& list);
// Switches "Add Confirmed Lead Rule"; "Add Lead Rule" then subscribes the sender inactive and
// goes on with "Finalize Adding Lead", and with confirmation on also sends the confirmation
// request and stops there, so only a confirming answer reaches "Finalize Adding Lead".
bool SetAddLeadConfirmation(bool confirmed, DataLayer::CMailingList& list);

bool SetLeadAlreadyAddedEnabled(bool enabled, DataLayer::CMailingList& list);

// "Lead Removal Rule" whole; these two do not ensure the set.
bool LoadLeadRemovalRule(const DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule);
// Its parse fields go into "Remove Only Members Rule" first, then the rule whole.
bool SaveLeadRemovalRule(DataLayer::CRuleInMem& rule, DataLayer::CMailingList& list);

} // namespace ApplyDaemon
