/*
 * Checks when a rule matches a message, from the comparison of single word lists up to whole rules
 * with several conditions. MatchWords is called directly with a text and its flags; the other
 * tests go through IsRuleMatched, which also looks at the sender, the list's members and the
 * blocked addresses. Since the order of the conditions cannot be seen from a yes or no, some tests
 * read the log lines, and others place an invalid expression where a condition should not be
 * reached.
 */
#include "applydaemon/RuleMatcher.h"

#include "FilterFixture.h"

#include "engine/TrackingIdAssignment.h"
#include "support/FixedClock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace ApplyDaemon;
using DataLayer::CRuleInMem;

namespace {

// One call of MatchWords and its answer. With "only", the words must account for the whole text;
// with "all", every word must be found, otherwise one is enough; with "regex", the words are
// expressions and upper and lower case differ.
struct WordsCase {
    std::vector<std::string> words;
    bool only;
    bool all;
    bool regex;
    std::string text;
    bool expected;
};

// Plain words match whole words whatever their case, so "free" is found in "FREE offer" but not in
// "freedom". With "only", punctuation and blanks around the words do not count: "Free offer!!"
// passes for "free" and "offer", while "Free offer today" has a word left over and fails. An
// expression without "only" may match inside a word, as "subscr" does in "please subscribe"; with
// "only" it must cover the text.
TEST(MatchWords, WholeWordsOnlyAndAllAndExpressions)
{
    // An empty word list matches any text. The UTF-8 literals are split in two because a hex
    // escape takes in every hex digit that follows, and the "B" and "E" after it would be read as
    // part of it.
    const WordsCase cases[] = {
        {{}, false, false, false, "anything", true},
        {{"free"}, false, false, false, "FREE offer", true},
        {{"free"}, false, false, false, "freedom", false},
        {{"free", "offer"}, false, true, false, "Free offer", true},
        {{"free", "offer"}, false, true, false, "Free gift", false},
        {{"free", "offer"}, false, false, false, "Free gift", true},
        {{"free", "offer"}, true, true, false, "Free offer!!", true},
        {{"free", "offer"}, true, true, false, "Free offer today", false},
        {{"stop", "unsubscribe me"}, true, false, false, "Unsubscribe me", true},
        {{"stop", "unsubscribe me"}, true, false, false, "stop now", false},
        {{"stop", "unsubscribe me"}, true, false, false, "  Stop. ", true},
        {{"\xC3\x9C" "BER"}, true, false, false, "\xC3\xBC" "ber!", true},
        {{"^subscribe$"}, true, false, true, "subscribe", true},
        {{"^subscribe$"}, true, false, true, "Subscribe", false},
        {{"^subscribe$"}, true, false, true, "please subscribe", false},
        {{"subscr"}, false, false, true, "please subscribe", true},
        {{"subscr"}, true, false, true, "please subscribe", false},
        {{"sub", "^x"}, false, true, true, "subscribe", false},
        {{"sub", "^x"}, false, false, true, "subscribe", true},
    };
    for (const WordsCase& c : cases) {
        // Builds a readable list of the quoted words for the failure message only; MatchWords gets
        // the vector itself.
        std::string words;
        for (const std::string& word : c.words)
            words += "\"" + word + "\" ";
        EXPECT_EQ(RuleMatcher::MatchWords(c.text, c.words, c.only, c.all, c.regex), c.expected)
            << words << "only " << c.only << " all " << c.all << " regex " << c.regex << " in \""
            << c.text << "\"";
    }
}

// As a word, $(Code) becomes "x7" and matches "X7", since case is ignored. As an expression it
// stays as written, where "$" is the end of the text and "Code" cannot follow it.
TEST(MatchWords, WordsTakeMergeVariablesAndExpressionsDoNot)
{
    // The variables are shared by the whole process, so they are cleared before the test and again
    // after it.
    ClearVariables();
    SetVariable("Code", "x7", false);
    EXPECT_TRUE(RuleMatcher::MatchWords("code X7 please", {"$(Code)"}, false, false, false));
    EXPECT_FALSE(RuleMatcher::MatchWords("code X7 please", {"$(Code)"}, false, false, true));
    ClearVariables();
}

TEST(MatchWords, AnExpressionThatDoesNotCompileNamesItself)
{
    try {
        RuleMatcher::MatchWords("text", {"[abc"}, false, false, true);
        FAIL() << "no error";
    } catch (const CZqkException& error) {
        // rfind with position 0 tests whether the message starts with this text. What follows the
        // colon comes from the expression library and is not compared.
        EXPECT_EQ(std::string(error.GetMessage()).rfind("Invalid regular expression \"[abc\": ", 0),
                  0u)
            << error.GetMessage();
    }
}

// Every call of Matches builds a new SenderInfo and RuleMatcher, so changes to members or blocked
// addresses between two calls are taken into account.
class RuleMatching : public filtertest::FilterFixture {
protected:
    // Created while the fixture object is constructed, which googletest does before it calls
    // SetUp.
    DataLayer::CMailingList list_ = NewList("Matching");

