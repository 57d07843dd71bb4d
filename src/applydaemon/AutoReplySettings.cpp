#include "applydaemon/AutoReplySettings.h"

#include "applydaemon/BuiltInRuleAccess.h"
#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/BuiltInRules.h"
#include "applydaemon/ListLock.h"
#include "applydaemon/NamedRules.h"
#include "utility/runtime/ZqkException.h"

// Settings are written into the rule records in place, rule by rule: a kill -9 part-way leaves
// the throttle half switched (say, "Ignore Subscribers" on while the reply rule does not yet
// subscribe), which the page shows as stored and the next apply completes.

namespace ApplyDaemon {

using DataLayer::CMailingList;
using DataLayer::CRuleInMem;

namespace {

// The rule file keeps the time as a 32-bit number of seconds.
constexpr std::chrono::seconds kLongestThrottle{std::numeric_limits<std::int32_t>::max()};

} // namespace

bool LoadAutoReplyRule(CMailingList& list, CRuleInMem& rule)
{
    return WithListLock("LoadAutoReplyRule", list, [&] {
        return EnsureBuiltInRules(list) && LoadNamedRule(list, kAutoReplyRule, rule);
    });
}

bool SaveAutoReplyRule(CRuleInMem& rule, CMailingList& list)
{
    return SaveWithCompanion(rule, kAutoReplyRule, kIgnoreSubscribersRule, false, list);
}

std::chrono::seconds GetReplyThrottle(CMailingList& list)
{
    std::chrono::seconds throttle{0};
    WithListLock("GetReplyThrottle", list, [&] {
        if (!EnsureBuiltInRules(list))
            return false;
        DataLayer::CRules rules = list.GetRules();
        int ignoreSubscribers = FindRuleByName(rules, kIgnoreSubscribersRule);
        if (ignoreSubscribers >= 0 && rules.GetAt(ignoreSubscribers).IsEnabled())
            throttle = ReplyOnlyOnce;
        else
            throttle = std::chrono::seconds(
                GetRuleByName(rules, kReplyThrottleRule).GetMinTimeSinceLastReply());
        return true;
    });
    return throttle;
}

bool SetReplyThrottle(std::chrono::seconds throttle, CMailingList& list)
{
    return WithListLock("SetReplyThrottle", list, [&] {
        bool onlyOnce = throttle == ReplyOnlyOnce;
        if (!onlyOnce && (throttle.count() < 0 || throttle > kLongestThrottle))
            ThrowZqkException("Invalid reply throttle of " + std::to_string(throttle.count()) +
                              " seconds.");
        CRuleInMem autoReply;
        if (!EnsureBuiltInRules(list) || !LoadAutoReplyRule(list, autoReply))
            return false;
        DataLayer::CRule replyThrottle = GetRuleByName(list.GetRules(), kReplyThrottleRule);
        replyThrottle.SetMinTimeSinceLastReply(onlyOnce ? 0 : throttle.count());
        SetIgnoreSubscribersEnabled(onlyOnce, list); // on failure the time set above still holds
        autoReply.SetSubscribe(throttle.count() != 0 ? 1 : 0);
        return SaveAutoReplyRule(autoReply, list);
    });
}

bool SetIgnoreSubscribersEnabled(bool enabled, CMailingList& list)
{
    return SetBuiltInRuleEnabled(enabled, list, kIgnoreSubscribersRule);
}

} // namespace ApplyDaemon
