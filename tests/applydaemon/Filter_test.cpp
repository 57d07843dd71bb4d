/*
 * Runs whole messages through the filter and checks which rules take part, in what order, and what
 * is left afterwards. Apply carries out the matching rules' actions at once; Commit then returns
 * the texts that report them, while Discard undoes them and leaves nothing to report. Bounce, loop
 * and banned content checks can take a message before any rule sees it, so many tests add a rule
 * that blocks the sender and read from `Handled` and the blocked addresses whether rules ran. One
 * filter reads a list's rules once, so tests that change rules halfway need a new filter.
 */
#include "applydaemon/Filter.h"

#include "FilterFixture.h"

#include "datalayer/MergeVariableArchive.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ApplyDaemon;
using DataLayer::CRuleInMem;
using testing::ElementsAre;

namespace {

// Adds a list that starts without rules, plus helpers that add rules with no conditions, which
// therefore match every message.
class RuleFilter : public filtertest::FilterFixture {
protected:
    DataLayer::CMailingList list_ = NewBareList("Filtered");

    // A rule that matches every message and goes on with `next`.
    void AddPassingRule(const std::string& name, const std::string& next = "",
                        bool stop = false)
    {
        CRuleInMem rule = Rule(name);
        rule.SetNextRuleName(next);
        // Such a rule takes no action, so matching it leaves `Handled` false; the log is the place
        // where it shows.
        rule.SetStopProcessing(stop ? 1 : 0);
        AddRule(list_, rule);
    }

    // A rule that matches every message and blocks its sender: shows whether rules ran.
    void AddBlockingRule()
    {
        CRuleInMem block = Rule("Block");
        block.SetBlockSender(1);
        AddRule(list_, block);
    }

    // A rule that matches every message and sets its sender active (mode 0) or inactive.
    void AddMemberModeRule(const std::string& name, int memberMode)
    {
        CRuleInMem rule = Rule(name);
        // The first setting switches the action on and the second picks the mode. Both are needed,
        // since mode 0 is itself a real choice, "active".
        rule.SetChangeMemberMode(1);
        rule.SetMemberMode(memberMode);
        AddRule(list_, rule);
    }

