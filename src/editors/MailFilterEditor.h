// The state behind the "Mail Filter" dialog of a list rule: whether the rule takes every
// incoming message or only those that meet its conditions, which conditions are in force and
// whether all or any must hold; and the live test of a sample message against the rule, with the
// rules engine's own match.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "memberdaemon/BlockedAddressMapper.h"

#include <string>

struct MailFilterValues {
    bool allMessages = true;
    bool from = false; // only in the variant with the sender condition
    bool subject = false;
    bool body = false;
    bool to = false;
    bool matchAll = true;
};

// The values the rule opens with; the From flag counts only `withSender`.
MailFilterValues ReadMailFilter(DataLayer::CRuleInMem& rule, bool withSender);
// Writes the values into the rule. "All incoming messages" clears the condition flags but keeps
// the words and addresses for a later switch back; without the sender variant the From flag is
// left as stored.
void ApplyMailFilter(const MailFilterValues& values, bool withSender, DataLayer::CRuleInMem& rule);

struct SampleVerdict {
    enum Kind { noSample, match, noMatch, failed };
    Kind kind = noSample;
    std::string text; // the sentence the dialog shows
};

// Parses the sample as a message, runs the rule's parse fields over it and asks the rules
// engine whether the rule takes it, inside a private set of merge variables. An expression that
// fails while matching gives `failed` with its reason.
SampleVerdict TestSampleAgainstRule(const DataLayer::CMailingList& list,
                                    DataLayer::BlockedAddressMapper& blocked,
                                    DataLayer::CRuleInMem& rule, const std::string& sample);
