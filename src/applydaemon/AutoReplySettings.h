// The settings of an autoresponder, kept in its built-in rules: the reply rule itself (its
// conditions, actions and message) and the reply throttle, the least time between two replies
// to one sender, or one reply per sender at all. The list's property pages read and change them
// here. Like the lead settings, every operation holds the list's lock, raises nothing and
// reports a missing rule or a store error as false with the reason as the last error.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CRuleInMem.h"

#include <chrono>
#include <cstdint>
#include <limits>

namespace ApplyDaemon {

// As a reply throttle: reply to each sender only once.
inline constexpr std::chrono::seconds ReplyOnlyOnce{std::numeric_limits<std::int64_t>::max()};

// Ensures the set, then loads "Auto-Reply Rule" whole.
bool LoadAutoReplyRule(DataLayer::CMailingList& list, DataLayer::CRuleInMem& rule);
// Stores the rule whole into "Auto-Reply Rule", then its parse fields into "Ignore Subscribers".
// Does not ensure the set.
bool SaveAutoReplyRule(DataLayer::CRuleInMem& rule, DataLayer::CMailingList& list);

// ReplyOnlyOnce while "Ignore Subscribers" is on, else the least time "Reply Throttle" asks for;
// 0 (no throttle) when a rule is missing or the store fails.
std::chrono::seconds GetReplyThrottle(DataLayer::CMailingList& list);
// ReplyOnlyOnce switches "Ignore Subscribers" on and the time off; any other span switches
// "Ignore Subscribers" off and sets the time. A throttle other than 0 also makes each sender a
// member when replied to, which gives the member record the throttle tests. Spans that are
// negative or longer than the rule file can hold (2147483647 seconds) are refused and nothing is
// written.
bool SetReplyThrottle(std::chrono::seconds throttle, DataLayer::CMailingList& list);

bool SetIgnoreSubscribersEnabled(bool enabled, DataLayer::CMailingList& list);

} // namespace ApplyDaemon
