/*
 * Exercises the add-lead, lead-removal and auto-reply settings on lists made by the fixture, and
 * checks them at two levels. A test changes a setting through its function, then reads it back
 * through the matching getter and also looks up the named rules underneath, since one setting is
 * spread over several rules. Whole rules go through a load, edit in memory, save cycle, and a
 * second load shows which parts reached the list. The last test calls settings on a list of the
 * wrong kind.
 */
#include "applydaemon/AutoReplySettings.h"
#include "applydaemon/LeadSettings.h"
#include "applydaemon/NamedRules.h"

#include "RuleSetFixture.h"
#include "datalayer/PrivateHeaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace DataLayer;
using namespace ApplyDaemon;
using std::chrono::seconds;

namespace {

class ListSettingsTest : public rulesettest::RuleSetFixture {
protected:
    // Looks the rule up afresh on each call, so a check made after a setting has changed sees what
    // the list holds now.
    static CRule Record(const CMailingList& list, const std::string& name)
    {
        return GetRuleByName(list.GetRules(), name);
    }

    // Reply, stop, change member mode, member mode and next rule of "Add Lead Rule".
    static std::string AddLeadActions(const CMailingList& list)
    {
        CRule rule = Record(list, "Add Lead Rule");
        // The four numbers are joined without separators: "0011 Finalize Adding Lead" means no
        // reply, no stop, the member mode is changed, and it is changed to 1.
        return std::to_string(rule.IsReply()) + std::to_string(rule.IsStopProcessing()) +
               std::to_string(rule.GetChangeMemberMode()) + std::to_string(rule.GetMemberMode()) +
               " " + rule.GetNextRuleName();
    }