    // The names of the rules the message matched, in the order they were matched.
    std::vector<std::string> MatchedRules(testsupport::LogCapture& log,
                                          const std::vector<std::string>& names)
    {
        // Goes through the log line by line, so the result follows the order of matching and not
        // the order of `names`. The closing quote in the search text keeps "A" from matching a
        // rule whose name merely begins with A. Rules not listed in `names` are left out, and the
        // capture has to exist before Apply runs.
        std::vector<std::string> matched;
        for (const std::string& line : log.Taken())
            for (const std::string& name : names)
                if (line.find("matched the rule \"" + name + "\"") != std::string::npos)
                    matched.push_back(name);
        return matched;
    }
};

TEST_F(RuleFilter, AListWithoutRulesLeavesTheMessageAlone)
{
    ApplyResult result = filter_.Apply(MakeMessage("ann@example.com", "Hi"), list_);
    EXPECT_FALSE(result.Handled);
    EXPECT_FALSE(result.DeleteFromServer);
    EXPECT_TRUE(filter_.Commit().empty());
    // The messenger is told to commit even when no rule did anything.
    EXPECT_EQ(messenger_.commits, 1);
}

// A rule's next name is followed only if it names a rule further down. If it names the rule
// itself, one above it or nobody, the filter just goes on with the following rule, which also
// means that jumps can't loop.
TEST_F(RuleFilter, JumpsGoForwardOnly)
{
    struct Case {
        std::string next;
        std::vector<std::string> matched;
    };
    const std::vector<Case> cases = {
        {"C", {"Z", "A", "C"}},      // B is skipped unmatched
        {"A", {"Z", "A", "B", "C"}}, // itself: the next rule
        {"Z", {"Z", "A", "B", "C"}}, // a rule above: the next rule
        {"", {"Z", "A", "B", "C"}},
        {"Nobody", {"Z", "A", "B", "C"}},
    };
    for (const Case& c : cases) {
        list_.GetRules().DeleteAll([] {});
        // Stands above "A" to give the backward jump a target that really exists.
        AddPassingRule("Z");
        AddPassingRule("A", c.next);
        AddPassingRule("B");
        AddPassingRule("C");
        // The shared `filter_` would keep the rules it read for the first case, so each case gets
        // a filter of its own.
        Filter filter(accounts_, lists_, messenger_, blocked_, banned_, unsubscribed_);
        testsupport::LogCapture log(true);
        filter.Apply(MakeMessage("ann@example.com", "Hi"), list_);
        EXPECT_EQ(MatchedRules(log, {"Z", "A", "B", "C"}), c.matched) << "next \"" << c.next << "\"";
    }
}

TEST_F(RuleFilter, StopEndsTheRulesAndADisabledRuleNeitherActsNorJumps)
{
    CRuleInMem disabled = Rule("Disabled");
    disabled.SetEnabled(0);
    disabled.SetBlockSender(1);
    // The disabled rule is still logged as matched. If its jump were followed, "Stopper" would be
    // skipped and "Last" would match, which the expected list rules out.
    disabled.SetNextRuleName("Last");
    AddRule(list_, disabled);
    AddPassingRule("Stopper", "", true);
    AddPassingRule("Last");

    testsupport::LogCapture log(true);
    ApplyResult result = filter_.Apply(MakeMessage("ann@example.com", "Hi"), list_);
    EXPECT_EQ(MatchedRules(log, {"Disabled", "Stopper", "Last"}),
              (std::vector<std::string>{"Disabled", "Stopper"}));
    EXPECT_TRUE(log.Has("This rule has been disabled and so is now ignored."));
    EXPECT_TRUE(log.Has("Stopping rules for this message"));
    EXPECT_FALSE(blocked_.Contains("ann@example.com"));
    EXPECT_FALSE(result.Handled);
}

TEST_F(RuleFilter, RulesAreReadOncePerFilter)
{
    AddBlockingRule();
    filter_.Apply(MakeMessage("ann@example.com", "Hi"), list_);
    filter_.Commit();
    // Emptying the list after the first Apply shows that the filter works from the rules it has
    // already read, and that Commit doesn't make it read them again.
    list_.GetRules().DeleteAll([] {});

    EXPECT_TRUE(filter_.Apply(MakeMessage("bob@example.com", "Hi"), list_).Handled)
        << "the rules of the run stay";
    Filter next(accounts_, lists_, messenger_, blocked_, banned_, unsubscribed_);
    EXPECT_FALSE(next.Apply(MakeMessage("cid@example.com", "Hi"), list_).Handled);
}

TEST_F(RuleFilter, LoopingMailRunsNoRule)
{
    AddBlockingRule();
    struct Case {
        const char* header;
        int mask;
        bool caught;
    };
    // Bit 1 of the mask watches for X-Loop and bit 2 for X-WQ-Loop, so 3 covers both. The fourth
    // and fifth rows are caught with the value "x": the header being there is enough. The third is
    // not, as mask 1 ignores X-WQ-Loop.
    const Case cases[] = {
        {"X-Loop: list@example.org\n", 1, true},  {"X-Loop: x\n", 0, false},
        {"X-WQ-Loop: list@example.org\n", 1, false}, {"X-WQ-Loop: x\n", 2, true},
        {"X-WQ-Loop: x\n", 3, true},
    };
    for (const Case& c : cases) {
        // The mask is changed under the same filter and takes effect with the next message, unlike
        // the rules, which stay as first read.
        list_.SetIntField(DataLayer::ListColumn::loopDetection, c.mask);
        ApplyResult result =
            filter_.Apply(MakeMessage("loop@example.com", "Hi", "body\n", c.header), list_);
        std::vector<std::string> texts = filter_.Commit();
        EXPECT_EQ(result.LoopDetected, c.caught) << c.header << " mask " << c.mask;
        if (c.caught) {
            EXPECT_THAT(texts, ElementsAre("Message ignored: loop detected.")) << c.header;
            EXPECT_FALSE(result.Handled);
            EXPECT_FALSE(blocked_.Contains("loop@example.com"));
        } else {
            EXPECT_TRUE(result.Handled) << c.header << " mask " << c.mask;
            // The next caught case expects this sender not to be blocked, so the block must not
            // carry over.
            blocked_.Remove("loop@example.com");
        }
    }
    EXPECT_TRUE(messenger_.calls.empty());
}

TEST_F(RuleFilter, LoopingMailIsRedirectedWhenTheListSaysSo)
{
    list_.SetIntField(DataLayer::ListColumn::loopDetection, 3);
    list_.SetIntField(DataLayer::ListColumn::loopRedirect, 1);
    list_.SetField(DataLayer::ListColumn::loopRedirectAddress, "owner@example.org");
    list_.SetOutgoingAccountIds("7, 9");
    list_.SetIncomingAccountId(5);
    // Only the incoming account has an address here. Looking up 7 or 9 gives an empty string, so
    // the return path checked below can only come from account 5.
    accounts_.addresses[5] = "list@example.org";
    ApplyResult result =
        filter_.Apply(MakeMessage("a@example.com", "Looped", "x\n", "X-Loop: me\n"), list_);
    // A redirected message counts as handled, while a loop that is merely ignored does not;
    // `LoopDetected` is true for both.
    EXPECT_TRUE(result.Handled);
    EXPECT_TRUE(result.LoopDetected);
    ASSERT_EQ(messenger_.calls.size(), 1u);
    EXPECT_EQ(messenger_.calls[0].operation, "RedirectMessage");
    EXPECT_EQ(messenger_.calls[0].recipient, "owner@example.org");
    EXPECT_EQ(messenger_.calls[0].subject, "Looped");
    EXPECT_EQ(messenger_.calls[0].returnPath, "list@example.org")
        << "bounces of the copy come back to the list, not to the author";
}

TEST_F(RuleFilter, BannedContentIsAWholeWordInSubjectOrBody)
{
    AddBlockingRule();
    banned_.SaveAll({"buy", "cheap pills"});
    struct Case {
        const char* subject;
        const char* body;
        bool banned;
    };
    // Case is ignored and a phrase counts as well, so "Buy" and "CHEAP pills" are caught. In
    // "buyer" the banned word is only part of a longer one, and the message goes on to the rules.
    const Case cases[] = {{"Buy now", "x\n", true},
                          {"buyer", "x\n", false},
                          {"Hello", "Get CHEAP pills here\n", true}};
    for (const Case& c : cases) {
        ApplyResult result = filter_.Apply(MakeMessage("b@example.com", c.subject, c.body), list_);
        std::vector<std::string> texts = filter_.Commit();
        // The blocking rule handles each message that reaches it, so `Handled` is false exactly
        // when the banned word stopped the message first.
        EXPECT_EQ(!result.Handled, c.banned) << c.subject;
        EXPECT_EQ(texts == std::vector<std::string>{"Message ignored: banned content detected."},
                  c.banned)
            << c.subject;
        blocked_.Remove("b@example.com");
    }
}

TEST_F(RuleFilter, NoAutomaticReplyToMailThatAsksNotToBeAnswered)
{
    CRuleInMem reply = Rule("Reply");
    reply.SetReply(1);
    AddRule(list_, reply);
    struct Case {
        const char* header;
        bool replied;
    };
    // Auto-Submitted stops the reply with the values tried here other than "no", even with a
    // parameter after the semicolon. Precedence stops it for bulk, list and junk in any case of
    // letters, but not for "first-class".
    const Case cases[] = {
        {"", true},
        {"Auto-Submitted: no\n", true},
        {"Auto-Submitted: auto-replied\n", false},
        {"Auto-Submitted: Auto-Generated; owner-email=\"x@y.org\"\n", false},
        {"Precedence: bulk\n", false},
        {"Precedence: List\n", false},
        {"Precedence: junk\n", false},
        {"Precedence: first-class\n", true},
    };
    for (const Case& c : cases) {
        // The messenger keeps its calls across the loop, so they are cleared to count only this
        // case's reply.
        messenger_.calls.clear();
        ApplyResult result =
            filter_.Apply(MakeMessage("robot@example.com", "Hi", "x\n", c.header), list_);
        std::vector<std::string> texts = filter_.Commit();
        // Holding back the reply doesn't undo the match: the message still counts as handled, and
        // the commit text gives the reason.
        EXPECT_TRUE(result.Handled) << c.header;
        EXPECT_EQ(messenger_.calls.size(), c.replied ? 1u : 0u) << c.header;
        if (!c.replied) {
            EXPECT_THAT(texts, ElementsAre("Reply not sent: the message was sent automatically."));
        }
    }
}

// Both rules run, first switching Ann to inactive and then to active. The later change of the same
// address replaces the earlier one in the report, so Commit returns one text, and it agrees with
// the stored state.
TEST_F(RuleFilter, OfSeveralMemberModeChangesOnlyTheLastIsReported)
{
    AddMember(list_, "ann@example.com");
    AddMemberModeRule("Off", 1);
    AddMemberModeRule("On", 0);

    filter_.Apply(MakeMessage("ann@example.com", "Hi"), list_);
    EXPECT_THAT(filter_.Commit(), ElementsAre("ann@example.com is active and will receive emails."));
    EXPECT_TRUE(list_.GetMembers().LoadByEmail("ann@example.com")->IsActive());
}

TEST_F(RuleFilter, DiscardUndoesEverythingOnceAndLeavesNothingToReport)
{
    AddMember(list_, "keep@example.com", "Keep", true);
    CRuleInMem rule = Rule("All of it");
    rule.SetSubscribe(1);
    rule.SetReply(1);
    rule.SetBlockSender(1);
    AddRule(list_, rule);
    // Acts on the member that the first rule has just subscribed, so the discard has to undo a
    // change to a row that it also removes.
    AddMemberModeRule("Inactive", 1);

    filter_.Apply(MakeMessage("Dan <dan@example.com>", "Join"), list_);
    // Before any Commit the member and the block are already in the stores; that is why Discard
    // has to undo them rather than just forget them.
    ASSERT_THAT(MemberEmails(list_), ElementsAre("keep@example.com", "dan@example.com"));
    ASSERT_TRUE(blocked_.Contains("dan@example.com"));

    filter_.Discard();
    EXPECT_THAT(MemberEmails(list_), ElementsAre("keep@example.com"));
    EXPECT_FALSE(blocked_.Contains("dan@example.com"));
    EXPECT_TRUE(LiveActions(list_).empty());
    EXPECT_EQ(messenger_.discards, 1);

    // Someone adds the address again: a second discard must not take it away, and the next
    // commit reports nothing that was undone.
    AddMember(list_, "dan@example.com");
    blocked_.Add("dan@example.com");
    // The first discard must have dropped its commands. If they were undone twice, this would
    // remove the member and the block that were just added by hand.
    filter_.Discard();
    EXPECT_THAT(MemberEmails(list_), ElementsAre("keep@example.com", "dan@example.com"));
    EXPECT_TRUE(blocked_.Contains("dan@example.com"));
    EXPECT_TRUE(filter_.Commit().empty());
}

TEST_F(RuleFilter, AnErrorKeepsWhatEarlierRulesDidAndRestoresTheVariables)
{
    AddBlockingRule();
    CRuleInMem broken = Rule("Broken");
    broken.SetUseSubjectWords(1);
    broken.SetSubjectWordsAreRegex(1);
    // The bracket is never closed, so the expression is invalid, and evaluating this rule throws
    // after the first rule has already blocked the sender.
    broken.GetSubjectWords() = {"(unclosed"};
    AddRule(list_, broken);

    ClearVariables();
    SetVariable("Email", "outside@example.com", false);
    EXPECT_THROW(filter_.Apply(MakeMessage("eve@example.com", "Hi"), list_), CZqkException);
    // Apply must put back the caller's variables when it leaves by an exception too, not only when
    // it returns normally.
    EXPECT_EQ(GetVariable("Email"), "outside@example.com");
    // The exception doesn't undo the earlier rule. The block is still pending and is reported by
    // Commit, so the caller can choose between Commit and Discard.
    EXPECT_THAT(filter_.Commit(), ElementsAre("eve@example.com added to the list of blocked "
                                              "addresses."));
}

TEST_F(RuleFilter, ABounceIsTakenBeforeAnyRule)
{
    AddBlockingRule();
    AddMember(list_, "frank@example.org.au", "Frank");
    list_.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    std::vector<std::string> removed;
    // The handler refers to the local `removed`, so notifications may be raised only while this
    // test is running.
    unsubscribed_.connect([&](const std::string& email, const DataLayer::CMailingList&) {
        removed.push_back(email);
    });
    CMessage bounce;
    bounce.Parse(testsupport::ReadFileBytes(
        testsupport::FixturePath("bounces/postfix_local_final_recipient.eml")));

    // With no class selected the bounce is still recognised and taken away from the rules, but no
    // member is removed for it.
    list_.SetIntField(DataLayer::ListColumn::bounceClasses, 0);
    ApplyResult result = filter_.Apply(bounce, list_);
    EXPECT_TRUE(result.Handled);
    EXPECT_TRUE(filter_.Commit().empty()) << "handled, nobody removed";
    EXPECT_THAT(MemberEmails(list_), ElementsAre("frank@example.org.au"));

    // The same message and the same filter now remove the member, because the list's bounce
    // settings are looked at for each message.
    list_.SetIntField(DataLayer::ListColumn::bounceClasses, 1);
    result = filter_.Apply(bounce, list_);
    EXPECT_TRUE(result.Handled);
    EXPECT_FALSE(result.DeleteFromServer);
    EXPECT_THAT(filter_.Commit(),
                ElementsAre("frank@example.org.au removed from \"Filtered\"."));
    EXPECT_TRUE(MemberEmails(list_).empty());
    EXPECT_THAT(removed, ElementsAre("frank@example.org.au"));
    EXPECT_TRUE(blocked_.GetAll().empty()) << "no rule ran";

    // With bounce handling off, the message passes through to the blocking rule, and the sender it
    // blocks is the proof that rules ran this time.
    list_.SetIntField(DataLayer::ListColumn::bounceHandling, 0);
    EXPECT_TRUE(filter_.Apply(bounce, list_).Handled) << "the rules run when the list ignores "
                                                         "bounces";
    EXPECT_FALSE(blocked_.GetAll().empty());
}

} // namespace
