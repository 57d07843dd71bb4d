// Whether one rule of a list applies to one received message. A rule has up to nine conditions,
// each switched on by a flag of its own; the enabled ones are tested in a fixed order (subject
// words, body words, From addresses, To addresses, reply to a tracked message, tracked message,
// blocked sender, bounce, time since the last reply) and combined with "all" or "any". A rule
// without an enabled condition matches every message.
//
// The rule filter asks it for every rule of a list; the list pages use it to preview a sample
// message. Words and address entries may hold merge-field placeholders, expanded with the calling
// thread's variables, so the sender and parse-field values the filter set are seen. A word or
// address pattern that does not compile raises CZqkException "Invalid regular expression ...";
// store errors pass through. Used on one thread.
#pragma once

#include "applydaemon/SenderInfo.h"

#include "datalayer/CAddressesInMem.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "mime/Message.h"

#include <string>
#include <vector>

namespace ApplyDaemon {

class RuleMatcher {
public:
    // The list's members are opened here; the store must outlive the matcher.
    RuleMatcher(const DataLayer::CMailingList& list, DataLayer::BlockedAddressMapper& blocked);

    bool IsRuleMatched(const CMessage& message, DataLayer::CRuleInMem& rule,
                       const SenderInfo& sender);

    // Words: whole words, case ignored, placeholders expanded; `only`: the text holds nothing but
    // the words and separators; `all`: every word is needed, else one suffices. Regular
    // expressions (`regex`): case counts, no placeholders; `only`: an expression must match the
    // whole text. An empty list matches.
    static bool MatchWords(const std::string& text, const std::vector<std::string>& words,
                           bool only, bool all, bool regex);
    // The addresses of the address-list text against the entries (equal ignoring case, or the
    // whole address matching an expression with `regex`), then, with any of the three member
    // flags, against the members: a member matches when it is active and `active` is set or
    // inactive and `inactive` is set. No entries and no member flag: matches.
    static bool MatchAddresses(const std::string& addressText,
                               MemberDaemon::MemberRecordCollection& members,
                               const DataLayer::CAddressesInMem& entries, bool active,
                               bool inactive, bool membership, bool regex);

private:
    bool IsSenderBlocked(const CMessage& message, const SenderInfo& sender);
    bool IsWantedBounce(const CMessage& message, int bounceClasses);
    bool IsLongEnoughSinceLastReply(const SenderInfo& sender, std::int64_t span);

    DataLayer::CMailingList list_;
    MemberDaemon::MemberRecordCollection members_;
    DataLayer::BlockedAddressMapper& blocked_;
};

} // namespace ApplyDaemon
