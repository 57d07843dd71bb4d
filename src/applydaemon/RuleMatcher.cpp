/*
 * Decides whether a rule applies by walking a table of conditions, each a pair of functions: one
 * reads the rule's switch, the other computes the answer. IsRuleMatched stops at the first answer
 * that settles the outcome, so later conditions cost nothing and write no log lines. The address
 * conditions share MatchAddresses, once with the sender and once with the To text, and use the
 * same member collection as the test on the last reply. Blocked senders are looked up in the
 * mapper passed in, and bounces are classified from the message text.
 */
#include "applydaemon/RuleMatcher.h"

#include "applydaemon/ClassifyBounce.h"

#include "engine/PtimeToCTime.h"
#include "engine/TrackingIdMatching.h"
#include "utility/address/EmailAddressList.h"
#include "utility/log/Log.h"
#include "utility/text/TrimText.h"
#include "utility/time/Clock.h"

#include <array>
#include <functional>

namespace ApplyDaemon {

namespace {

// One condition of a rule: whether the rule switches it on, how it is answered, and the lines
// written when it decides the match.
struct Condition {
    std::function<bool()> enabled;
    std::function<bool()> answer;
    // Written only when a true answer ends an "any" rule; noMatchLine only when a false answer
    // ends an "all" rule. Conditions that leave the outcome open write neither.
    const char* matchLine;
    const char* noMatchLine;
};

} // namespace

// The matcher keeps its own copy of the list but only a reference to the blocked addresses, so
// that mapper must outlive it too.
RuleMatcher::RuleMatcher(const DataLayer::CMailingList& list,
                         DataLayer::BlockedAddressMapper& blocked)
    : list_(list), members_(list.GetMembers()), blocked_(blocked)
{
}

bool RuleMatcher::IsRuleMatched(const CMessage& message, DataLayer::CRuleInMem& rule,
                                const SenderInfo& sender)
{
    WriteLog(LogLevel::Debug, "IsRuleMatched \"%s\"?", rule.GetName().c_str());
    // The lambdas below capture this reference, the message and the sender by reference. That
    // holds because the table lives no longer than this call; it must not be stored.
    auto& r = rule;
    // In the order they are tested; each answer is computed only when its turn comes.
    const std::array<Condition, 9> conditions{{
        {[&] { return r.GetUseSubjectWords() != 0; },
         [&] {
             return MatchWords(message.GetSubject(), r.GetSubjectWords(),
                               r.GetSubjectWordsOnly() != 0, r.GetSubjectAllWords() != 0,
                               r.GetSubjectWordsAreRegex() != 0);
         },
         "Match: GetUseSubjectWords", "No match: GetUseSubjectWords"},
        {[&] { return r.GetUseBodyWords() != 0; },
         [&] {
             return MatchWords(message.GetPlainText(), r.GetBodyWords(), r.GetBodyWordsOnly() != 0,
                               r.GetBodyAllWords() != 0, r.GetBodyWordsAreRegex() != 0);
         },
         "Match: GetUseBodyWords", "No match: GetUseBodyWords."},
        {[&] { return r.GetUseFromAddresses() != 0; },
         [&] {
             return MatchAddresses(sender.GetFormattedAddress(), members_, r.GetFromAddresses(),
                                   r.GetFromActiveMembers() != 0, r.GetFromInactiveMembers() != 0,
                                   r.GetFromCheckMembers() != 0, r.GetFromAddressesAreRegex() != 0);
         },
         "Match: GetUseFromAddresses", "No match: GetUseFromAddresses."},
        {[&] { return r.GetUseToAddresses() != 0; },
         [&] {
             return MatchAddresses(message.GetTo(), members_, r.GetToAddresses(),
                                   r.GetToActiveMembers() != 0, r.GetToInactiveMembers() != 0,
                                   r.GetToCheckMembers() != 0, r.GetToAddressesAreRegex() != 0);
         },
         "Match: GetUseToAddresses", "No match: GetUseToAddresses."},
        {[&] { return r.ShouldBeReplyToTrackedMessage() != 0; },
         [&] { return IsReplyToTrackedMessage(sender.GetEmail(), message.GetSubject()); },
         "Match: ShouldBeReplyToTrackedMessage", "No match: ShouldBeReplyToTrackedMessage."},
        {[&] { return r.ShouldBeTracked() != 0; },
         [&] { return IsTrackedMessage(sender.GetEmail(), message.GetSubject()); },
         "Match: ShouldBeTracked", "No match: ShouldBeTracked."},
        {[&] { return r.ShouldSenderBeBlocked() != 0; },
         [&] { return IsSenderBlocked(message, sender); }, "Match: ShouldSenderBeBlocked",
         "No match: ShouldSenderBeBlocked."},
        {[&] { return r.ShouldBeBounce() != 0; },
         [&] { return IsWantedBounce(message, r.GetBounceClasses()); }, "Match: ShouldBeBounce",
         "No match: ShouldBeBounce."},
        {[&] { return r.GetMinTimeSinceLastReply() > 0; },
         [&] { return IsLongEnoughSinceLastReply(sender, r.GetMinTimeSinceLastReply()); },
         "Match: GetMinTimeSinceLastReply", "No match: GetMinTimeSinceLastReply."},
    }};

    // 0 asks for all enabled conditions, 1 for any one of them. With subject and bounce enabled, a
    // failing subject ends a 0 rule at once, while a 1 rule goes on and matches if the bounce test
    // succeeds.
    const int matchAny = rule.GetMatchAny();
    bool evaluated = false;
    for (const Condition& condition : conditions) {
        // A disabled condition counts neither as passed nor as failed, and it leaves `evaluated`
        // untouched.
        if (!condition.enabled())
            continue;
        const bool answer = condition.answer();
        if (answer && matchAny == 1) {
            WriteLog(LogLevel::Debug, "%s", condition.matchLine);
            return true;
        }
        if (!answer && matchAny == 0) {
            WriteLog(LogLevel::Debug, "%s", condition.noMatchLine);
            return false;
        }
        // Reached only when the answer did not settle the match, such as a success under "all" or
        // a failure under "any".
        evaluated = true;
    }
    // A failed condition would have returned already, so every enabled one passed, or none was
    // enabled.
    if (matchAny == 0) {
        WriteLog(LogLevel::Debug, "Match: all conditions");
        return true;
    }
    // Any other mode: a rule without enabled conditions matches, one whose conditions all
    // failed does not.
    const bool matched = !evaluated;
    WriteLog(LogLevel::Debug, "Match: %i\n", matched ? 1 : 0);
    return matched;
}

// Writes its warning as part of the test, so the line appears only for rules that enable this
// condition and reach it.
bool RuleMatcher::IsSenderBlocked(const CMessage& message, const SenderInfo& sender)
{
    const std::string email = sender.GetEmail();
    if (!blocked_.Contains(email))
        return false;
    WriteLog(LogLevel::Warning,
             "Message \"%s\" from %s (%s); the email address is on the list of blocked "
             "addresses.",
             message.GetSubject().c_str(), email.c_str(), sender.GetFullName().c_str());
    return true;
}

// In a rule, bit value 2 selects undeliverable addresses, 1 temporary failures and 4 blocked
// senders; other reports never satisfy the condition.
bool RuleMatcher::IsWantedBounce(const CMessage& message, int bounceClasses)
{
    // The class alone decides; the address that ClassifyBounce fills in serves only the log line
    // here.
    BounceClass bounceClass = NotABounce;
    std::string address;
    ClassifyBounce(message.GetText(), bounceClass, address);
    WriteLog(LogLevel::Debug, "Bounce information: %s %i", address.c_str(),
             static_cast<int>(bounceClass));
    // The rule's value is a set of bits, not one choice: 3 accepts undeliverable addresses (3 & 2)
    // and temporary failures (3 & 1) but not blocked senders (3 & 4 is 0). A value of 0 accepts no
    // bounce at all.
    switch (bounceClass) {
    case Undeliverable:
        return (bounceClasses & 2) != 0;
    case TemporaryFailure:
        return (bounceClasses & 1) != 0;
    case SenderBlocked:
        return (bounceClasses & 4) != 0;
    default:
        return false;
    }
}

// A sender who is no member passes; a member passes once `span` seconds have gone by since the
// last reply the list sent them.
bool RuleMatcher::IsLongEnoughSinceLastReply(const SenderInfo& sender, std::int64_t span)
{
    auto member = members_.LoadByEmail(sender.GetEmail());
    if (!member)
        return true;
    // This is the time ReplyCommand stamps on the member when it replies.
    const std::int64_t lastReply = PtimeToCTime(member->GetLastReplyAt());
    if (lastReply == 0)
        return false;
    // Both times are whole seconds, and the limit itself is enough: with a span of 3600, a reply
    // at 10:00:00 keeps the condition false at 10:59:59 (3599) and lets it pass at 11:00:00
    // (3600).
    const std::int64_t elapsed = PtimeToCTime(Clock::Instance().Now()) - lastReply;
    return elapsed >= span;
}

// Works in two stages: every address is first compared with every entry, and only when none fits
// are the members consulted. An entry that fits therefore wins whatever the state of the member
// with that address.
bool RuleMatcher::MatchAddresses(const std::string& addressText,
                                 MemberDaemon::MemberRecordCollection& members,
                                 const DataLayer::CAddressesInMem& entries, bool active,
                                 bool inactive, bool membership, bool regex)
{
    WriteLog(LogLevel::Debug, "MatchingAddresses: %s", addressText.c_str());
    const bool checkMembers = active || inactive || membership;
    // Tested before the text is parsed, so a rule that names nothing to compare matches even when
    // the message has no address in that field.
    if (entries.empty() && !checkMembers) {
        WriteLog(LogLevel::Debug, "Address Match: nothing to match against");
        return true;
    }
    std::vector<std::string> addresses;
    for (const EmailAddress& item : EmailAddressList(addressText)) {
        // Only the bare address is compared, without the display name. Items without one are
        // dropped, so no entry or member lookup ever sees an empty string; if nothing remains,
        // both loops are skipped and the result is false.
        std::string bare(TrimWhiteSpace(item.GetAddress()));
        if (!bare.empty())
            addresses.push_back(std::move(bare));
    }
    for (const std::string& address : addresses) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries.IsMatch(index, address, regex)) {
                WriteLog(LogLevel::Debug, "Address Match: address %s is on the list",
                         address.c_str());
                return true;
            }
        }
    }
    if (checkMembers) {
        WriteLog(LogLevel::Debug, "Checking against the mailing list");
        for (const std::string& address : addresses) {
            // Addresses of non-members are passed over, and the first member found decides for the
            // whole text, also when the answer is false. With only `active` set, a stranger
            // followed by an inactive member gives false, and addresses after that member are not
            // looked at.
            auto member = members.LoadByEmail(address);
            if (!member)
                continue;
            const bool answer = member->IsActive() ? active : inactive;
            WriteLog(LogLevel::Debug, "Address Match? %s %s", address.c_str(),
                     answer ? "true" : "false");
            return answer;
        }
    }
    // Reached when no entry fitted and, if members were checked, none of the addresses belongs to
    // one.
    WriteLog(LogLevel::Debug, "No Address Match");
    return false;
}

} // namespace ApplyDaemon
