/*
 * Checks that mailing lists and autoresponders hold exactly the rules of their kind, in order,
 * after creation, repeated application, damage or a kill. The tests make lists in a scratch store,
 * change their rules through CRuleInMem or raw records, run EnsureBuiltInRules or a narrower call,
 * and read the result back by name or as flag strings. The expected values sit in two tables that
 * the first test and the creation kill test share. The kill tests let a child process work on the
 * same files through stores of its own, then examine and repair what it left from the parent.
 */
#include "applydaemon/AddLeadMigration.h"
#include "applydaemon/ApplyRuleSet.h"
#include "applydaemon/BuiltInRules.h"
#include "applydaemon/DefaultConfirmation.h"
#include "applydaemon/NamedRules.h"
#include "applydaemon/RuleSetDefinition.h"
#include "engine/TemplateRepository.h"

#include "RuleSetFixture.h"
#include "support/KilledChild.h"
#include "support/TestSupport.h"
#include "utility/runtime/LastError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace DataLayer;
using namespace ApplyDaemon;

namespace {

// The fields the rule sets write, as stored: the flags as one digit each, in this order:
// enabled, sender blocked, reply to tracked message, From condition, From active members, From
// inactive members, subscribe, unsubscribe, reply, change member mode, member mode, stop.
struct RuleFields {
    std::string name;
    std::string flags;
    std::string next;
    std::int64_t minTime = 0;

    // Compares the members in declaration order, which lets EXPECT_EQ compare whole vectors of
    // rules.
    bool operator==(const RuleFields&) const = default;
};

// GoogleTest finds this function by argument lookup and uses it to show a differing rule in
// readable form instead of as raw bytes.
void PrintTo(const RuleFields& f, std::ostream* out)
{
    *out << "{\"" << f.name << "\", " << f.flags << ", \"" << f.next << "\", " << f.minTime << "}";
}

// Reads the live rules of a list in stored order. Deleted records keep their index and are
// skipped, so the result can be shorter than GetCount().
std::vector<RuleFields> StoredFields(const CMailingList& list)
{
    std::vector<RuleFields> stored;
    CRules rules = list.GetRules();
    for (int index = 0; index < rules.GetCount(); ++index) {
        CRule r = rules.GetAt(index);
        if (r.IsDeleted())
            continue;
        std::string flags;
        // The order here must match the flag strings in the tables below. For example,
        // "001101000000" reads as disabled, reply to tracked message, From condition set, active
        // members no, inactive members yes, and the rest 0.
        for (int flag : {int(r.IsEnabled()), r.GetShouldSenderBeBlocked(),
                         r.GetShouldBeReplyToTrackedMessage(), int(r.IsUseFromAddresses()),
                         int(r.IsFromActiveMembers()), int(r.IsFromInactiveMembers()),
                         int(r.IsSubscribe()), int(r.IsUnsubscribe()), int(r.IsReply()),
                         r.GetChangeMemberMode(), r.GetMemberMode(), int(r.IsStopProcessing())})
            flags += std::to_string(flag);
        stored.push_back({r.GetName(), flags, r.GetNextRuleName(), r.GetMinTimeSinceLastReply()});
    }
    return stored;
}

// The order of the rows is part of the expectation, and minTime is left at its default 0. Several
// rules name a next rule that is not their neighbour: "Add Confirmed Lead Rule" and "Add Lead
// Rule" both lead to "Finalize Adding Lead" at the end.
const std::vector<RuleFields> kLeadFields = {
    {"Ignore Blocked", "110000000001", ""},
    {"Add Confirmed Lead Rule", "001101000000", "Finalize Adding Lead"},
    {"Lead Already Added Rule", "000111000000", "Remove Only Members Rule"},
    {"Add Lead Rule", "000000100010", "Finalize Adding Lead"},
    {"Remove Only Members Rule", "100111000000", "Lead Removal Rule"},
    {"Stop 2", "100000000001", ""},
    {"Lead Removal Rule", "000000010001", ""},
    {"Stop", "100000000001", ""},
    {"Finalize Adding Lead", "100000000101", ""},
};
// "Reply Throttle" names "Ignore Subscribers" as its next rule, although "Stop" stands between the
// two, so both the position and the name matter.
const std::vector<RuleFields> kAutoReplyFields = {
    {"Ignore Blocked", "110000000001", ""},
    {"Reply Throttle", "100000000000", "Ignore Subscribers"},
    {"Stop", "100000000001", ""},
    {"Ignore Subscribers", "000111000001", ""},
    {"Auto-Reply Rule", "100000000001", ""},
};

class BuiltInRuleSetsTest : public rulesettest::RuleSetFixture {
protected:
    // Seeded anew for each test, so the kills fall at different moments from run to run and a
    // failure may not repeat.
    std::mt19937 random_{std::random_device{}()};