    // Enabled flags of the four rules that the add-lead settings switch, in set order.
    static std::string LeadSwitches(const CMailingList& list)
    {
        // One digit per rule, so "0111" reads as confirmed-lead rule off, the other three on. A
        // rule moved in this list would shift the digits of the expected strings below.
        std::string flags;
        for (const char* name : {"Add Confirmed Lead Rule", "Lead Already Added Rule",
                                 "Add Lead Rule", "Finalize Adding Lead"})
            flags += std::to_string(Record(list, name).IsEnabled());
        return flags;
    }
};

TEST_F(ListSettingsTest, AddLeadsAndDoubleOptInSwitchTheirRules)
{
    CMailingList list = NewList();
    EXPECT_FALSE(IsAddLeadEnabled(list));
    EXPECT_FALSE(IsAddLeadConfirmed(list));
    // "Finalize Adding Lead" is on in a new list even though adding leads is off, so that rule
    // alone doesn't tell whether the setting is on.
    EXPECT_EQ(LeadSwitches(list), "0001");

    ASSERT_TRUE(SetAddLeadEnabled(true, list));
    EXPECT_TRUE(IsAddLeadEnabled(list));
    EXPECT_FALSE(IsAddLeadConfirmed(list));
    // Enabling turns on the two middle rules. The first digit stays 0 because double opt-in is a
    // separate switch.
    EXPECT_EQ(LeadSwitches(list), "0111");

    // Double opt-in: the request is sent and processing stops, so only the confirming answer
    // (through "Add Confirmed Lead Rule") reaches "Finalize Adding Lead".
    ASSERT_TRUE(SetAddLeadConfirmation(true, list));
    EXPECT_TRUE(IsAddLeadConfirmed(list));
    EXPECT_EQ(LeadSwitches(list), "1111");
    EXPECT_EQ(AddLeadActions(list), "1111 Finalize Adding Lead");

    ASSERT_TRUE(SetAddLeadConfirmation(false, list));
    EXPECT_EQ(LeadSwitches(list), "0111");
    // Turning double opt-in off clears just the reply and stop flags. The member mode change and
    // the link to the next rule stay, so a lead still goes on to the finalizing rule.
    EXPECT_EQ(AddLeadActions(list), "0011 Finalize Adding Lead");

    ASSERT_TRUE(SetAddLeadConfirmation(true, list));
    ASSERT_TRUE(SetAddLeadEnabled(false, list)); // takes double opt-in with it
    EXPECT_FALSE(IsAddLeadEnabled(list));
    EXPECT_FALSE(IsAddLeadConfirmed(list));
    // Disabling also switches off "Finalize Adding Lead", so the result is "0000" and not the
    // "0001" of a new list.
    EXPECT_EQ(LeadSwitches(list), "0000");
    EXPECT_EQ(AddLeadActions(list), "0011 Finalize Adding Lead");
}

TEST_F(ListSettingsTest, SavingTheAddLeadRulesStoresEachPartWhereItBelongs)
{
    CMailingList list = NewList();
    CRuleInMem addLead;
    CRuleInMem finalize;
    // Both rules are edited as copies in memory. The list keeps its old rules until
    // SaveAddLeadRules, which takes the pair together.
    ASSERT_TRUE(LoadAddLeadRules(list, addLead, finalize));
    addLead.SetEnabled(1);
    addLead.SetUseSubjectWords(1);
    addLead.GetSubjectWords() = {"join"};
    // Each entry is target field, pattern, output format and default value: "Friend" stands in for
    // a missing name, while a missing city stays empty.
    addLead.GetParseFields() = {{"Name", "^Name: (.*)$", "$1", "Friend"},
                                {"City", "^City: (.*)$", "$1", ""}};
    addLead.SetForward(1); // an action: not stored from this rule
    addLead.GetReplyMessage().SetBody("Answer this to confirm.", false);
    finalize.SetReply(1);
    finalize.GetReplyMessage().SetBody("Welcome!", false);
    finalize.SetUseBodyWords(1); // a condition: not stored from this rule

    ASSERT_TRUE(SaveAddLeadRules(addLead, finalize, list));

    CRuleInMem storedAddLead = LoadRule(list, "Add Lead Rule");
    EXPECT_EQ(storedAddLead.GetEnabled(), 1);
    EXPECT_EQ(storedAddLead.GetSubjectWords(), std::vector<std::string>{"join"});
    EXPECT_EQ(storedAddLead.GetForward(), 0);
    // The test didn't set this action, so 1 shows that saving the conditions left the rule's own
    // actions in place.
    EXPECT_EQ(storedAddLead.GetSubscribe(), 1);
    const CMessage& request = storedAddLead.GetReplyMessage().GetMessage();
    EXPECT_EQ(request.GetPlainText(), "Answer this to confirm.");
    // The confirmation request must carry this header in the stored rule, and the next check finds
    // the mark on the caller's copy as well.
    EXPECT_EQ(request.GetHeader("X-Zqk-Should-Add-Tracking-Id"), "YES");
    EXPECT_TRUE(GetShouldAddTrackingId(addLead.GetReplyMessage().GetMessage()));

    CRuleInMem storedFinalize = LoadRule(list, "Finalize Adding Lead");
    EXPECT_EQ(storedFinalize.GetReply(), 1);
    EXPECT_EQ(storedFinalize.GetReplyMessage().GetMessage().GetPlainText(), "Welcome!");
    EXPECT_EQ(storedFinalize.GetUseBodyWords(), 0);
    // The companion rule gets the same parse fields, so both rules read a message's fields alike.
    EXPECT_EQ(LoadRule(list, "Lead Already Added Rule").GetParseFields(),
              addLead.GetParseFields());
}

TEST_F(ListSettingsTest, TheRemovalRuleSharesItsParseFieldsWithItsCompanion)
{
    CMailingList list = NewList();
    CRuleInMem removal;
    ASSERT_TRUE(LoadLeadRemovalRule(list, removal));
    removal.SetEnabled(1);
    removal.SetUseSubjectWords(1);
    removal.GetSubjectWords() = {"leave"};
    removal.GetParseFields() = {{"Email", "^Email: (.*)$", "$1", ""},
                                {"Name", "^Name: (.*)$", "$1", ""}};
    ASSERT_TRUE(SaveLeadRemovalRule(removal, list));

    // One save writes two rules: the edited one and this companion, which the caller doesn't pass
    // in. Without the copy the two could take different addresses from the same message.
    EXPECT_EQ(LoadRule(list, "Remove Only Members Rule").GetParseFields(),
              removal.GetParseFields());
    CRuleInMem stored = LoadRule(list, "Lead Removal Rule");
    EXPECT_EQ(stored.GetEnabled(), 1);
    EXPECT_EQ(stored.GetSubjectWords(), std::vector<std::string>{"leave"});
    EXPECT_EQ(stored.GetParseFields().size(), 2u);
}

TEST_F(ListSettingsTest, TheReplyThrottleRoundTrips)
{
    CMailingList responder = NewList(kindAutoresponder);
    CRuleInMem reply;
    ASSERT_TRUE(LoadAutoReplyRule(responder, reply));
    reply.GetReplyMessage().SetBody("Thanks for writing.", false);
    reply.GetParseFields() = {{"Email", "^Reply-To: (.*)$", "$1", ""}};
    ASSERT_TRUE(SaveAutoReplyRule(reply, responder));
    EXPECT_EQ(LoadRule(responder, "Ignore Subscribers").GetParseFields(), reply.GetParseFields());
    // Storing the reply rule alone sets no throttle, which gives the cases below a known start.
    EXPECT_EQ(GetReplyThrottle(responder), seconds(0));

    struct Case {
        seconds set;
        seconds stored;     // in "Reply Throttle"
        int ignoreMembers;  // "Ignore Subscribers" enabled
        int subscribe;      // "Auto-Reply Rule" makes the sender a member
    };
    // ReplyOnlyOnce and zero seconds both store 0 in "Reply Throttle"; the state of "Ignore
    // Subscribers" tells them apart. The throttled cases need the sender as a member, so only the
    // plain zero turns subscribing off. The order matters too: the cases run on one list and
    // switch back and forth, so each has to undo what the one before it set.
    const Case cases[] = {
        {ReplyOnlyOnce, seconds(0), 1, 1},
        {seconds(3600), seconds(3600), 0, 1},
        {ReplyOnlyOnce, seconds(0), 1, 1},
        {seconds(0), seconds(0), 0, 0},
        {seconds(86400 * 30), seconds(86400 * 30), 0, 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetReplyThrottle(c.set, responder)) << c.set.count();
        EXPECT_EQ(GetReplyThrottle(responder), c.set);
        EXPECT_EQ(Record(responder, "Reply Throttle").GetMinTimeSinceLastReply(),
                  c.stored.count());
        EXPECT_EQ(Record(responder, "Ignore Subscribers").IsEnabled(), c.ignoreMembers != 0);
        EXPECT_EQ(Record(responder, "Auto-Reply Rule").IsSubscribe(), c.subscribe != 0);
    }
    // What the user wrote survives the throttle's own store of the reply rule.
    EXPECT_EQ(LoadRule(responder, "Auto-Reply Rule").GetReplyMessage().GetMessage().GetPlainText(),
              "Thanks for writing.");

    // Spans the rule file cannot hold are refused before anything is written.
    for (seconds refused : {seconds(-1), seconds(4294967296LL + 5)})
        EXPECT_FALSE(SetReplyThrottle(refused, responder)) << refused.count();
    // The last accepted case, 30 days or 2592000 seconds, is still in force. The larger refused
    // span is 2^32 + 5, which would turn into a 5 second throttle if it were cut to 32 bits.
    EXPECT_EQ(GetReplyThrottle(responder), seconds(86400 * 30));
}

// The settings of one kind find their rules missing on a list of the other kind, and fail
// without changing the list's kind or rules.
TEST_F(ListSettingsTest, SettingsOfTheOtherKindFailAndChangeNothing)
{
    CMailingList list = NewList(kindMailingList);
    CMailingList responder = NewList(kindAutoresponder);
    // The extra rule makes the responder's rules differ from the standard set, so the comparison
    // of names at the end can tell a restored set from one left alone.
    CRuleInMem stranger;
    stranger.SetName("stranger");
    AddRule(responder, stranger);

    EXPECT_FALSE(IsAddLeadConfirmed(responder));
    EXPECT_FALSE(SetAddLeadEnabled(true, responder));
    EXPECT_FALSE(SetAddLeadConfirmation(true, responder));
    // The getter has no way to report failure: a list without the throttle rule reads as zero, the
    // same as a responder with no throttle. Only the setter's result shows the difference.
    EXPECT_EQ(GetReplyThrottle(list), seconds(0));
    EXPECT_FALSE(SetReplyThrottle(seconds(60), list));
    CRuleInMem rule;
    EXPECT_FALSE(LoadAutoReplyRule(list, rule));

    EXPECT_TRUE(responder.IsAutoresponder());
    EXPECT_EQ(RuleNames(responder), AutoReplyRuleNames()); // the set was ensured first
    EXPECT_FALSE(list.IsAutoresponder());
    EXPECT_EQ(RuleNames(list), LeadRuleNames());
}

} // namespace