    bool Matches(const CMessage& message, CRuleInMem& rule)
    {
        SenderInfo sender(message, "");
        RuleMatcher matcher(list_, blocked_);
        return matcher.IsRuleMatched(message, rule, sender);
    }
    bool Matches(CRuleInMem& rule) { return Matches(MakeMessage("ann@example.com", "Hi"), rule); }
};

// "Any" over no conditions could as well mean no match; the rule here is that an empty rule
// matches in either mode. The log line shows which of the two ways was taken.
TEST_F(RuleMatching, ARuleWithoutConditionsMatchesInBothModes)
{
    for (int matchAny : {0, 1}) {
        testsupport::LogCapture log(true);
        CRuleInMem rule = Rule("Empty");
        rule.SetMatchAny(matchAny);
        EXPECT_TRUE(Matches(rule)) << "mode " << matchAny;
        EXPECT_TRUE(log.Has(matchAny == 0 ? "Match: all conditions" : "Match: 1"));
    }
}

// "Hi" does not contain "zzz" and Ann is not blocked yet, so both conditions fail and the rule
// does not match, unlike a rule that has no conditions.
TEST_F(RuleMatching, AnyModeWithEveryConditionFailingDoesNotMatch)
{
    testsupport::LogCapture log(true);
    CRuleInMem rule = Rule("Any");
    rule.SetMatchAny(1);
    rule.SetUseSubjectWords(1);
    rule.GetSubjectWords() = {"zzz"};
    rule.SetShouldSenderBeBlocked(1);
    EXPECT_FALSE(Matches(rule));
    EXPECT_TRUE(log.Has("Match: 0"));

    // Changes one of the two conditions only; the subject still fails, so the match that follows
    // must come from the blocked address.
    blocked_.Add("ann@example.com");
    EXPECT_TRUE(Matches(rule)) << "one condition is enough";
    EXPECT_TRUE(log.Has("Match: ShouldSenderBeBlocked"));
    EXPECT_TRUE(log.Has("Message \"Hi\" from ann@example.com (); the email address is on the list "
                        "of blocked addresses."));
}

// A word list that raises when it is tested: shows whether a condition was reached.
void ArmSubject(CRuleInMem& rule, bool raising)
{
    // "(" is an unclosed group and raises CZqkException when it is compiled, while "zzz" is valid
    // and simply not found. The words must be marked as expressions, or "(" would be an ordinary
    // word and raise nothing.
    rule.SetUseSubjectWords(1);
    rule.SetSubjectWordsAreRegex(1);
    rule.GetSubjectWords() = {raising ? "(" : "zzz"};
}
void ArmBody(CRuleInMem& rule, bool raising)
{
    rule.SetUseBodyWords(1);
    rule.SetBodyWordsAreRegex(1);
    rule.GetBodyWords() = {raising ? "(" : "zzz"};
}
void ArmFrom(CRuleInMem& rule, bool raising)
{
    // The addresses too are tested as expressions, so the same two texts either raise or fail to
    // match.
    rule.SetUseFromAddresses(1);
    rule.SetFromAddressesAreRegex(1);
    rule.GetFromAddresses().push_back(raising ? "(" : "zzz");
}
void ArmTo(CRuleInMem& rule, bool raising)
{
    rule.SetUseToAddresses(1);
    rule.SetToAddressesAreRegex(1);
    rule.GetToAddresses().push_back(raising ? "(" : "zzz");
}

// Takes the conditions in neighbouring pairs: subject and body, body and From, From and To. The
// first of a pair fails and the second raises if it is reached. In "all" mode the failure decides
// and nothing is raised; in "any" mode the search must go on and raises. Together the three pairs
// fix the whole order.
TEST_F(RuleMatching, ConditionsAreTestedInOrderAndDecideEarly)
{
    using Arm = std::function<void(CRuleInMem&, bool)>;
    const std::vector<Arm> order = {ArmSubject, ArmBody, ArmFrom, ArmTo};
    // Written as first + 1 < size because each round also uses the next element.
    for (std::size_t first = 0; first + 1 < order.size(); ++first) {
        CRuleInMem rule = Rule("Order");
        order[first](rule, false);     // fails
        order[first + 1](rule, true); // raises when reached
        rule.SetMatchAny(0);
        EXPECT_FALSE(Matches(rule)) << "all: the failing condition " << first << " decides";
        rule.SetMatchAny(1);
        EXPECT_THROW(Matches(rule), CZqkException) << "any: condition " << first + 1 << " is next";
    }
}

// Does the same for the remaining five conditions, but by the log: both conditions of a pair would
// fail, and only the earlier one may be reported.
TEST_F(RuleMatching, LaterConditionsFollowInTheirOrder)
{
    // Kept in the same order as the setters in "enable" below, since one index is used for both; a
    // condition added to one must be added to the other at the same place.
    const std::vector<std::string> noMatch = {
        "No match: ShouldBeReplyToTrackedMessage.", "No match: ShouldBeTracked.",
        "No match: ShouldSenderBeBlocked.", "No match: ShouldBeBounce.",
        "No match: GetMinTimeSinceLastReply."};
    AddMember(list_, "ann@example.com");
    // The member was just replied to, so the time condition fails too.
    MemberDaemon::MemberRecordCollection members = list_.GetMembers();
    auto member = members.LoadByEmail("ann@example.com");
    // The last reply is set to the present moment, so far less than the 3600 seconds asked for
    // below has passed.
    member->SetLastReplyAt(Clock::Instance().Now());
    // The matcher loads the member from the list itself, so a change to this object counts only
    // after Update.
    members.Update(*member);

    const std::vector<std::function<void(CRuleInMem&)>> enable = {
        [](CRuleInMem& r) { r.SetShouldBeReplyToTrackedMessage(1); },
        [](CRuleInMem& r) { r.SetShouldBeTracked(1); },
        [](CRuleInMem& r) { r.SetShouldSenderBeBlocked(1); },
        [](CRuleInMem& r) { r.SetShouldBeBounce(1); },
        [](CRuleInMem& r) { r.SetMinTimeSinceLastReply(3600); }};
    for (std::size_t first = 0; first + 1 < enable.size(); ++first) {
        testsupport::LogCapture log(true);
        CRuleInMem rule = Rule("Later");
        // The later condition is switched on first, so the order of the calls cannot be what puts
        // the earlier one first.
        enable[first + 1](rule);
        enable[first](rule);
        EXPECT_FALSE(Matches(rule));
        EXPECT_TRUE(log.Has(noMatch[first])) << noMatch[first];
        // The second condition would fail as well; the missing log line proves that testing
        // stopped at the first.
        EXPECT_FALSE(log.Has(noMatch[first + 1])) << noMatch[first + 1];
    }
}

// Changes the member flags of one rule step by step: active members only, then the membership
// check without a choice of active or inactive, then neither flag.
TEST_F(RuleMatching, FromMembersActiveOrInactive)
{
    AddMember(list_, "active@example.com", "", true);
    AddMember(list_, "asleep@example.com", "", false);
    CRuleInMem rule = Rule("Members");
    rule.SetUseFromAddresses(1);
    rule.SetFromActiveMembers(1);
    // The case of the address does not matter, and the display name plays no part. The inactive
    // member and the stranger below are refused alike.
    EXPECT_TRUE(Matches(MakeMessage("Al <Active@Example.com>", "x"), rule));
    EXPECT_FALSE(Matches(MakeMessage("asleep@example.com", "x"), rule));
    EXPECT_FALSE(Matches(MakeMessage("stranger@example.com", "x"), rule));

    rule.SetFromActiveMembers(0);
    rule.SetFromCheckMembers(1);
    EXPECT_FALSE(Matches(MakeMessage("active@example.com", "x"), rule))
        << "the membership check alone accepts nobody";
    // With the From condition on but nothing to compare with, the condition passes instead of
    // refusing everyone.
    rule.SetFromCheckMembers(0);
    EXPECT_TRUE(Matches(MakeMessage("stranger@example.com", "x"), rule))
        << "no entries and no member flag: nothing to match against";
}

// The wanted address is the second on the To line, and its entry in the rule is written in a
// different case; both must be handled for the match.
TEST_F(RuleMatching, EveryAddressOfTheToLineIsTried)
{
    CRuleInMem rule = Rule("To");
    rule.SetUseToAddresses(1);
    rule.GetToAddresses().push_back("Sales@Example.org");
    CMessage message;
    message.Parse("From: ann@example.com\nTo: info@example.org, Sales <sales@example.org>\n"
                  "Subject: x\n\nbody\n");
    EXPECT_TRUE(Matches(message, rule));
    // Leaves only the address that is not in the rule, which shows that the match above came from
    // the second one.
    message.SetTo("info@example.org");
    EXPECT_FALSE(Matches(message, rule));
}

// The condition passes for a sender who is not a member, since no last reply is known for them;
// for a member it compares the time since the stored reply with the minimum.
TEST_F(RuleMatching, TimeSinceTheLastReply)
{
    const boost::posix_time::ptime now(boost::gregorian::date(2024, 5, 1),
                                       boost::posix_time::hours(12));
    // Fixes the present at noon, so the ages below are exact however long the test takes to run.
    testsupport::FixedClock clock(now);
    CRuleInMem rule = Rule("Throttle");
    rule.SetMinTimeSinceLastReply(3600);
    EXPECT_TRUE(Matches(MakeMessage("new@example.com", "x"), rule)) << "no member";

    AddMember(list_, "member@example.com");
    MemberDaemon::MemberRecordCollection members = list_.GetMembers();
    auto member = members.LoadByEmail("member@example.com");
    using boost::posix_time::time_duration;
    // Ten minutes are 600 seconds, under the 3600 asked for, so the rule must not match; two hours
    // are 7200 seconds and it does.
    for (auto [ago, expected] : {std::pair{time_duration(0, 10, 0), false},
                                 std::pair{time_duration(2, 0, 0), true}}) {
        member->SetLastReplyAt(now - ago);
        members.Update(*member);
        EXPECT_EQ(Matches(MakeMessage("member@example.com", "x"), rule), expected)
            << ago.total_seconds() << " seconds ago";
    }
}

// Each bounce is tried with the value of its own class, and the first two also with the other's,
// so that a rule which accepts any bounce would fail.
TEST_F(RuleMatching, BounceClassesOfARule)
{
    struct Case {
        const char* file;
        int bounceClasses;
        bool expected;
    };
    // 0xFFFF includes 1, 2 and 4, and still does not match the last two files: a report the
    // classifier cannot place in one of these classes, and a person's request, must not trigger a
    // bounce rule.
    const Case cases[] = {
        {"postfix_local_final_recipient.eml", 2, true},  // undeliverable
        {"postfix_local_final_recipient.eml", 1, false},
        {"postfix_delayed.eml", 1, true},                // temporary
        {"postfix_delayed.eml", 2, false},
        {"postfix_spamhaus_block.eml", 4, true},         // sender blocked
        {"unplaceable_failure_notice.eml", 0xFFFF, false}, // another kind of report
        {"human_subscribe_request.eml", 0xFFFF, false},  // no bounce
    };
    for (const Case& c : cases) {
        CMessage message;
        message.Parse(testsupport::ReadFileBytes(testsupport::FixturePath(
            std::string("bounces/") + c.file)));
        CRuleInMem rule = Rule("Bounce");
        rule.SetShouldBeBounce(1);
        rule.SetBounceClasses(c.bounceClasses);
        EXPECT_EQ(Matches(message, rule), c.expected) << c.file << " " << c.bounceClasses;
    }
}

// A reply counts only if its subject carries the id and its sender is the address the tracked
// message went to. Max quotes the right id from the wrong address, and Zoe's last message comes
// from the right address without the id.
TEST_F(RuleMatching, RepliesToTrackedMessages)
{
    CMessage sent;
    sent.Parse("From: list@example.org\nTo: zoe@example.com\nSubject: Please confirm\n\nx\n");
    // Must come before the subject is read below, because it puts the id there.
    AddTrackingId(sent);
    CRuleInMem rule = Rule("Tracked");
    rule.SetShouldBeReplyToTrackedMessage(1);
    EXPECT_TRUE(Matches(MakeMessage("Zoe <zoe@example.com>", "Re: " + sent.GetSubject()), rule));
    EXPECT_FALSE(Matches(MakeMessage("max@example.com", "Re: " + sent.GetSubject()), rule));
    EXPECT_FALSE(Matches(MakeMessage("zoe@example.com", "Re: Please confirm"), rule));

    // This condition looks at the message itself and not at an answer: the list's own message
    // matches by the id in its subject, without "Re: " and from its original sender.
    CRuleInMem tracked = Rule("Tracked sender");
    tracked.SetShouldBeTracked(1);
    EXPECT_TRUE(Matches(MakeMessage("list@example.org", sent.GetSubject()), tracked));
}

} // namespace