    std::filesystem::path RuleFile(const CMailingList& list) const
    {
        return folder_ / (std::to_string(list.GetId()) + ".RUL");
    }

    // Runs `work` on stores of its own in a child process, over and over, until a kill.
    void RunUntilKilled(const std::function<void(CMailingLists&)>& work)
    {
        // The child opens the store files itself instead of using the fixture's objects. Its loop
        // has no exit, and progress is reported only after a complete pass of `work`.
        pid_t child = testsupport::StartChild([this, &work] {
            TemplateRepository templates(folder_ / "messages.db3");
            CMailingLists lists(folder_ / "LISTS.CST", false, &templates, nullptr);
            for (;;) {
                work(lists);
                testsupport::ReportProgress();
            }
        });
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_GT(child, 0);
        // A false result means the child ended before the kill, for instance through a crash in
        // `work`, and that is a failure in its own right.
        EXPECT_TRUE(testsupport::KillAtRandom(child, random_, 5'000, 300'000))
            << "the child stopped on its own";
    }
};

TEST_F(BuiltInRuleSetsTest, NewListsGetTheRulesOfTheirKindInOrder)
{
    CMailingList list = NewList(kindMailingList);
    CMailingList responder = NewList(kindAutoresponder);

    EXPECT_EQ(StoredFields(list), kLeadFields);
    EXPECT_EQ(StoredFields(responder), kAutoReplyFields);
    EXPECT_FALSE(list.IsAutoresponder());
    EXPECT_TRUE(responder.IsAutoresponder());

    // The confirmation request of a new list is the data folder's file, as the program ships it.
    CMessage confirmation = LoadRule(list, "Add Lead Rule").GetReplyMessage().GetMessage();
    EXPECT_EQ(confirmation.GetSubject(), "Please confirm your subscription to $(List-Name)");
    EXPECT_NE(confirmation.GetPlainText().find("simply reply to this message"),
              std::string::npos);
    EXPECT_TRUE(IsRuleSetInPlace(MakeLeadRuleSet(), list));
    // The counter-check: the same list must not pass for the other kind, so a function that
    // returned true for everything would be caught.
    EXPECT_FALSE(IsRuleSetInPlace(MakeAutoReplyRuleSet(), list));
}

TEST_F(BuiltInRuleSetsTest, ApplyingAgainWritesNothingAndKeepsTheKind)
{
    CMailingList list = NewList(kindMailingList);
    CMailingList responder = NewList(kindAutoresponder);
    // Whole files are compared rather than StoredFields, because an appended record, a deleted one
    // or a changed field outside the twelve flags would show up only here.
    std::string listBytes = testsupport::ReadFileBytes(RuleFile(list));
    std::string responderBytes = testsupport::ReadFileBytes(RuleFile(responder));

    EXPECT_TRUE(ApplyDaemon::EnsureBuiltInRules(list));
    EXPECT_TRUE(ApplyDaemon::EnsureBuiltInRules(responder));
    EXPECT_TRUE(ApplyRuleSet(MakeLeadRuleSet(), list));
    list.UpgradeCompanionFiles(); // the store's reopen, through its hook

    EXPECT_EQ(testsupport::ReadFileBytes(RuleFile(list)), listBytes);
    EXPECT_EQ(testsupport::ReadFileBytes(RuleFile(responder)), responderBytes);
    EXPECT_FALSE(list.IsAutoresponder());
    EXPECT_TRUE(responder.IsAutoresponder());
}

TEST_F(BuiltInRuleSetsTest, ReapplyingDeletesStrangersAndKeepsWhatTheUserSet)
{
    CMailingList list = NewList();
    CRuleInMem removal = LoadRule(list, "Lead Removal Rule");
    // A new set has this rule disabled, so finding it enabled after the repair proves that the
    // user's value was kept and not just written afresh.
    removal.SetEnabled(1);
    removal.SetUseSubjectWords(1);
    removal.GetSubjectWords() = {"unsubscribe", "remove"};
    removal.GetParseFields() = {{"Email", "^Email: (.*)$", "$1", ""}};
    removal.GetReplyMessage().SetBody("You have left the list.", false);
    CRule removalRecord = list.GetRules().GetAt(FindRuleByName(list.GetRules(), "Lead Removal Rule"));
    // Saves over the existing record, so the list still holds one rule of this name.
    removal.Save(removalRecord);

    CRuleInMem stranger;
    stranger.SetName("My own rule");
    stranger.GetSubjectWords() = {"hello"};
    stranger.GetReplyMessage().SetBody("stranger's reply", false);
    int strangerIndex = AddRule(list, stranger);
    // The id is read before the repair because the names of the rule's companion files contain it,
    // and the record is to be deleted.
    unsigned strangerId = list.GetRules().GetAt(strangerIndex).GetId();
    // A built-in rule renamed by hand is no longer that rule: names count byte for byte.
    CRule stop = list.GetRules().GetAt(FindRuleByName(list.GetRules(), "Stop"));
    stop.SetName("stop");
    // Disabled so that the enabled "Stop" found later cannot be this record under its old name.
    stop.SetEnabled(0);

    ASSERT_TRUE(ApplyDaemon::EnsureBuiltInRules(list));

    EXPECT_EQ(RuleNames(list), LeadRuleNames());
    CRuleInMem kept = LoadRule(list, "Lead Removal Rule");
    EXPECT_EQ(kept.GetEnabled(), 1);
    // This flag was not touched above; it comes from the rule set and must survive next to the
    // user's own settings.
    EXPECT_EQ(kept.GetUnsubscribe(), 1);
    EXPECT_EQ(kept.GetSubjectWords(), (std::vector<std::string>{"unsubscribe", "remove"}));
    EXPECT_EQ(kept.GetParseFields(), removal.GetParseFields());
    EXPECT_EQ(kept.GetReplyMessage().GetMessage().GetPlainText(), "You have left the list.");
    EXPECT_EQ(LoadRule(list, "Stop").GetEnabled(), 1); // a fresh one
    // Deleting the stranger has to take its companions along in both places: the reply template in
    // the template store and the subject words in the data folder.
    EXPECT_FALSE(TemplateExists(std::to_string(list.GetId()) + ".RUL." +
                                std::to_string(strangerId) + ".rte"));
    EXPECT_FALSE(std::filesystem::exists(
        folder_ / (std::to_string(list.GetId()) + ".RUL." + std::to_string(strangerId) + ".suw")));
}

// Rules stored in another order, one of them twice: each ends up once, in its place, with the
// content of its first occurrence.
TEST_F(BuiltInRuleSetsTest, RulesOutOfOrderAndDuplicatesAreSortedAndMerged)
{
    CMailingList list = NewList();
    // Clears the rules a new list starts with, so that the records added below are the only live
    // ones.
    list.GetRules().DeleteAll({});
    std::vector<std::string> stored = LeadRuleNames();
    std::reverse(stored.begin(), stored.end());
    // Ten rules result from nine names. The two copies of "Finalize Adding Lead" get "marker 0"
    // and "marker 1", and "Ignore Blocked", first in the set and so last in the reversed order,
    // gets "marker 9".
    stored.insert(stored.begin(), "Finalize Adding Lead"); // first of two
    for (std::size_t i = 0; i < stored.size(); ++i) {
        CRuleInMem rule;
        rule.SetName(stored[i]);
        rule.GetBodyWords() = {"marker " + std::to_string(i)};
        AddRule(list, rule);
    }

    ASSERT_TRUE(ApplyDaemon::EnsureBuiltInRules(list));

    EXPECT_EQ(RuleNames(list), LeadRuleNames());
    // "marker 0" and not "marker 1" shows that the first occurrence won.
    EXPECT_EQ(LoadRule(list, "Finalize Adding Lead").GetBodyWords(),
              std::vector<std::string>{"marker 0"});
    EXPECT_EQ(LoadRule(list, "Ignore Blocked").GetBodyWords(),
              std::vector<std::string>{"marker 9"});
    EXPECT_TRUE(IsRuleSetInPlace(MakeLeadRuleSet(), list));
}

// An older version's one-step subscription: "Add Lead Rule" welcomed and forwarded itself.
TEST_F(BuiltInRuleSetsTest, AnOldAddLeadRuleIsSplitIntoTwoSteps)
{
    CMailingList list = NewList();
    list.GetRules().DeleteAll({});
    for (const std::string& name : LeadRuleNames()) {
        // The second step is left out, so the call under test has to create it.
        if (name == "Finalize Adding Lead")
            continue;
        CRuleInMem rule;
        rule.SetName(name);
        if (name == "Add Lead Rule") {
            // The settings from here on are meant to part ways: the condition and the subscribing
            // stay with this rule, while reply, forward, stop and the welcome text move to the new
            // second step.
            rule.SetEnabled(1);
            rule.SetUseSubjectWords(1);
            rule.GetSubjectWords() = {"subscribe"};
            rule.SetSubscribe(1);
            rule.SetReply(1);
            rule.SetStopProcessing(1);
            rule.SetForward(1);
            rule.GetForwardAddresses().push_back("owner@example.org");
            rule.GetReplyMessage().SetBody("Welcome aboard!", false);
        }
        AddRule(list, rule);
    }

    ASSERT_TRUE(EnsureLeadRuleSet(list));

    EXPECT_EQ(RuleNames(list), LeadRuleNames());
    CRuleInMem addLead = LoadRule(list, "Add Lead Rule");
    EXPECT_EQ(addLead.GetEnabled(), 1);
    EXPECT_EQ(addLead.GetSubjectWords(), std::vector<std::string>{"subscribe"});
    EXPECT_EQ(addLead.GetSubscribe(), 1);
    EXPECT_EQ(addLead.GetReply(), 0);
    EXPECT_EQ(addLead.GetForward(), 0);
    EXPECT_EQ(addLead.GetStopProcessing(), 0);
    // Member mode is 1 here and "Finalize Adding Lead" changes it to 0, so the two steps differ in
    // the mode they leave a member in.
    EXPECT_EQ(addLead.GetMemberMode(), 1);
    EXPECT_EQ(addLead.GetNextRuleName(), "Finalize Adding Lead");
    // The welcome text has moved on, and the default confirmation request has taken its place in
    // the first step.
    EXPECT_EQ(addLead.GetReplyMessage().GetMessage().GetSubject(),
              "Please confirm your subscription to $(List-Name)");
    CRuleInMem finalize = LoadRule(list, "Finalize Adding Lead");
    EXPECT_EQ(finalize.GetEnabled(), 1);
    EXPECT_EQ(finalize.GetSubscribe(), 0);
    EXPECT_EQ(finalize.GetChangeMemberMode(), 1);
    EXPECT_EQ(finalize.GetMemberMode(), 0);
    EXPECT_EQ(finalize.GetReply(), 1);
    EXPECT_EQ(finalize.GetForward(), 1);
    EXPECT_EQ(finalize.GetForwardAddresses().size(), 1u);
    EXPECT_EQ(finalize.GetReplyMessage().GetMessage().GetPlainText(), "Welcome aboard!");
    EXPECT_TRUE(finalize.GetSubjectWords().empty()); // conditions stay with "Add Lead Rule"

    // Converted once: the next reopen finds the two steps and leaves them.
    ASSERT_TRUE(ApplyDaemon::EnsureBuiltInRules(list));
    // A newly made "Finalize Adding Lead" has the reply flag 0, so the 1 shows that the converted
    // rule was kept and not replaced by a fresh one.
    EXPECT_EQ(LoadRule(list, "Finalize Adding Lead").GetReply(), 1);
    EXPECT_EQ(LoadRule(list, "Add Lead Rule").GetReply(), 0);
}

// Without a readable confirmation file a new list still gets its rules, the request empty.
TEST_F(BuiltInRuleSetsTest, WithoutTheConfirmationFileTheRequestIsEmpty)
{
    std::filesystem::path path = GetDefaultConfirmationPath();
    std::filesystem::remove(path);
    CMailingList missing = NewList();
    // A directory in the file's place covers the second case: the path exists, yet reading it as a
    // file fails.
    std::filesystem::create_directory(path); // there, but no file to read
    CMailingList unreadable = NewList();
    std::filesystem::remove(path);

    for (const CMailingList& list : {missing, unreadable}) {
        EXPECT_EQ(RuleNames(list), LeadRuleNames());
        CMessage confirmation = LoadRule(list, "Add Lead Rule").GetReplyMessage().GetMessage();
        EXPECT_EQ(confirmation.GetSubject(), "");
        EXPECT_EQ(confirmation.GetPlainText(), "");
    }
}

TEST_F(BuiltInRuleSetsTest, TheShippedConfirmationIsInstalledOnceWithCrLf)
{
    std::filesystem::path path = GetDefaultConfirmationPath();
    std::string installed = testsupport::ReadFileBytes(path);
    // The first line feed must directly follow a carriage return. A file without any line break
    // fails too: both searches give npos, and npos + 1 wraps round to 0.
    EXPECT_EQ(installed.find("\n"), installed.find("\r\n") + 1);
    EXPECT_EQ(installed.find("Subject: Please confirm"), 0u);
    std::size_t lines = std::count(installed.begin(), installed.end(), '\n');
    // Equal counts rule out a text in which only some of the lines were converted.
    EXPECT_EQ(std::count(installed.begin(), installed.end(), '\r'), lines);

    testsupport::WriteFileBytes(path, "Subject: Our own words\r\n\r\nReply, please.\r\n");
    // Installing again succeeds without overwriting the file that is there, so a confirmation the
    // user has rewritten stays and is given to new lists.
    EXPECT_TRUE(InstallDefaultConfirmation());
    EXPECT_EQ(LoadDefaultConfirmation().GetSubject(), "Our own words");
    CMailingList list = NewList();
    EXPECT_EQ(LoadRule(list, "Add Lead Rule").GetReplyMessage().GetMessage().GetSubject(),
              "Our own words");
}

TEST_F(BuiltInRuleSetsTest, ADeletedListGetsNoRules)
{
    CMailingList list = NewList();
    list.Delete({});
    // Drops any earlier message, so that the text checked below can only come from the two refused
    // calls.
    ClearLastErrorMessage();

    EXPECT_FALSE(ApplyRuleSet(MakeLeadRuleSet(), list));
    EXPECT_FALSE(ApplyDaemon::EnsureBuiltInRules(list));
    EXPECT_NE(GetLastErrorMessage().find("has been deleted"), std::string::npos);
    EXPECT_EQ(list.GetRules().GetCount(), 0);
}

// A kill -9 at any moment of creating lists leaves lists whose next reopen gives them exactly
// the rules of their kind, with the values of a new rule set.
TEST_F(BuiltInRuleSetsTest, AKillWhileListsAreCreatedLeavesNothingTheNextReopenCannotMend)
{
    // Each round starts from the files the last kill left behind, so later children also work on a
    // store that may hold a half-made list.
    for (int round = 0; round < 5; ++round)
        RunUntilKilled([](CMailingLists& lists) {
            DataLayer::CreateMailingList(lists, kindMailingList);
            DataLayer::CreateMailingList(lists, kindAutoresponder);
        });

    int checked = 0;
    for (int index = 0; index < lists_.GetCount(); ++index) {
        // The children's lists are read through the parent's own store object, which was opened
        // before they existed.
        CMailingList list = lists_.GetAt(index);
        if (list.IsDeleted())
            continue;
        ASSERT_TRUE(ApplyDaemon::EnsureBuiltInRules(list)) << GetLastErrorMessage();
        // The kind is asked of the list itself, since the kill may have come while either kind was
        // being made. It decides which table has to match.
        EXPECT_EQ(StoredFields(list), list.IsAutoresponder() ? kAutoReplyFields : kLeadFields)
            << "list " << index;
        if (!list.IsAutoresponder()) {
            EXPECT_EQ(LoadRule(list, "Add Lead Rule").GetReplyMessage().GetMessage().GetSubject(),
                      "Please confirm your subscription to $(List-Name)");
        }
        ++checked;
    }
    // With too few lists the loop above would pass without having tested much, so a minimum is
    // required.
    EXPECT_GE(checked, 5) << "the children made almost no lists: the test proved little";
}

// A kill -9 while a list's set is repaired (a stranger appeared, every rule is copied to a new
// record) never loses a rule the user set up: it stays the first rule of its name until its
// copy is complete, and the next reopen completes the repair.
TEST_F(BuiltInRuleSetsTest, AKillWhileTheSetIsRepairedLosesNothingTheUserSet)
{
    CMailingList list = NewList();
    CRuleInMem removal = LoadRule(list, "Lead Removal Rule");
    removal.SetEnabled(1);
    removal.GetSubjectWords() = {"leave"};
    removal.GetReplyMessage().SetBody("Goodbye.", false);
    CRule removalRecord =
        list.GetRules().GetAt(FindRuleByName(list.GetRules(), "Lead Removal Rule"));
    removal.Save(removalRecord);
    // The index is handed to the child instead of the `list` object, because the child must reach
    // the list through the store it opened itself.
    int listIndex = list.GetIndex();
    // Taken before any repair as the base for the check at the end.
    int recordsBefore = list.GetRules().GetCount();

    for (int round = 0; round < 5; ++round) {
        RunUntilKilled([listIndex](CMailingLists& lists) {
            CMailingList repaired = lists.GetAt(listIndex);
            CRuleInMem stranger;
            stranger.SetName("stranger");
            // Adding a rule that does not belong puts the set out of order again, so each pass of
            // the child's loop has a repair to do that the kill can interrupt.
            AddRule(repaired, stranger);
            ApplyDaemon::EnsureBuiltInRules(repaired);
        });
        // Looked at before the parent repairs anything: the user's words and reply must be found
        // in whatever state the kill left.
        CRuleInMem first = LoadRule(list, "Lead Removal Rule");
        EXPECT_EQ(first.GetSubjectWords(), std::vector<std::string>{"leave"}) << round;
        EXPECT_EQ(first.GetReplyMessage().GetMessage().GetPlainText(), "Goodbye.") << round;

        // Also brings the list back to a complete set, so the next round starts from a known
        // state.
        ASSERT_TRUE(ApplyDaemon::EnsureBuiltInRules(list)) << GetLastErrorMessage();
        EXPECT_EQ(RuleNames(list), LeadRuleNames());
        CRuleInMem kept = LoadRule(list, "Lead Removal Rule");
        EXPECT_EQ(kept.GetEnabled(), 1);
        EXPECT_EQ(kept.GetSubjectWords(), std::vector<std::string>{"leave"});
        EXPECT_EQ(kept.GetReplyMessage().GetMessage().GetPlainText(), "Goodbye.");
    }
    // Deleted records still count, so the number grows with repairs: one stranger and nine copied
    // rules add ten records, just over the bound.
    EXPECT_GT(list.GetRules().GetCount(), recordsBefore + 9)
        << "no child repaired anything: the test proved nothing";
}

} // namespace
