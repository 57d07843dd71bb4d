/*
 * Tests a list's rules, each of which is spread over a record in the rule file, companion files
 * for its word, address and parse field lists, and five message templates, all named after the
 * rule file and the rule's id. CRule is the handle on the record, CRuleInMem holds a whole rule
 * for editing, and CRulesInMem loads the live rules of a file. Most tests save a filled rule, then
 * change, copy or delete it and compare the folder and the templates with what should be left. A
 * recurring point is what a save must leave alone: the half of a rule that was not asked for, and
 * messages that were not edited.
 */
#include "datalayer/CRule.h"

#include "ListStoreFixture.h"
#include "RecordLength.h"
#include "datalayer/CRuleInMem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace DataLayer;
using datalayertest::ListStoreFixture;

namespace {

// One extension for each of the five messages that FullRule fills.
const char* const kTemplateExtensions[] = {".rte", ".wfr", ".ftr", ".hdr", ".mts"};
// The rule file and its memo store (the lists of other lists to join or leave).
const std::set<std::string> kRuleFileOnly = {"7.RUL", "7.RUL.dat1", "7.RUL.dat2"};

class RuleTest : public ListStoreFixture {
protected:
    CRules OpenRules(const std::string& name = "7.RUL")
    {
        return CRules(folder_ / name, false, &templates_);
    }

    // A rule with every list, parse fields and every message filled.
    static CRuleInMem FullRule(const std::string& name)
    {
        CRuleInMem rule;
        rule.SetName(name);
        rule.SetUseSubjectWords(1);
        rule.SetReply(1);
        rule.SetNextRuleName("next");
        rule.SetMinTimeSinceLastReply(3600);
        rule.SetOtherListsToJoin("{A} {B}");
        rule.GetSubjectWords() = {"subscribe", "join"};
        rule.GetBodyWords() = {"please"};
        rule.GetFromAddresses().push_back("ann@example.org");
        rule.GetToAddresses().push_back("list@example.org");
        rule.GetForwardAddresses().push_back("boss@example.org");
        rule.GetPredefinedMessageAddresses().push_back("team@example.org");
        rule.GetParseFields() = {{"Name", "^Name: (.*)$", "$1", "Friend"}};
        rule.GetReplyMessage().SetBody("reply of " + name, false);
        rule.GetInvalidFormatReply().SetBody("invalid " + name, false);
        rule.GetFooterMessage().SetBody("footer " + name, false);
        rule.GetHeaderMessage().SetBody("header " + name, false);
        rule.GetPredefinedMessage().SetBody("predefined " + name, false);
        return rule;
    }

    // Builds a template's address as file name, id and extension: id 3 with ".rte" gives
    // "7.RUL.3.rte".
    static std::string Uri(unsigned id, const char* extension, const std::string& file = "7.RUL")
    {
        return file + "." + std::to_string(id) + extension;
    }
};

TEST_F(RuleTest, RecordLengthIsTheRuleFileFormats)
{
    // The forwarding's five overrides in characters of UTF-8.
    EXPECT_EQ(datalayertest::RecordLengthOf<CRules>("1.RUL"), 5187);
}

TEST_F(RuleTest, NewRuleIsEnabledWithoutConditionsOrActions)
{
    CRules rules = OpenRules();
    // Append(true) fills in the record's own defaults. They differ from those of a new CRuleInMem,
    // whose name, for example, is not empty.
    CRule rule = rules.GetAt(rules.Append(true));
    EXPECT_EQ(rule.GetId(), 1u);
    EXPECT_TRUE(rule.IsEnabled());
    EXPECT_EQ(rule.GetName(), "");
    EXPECT_FALSE(rule.IsUseSubjectWords());
    EXPECT_FALSE(rule.IsReply());
    EXPECT_EQ(rule.GetSendPredefinedMessage(), 0);
    EXPECT_EQ(rule.GetMemberMode(), 0);
    EXPECT_EQ(rule.GetBounceClasses(), 2);
    EXPECT_EQ(rule.GetMatchAny(), 0);
    EXPECT_EQ(rule.GetMinTimeSinceLastReply(), 0);
    EXPECT_EQ(rule.GetOtherListsToJoin(), "");
    // These columns stay empty and do not get the "0" that a flag would.
    for (int unused : {32, 49, 50, 57})
        EXPECT_EQ(rule.GetField(unused), "") << unused;
    EXPECT_EQ(rule.GetField(2), "1");
    EXPECT_EQ(rule.GetField(5), "0");
}

TEST_F(RuleTest, LowFlagsNeedAOneWhileLaterFlagsTakeAnyNumber)
{
    CRules rules = OpenRules();
    CRule rule = rules.GetAt(rules.Append(true));
    // "2" is written past the setters to show how the getters read it: column 5 counts as set only
    // for "1", while column 39 gives back the number itself.
    rule.SetField(5, "2");
    rule.SetField(39, "2");
    EXPECT_FALSE(rule.IsSubscribe());
    EXPECT_EQ(rule.GetSendPredefinedMessage(), 2);

    CRuleInMem loaded;
    // Loading into memory follows the same reading, so the first flag becomes 0 and the second
    // stays 2.
    loaded.LoadFrom(rule);
    EXPECT_EQ(loaded.GetSubscribe(), 0);
    EXPECT_EQ(loaded.GetSendPredefinedMessage(), 2);

    rule.SetSendPredefinedMessage(5); // a flag setter stores 1
    EXPECT_EQ(rule.GetField(39), "1");
    // The shift binds tighter than the bitwise or, so the value is 2^32 + 7, of which 7 is left.
    rule.SetMinTimeSinceLastReply(std::int64_t{1} << 32 | 7); // the low 32 bits
    EXPECT_EQ(rule.GetMinTimeSinceLastReply(), 7);
    rule.SetMinTimeSinceLastReply(-5);
    EXPECT_EQ(rule.GetMinTimeSinceLastReply(), -5);
}

TEST_F(RuleTest, CompanionsAreNamedAfterTheRuleFileAndId)
{
    CRules rules = OpenRules();
    // Ids count up from 1, so the record at index 2 has id 3, and a mix-up of index and id would
    // show in the file names.
    for (int i = 0; i < 3; ++i)
        rules.Append(true);
    CRule third = rules.GetAt(2);
    ASSERT_EQ(third.GetId(), 3u);
    FullRule("third").Save(third);

    // The rule file, its two memo files and seven list files. The templates are not among the
    // files of this folder and are checked on their own.
    std::set<std::string> expectedFiles = {
        "7.RUL",       "7.RUL.dat1",  "7.RUL.dat2",  "7.RUL.3.suw", "7.RUL.3.bow",
        "7.RUL.3.fra", "7.RUL.3.toa", "7.RUL.3.foa", "7.RUL.3.sma", "7.RUL.3.rpf"};
    EXPECT_EQ(FileNames(), expectedFiles);
    EXPECT_EQ(third.GetReplyTemplate().GetUri(), "7.RUL.3.rte");
    for (const char* extension : kTemplateExtensions)
        EXPECT_TRUE(TemplateExists(Uri(3, extension))) << extension;
    EXPECT_EQ(TemplateBody("7.RUL.3.rte"), "reply of third");
    EXPECT_EQ(TemplateBody("7.RUL.3.mts"), "predefined third");
}

TEST_F(RuleTest, DefaultRuleSavedWholeWritesItsDefaultsAndFiveEmptyTemplates)
{
    CRules rules = OpenRules();
    // Appended without defaults, so the values below come from the CRuleInMem that is saved into
    // it.
    CRule rule = rules.GetAt(rules.Append(false));
    CRuleInMem().Save(rule);

    EXPECT_EQ(rule.GetName(), "Enter a rule name here");
    EXPECT_TRUE(rule.IsEnabled());
    EXPECT_EQ(rule.GetSubjectOverrideText(), "$(Original-Subject)");
    EXPECT_EQ(rule.GetSubjectPrefix(), "[$(List-Name)]");
    EXPECT_EQ(rule.GetBounceClasses(), 2);
    EXPECT_FALSE(rule.IsForward());
    EXPECT_EQ(rule.GetShouldBeBounce(), 0);
    // An empty list gets no file, whereas each of the five messages gets a template even when its
    // body is empty.
    EXPECT_EQ(FileNames(), kRuleFileOnly);
    for (const char* extension : kTemplateExtensions) {
        EXPECT_TRUE(TemplateExists(Uri(rule.GetId(), extension))) << extension;
        EXPECT_EQ(TemplateBody(Uri(rule.GetId(), extension)), "");
    }
}

TEST_F(RuleTest, LoadReadsBackWhatASaveWrote)
{
    CRules rules = OpenRules();
    CRule rule = rules.GetAt(rules.Append(true));
    CRuleInMem saved = FullRule("whole");
    saved.GetSubjectWords().push_back(""); // an empty entry is kept as an empty record
    saved.Save(rule);

    CRuleInMem loaded;
    loaded.LoadFrom(rule);
    EXPECT_EQ(loaded.GetName(), "whole");
    EXPECT_EQ(loaded.GetUseSubjectWords(), 1);
    EXPECT_EQ(loaded.GetReply(), 1);
    EXPECT_EQ(loaded.GetNextRuleName(), "next");
    EXPECT_EQ(loaded.GetMinTimeSinceLastReply(), 3600);
    EXPECT_EQ(loaded.GetOtherListsToJoin(), "{A} {B}");
    // The order of the words is kept, along with the empty one at the end.
    EXPECT_EQ(loaded.GetSubjectWords(), (std::vector<std::string>{"subscribe", "join", ""}));
    EXPECT_EQ(loaded.GetBodyWords(), saved.GetBodyWords());
    EXPECT_EQ(loaded.GetFromAddresses(), saved.GetFromAddresses());
    EXPECT_EQ(loaded.GetToAddresses(), saved.GetToAddresses());
    EXPECT_EQ(loaded.GetForwardAddresses(), saved.GetForwardAddresses());
    EXPECT_EQ(loaded.GetPredefinedMessageAddresses(), saved.GetPredefinedMessageAddresses());
    EXPECT_EQ(loaded.GetParseFields(), saved.GetParseFields());
    EXPECT_EQ(loaded.GetFooterMessage().GetMessage().GetPlainText(), "footer whole");
    // A loaded message knows the template it came from, which is what a later save compares with
    // its own target.
    EXPECT_EQ(loaded.GetReplyMessage().GetTemplateUri(), Uri(rule.GetId(), ".rte"));
}

// SaveTo takes two flags, the first for the conditions and the second for the actions. The test
// changes both halves in memory, saves one at a time and checks that the other half still has its
// old values in the record, the list files and the templates.
TEST_F(RuleTest, SavingOnePartLeavesTheOtherPartAlone)
{
    CRules rules = OpenRules();
    CRule rule = rules.GetAt(rules.Append(true));
    CRuleInMem original = FullRule("original");
    original.Save(rule);

    CRuleInMem edited;
    // Loaded from the rule first, so just the values changed below differ from what is stored.
    edited.LoadFrom(rule);
    edited.SetName("edited");
    edited.SetUseSubjectWords(0);
    edited.GetSubjectWords() = {"other"};
    edited.GetFromAddresses().clear();
    edited.GetParseFields().clear();
    edited.SetMinTimeSinceLastReply(0);
    edited.SetReply(0);
    edited.SetNextRuleName("");
    edited.GetForwardAddresses().clear();
    edited.GetReplyMessage().SetBody("edited reply", false);

    // A copy is saved, so the second round starts from the same edited state.
    CRuleInMem conditionsOnly = edited;
    // Conditions only. The minimum time since the last reply belongs to this half, as do the parse
    // fields, while the next rule's name and the forward addresses belong to the actions.
    conditionsOnly.SaveTo(true, false, rule);
    CRuleInMem afterConditions;
    afterConditions.LoadFrom(rule);
    EXPECT_EQ(afterConditions.GetName(), "edited");
    EXPECT_EQ(afterConditions.GetUseSubjectWords(), 0);
    EXPECT_EQ(afterConditions.GetSubjectWords(), std::vector<std::string>{"other"});
    EXPECT_TRUE(afterConditions.GetFromAddresses().empty());
    EXPECT_TRUE(afterConditions.GetParseFields().empty());
    EXPECT_EQ(afterConditions.GetMinTimeSinceLastReply(), 0);
    // the actions as they were
    EXPECT_EQ(afterConditions.GetReply(), 1);
    EXPECT_EQ(afterConditions.GetNextRuleName(), "next");
    EXPECT_EQ(afterConditions.GetForwardAddresses(), original.GetForwardAddresses());
    // The edited reply was not written, although the message in memory was marked as changed.
    EXPECT_EQ(TemplateBody(Uri(rule.GetId(), ".rte")), "reply of original");

    // Brings both halves back to the original, so the second round does not build on the first.
    original.Save(rule);
    CRuleInMem actionsOnly = edited;
    actionsOnly.SaveTo(false, true, rule);
    CRuleInMem afterActions;
    afterActions.LoadFrom(rule);
    EXPECT_EQ(afterActions.GetReply(), 0);
    EXPECT_EQ(afterActions.GetNextRuleName(), "");
    EXPECT_TRUE(afterActions.GetForwardAddresses().empty());
    EXPECT_EQ(TemplateBody(Uri(rule.GetId(), ".rte")), "edited reply");
    // the conditions as they were
    EXPECT_EQ(afterActions.GetUseSubjectWords(), 1);
    EXPECT_EQ(afterActions.GetSubjectWords(), original.GetSubjectWords());
    EXPECT_EQ(afterActions.GetFromAddresses(), original.GetFromAddresses());
    EXPECT_EQ(afterActions.GetParseFields(), original.GetParseFields());
    EXPECT_EQ(afterActions.GetMinTimeSinceLastReply(), 3600);
}

TEST_F(RuleTest, UneditedMessagesAreNotWrittenBackIntoTheirOwnTemplates)
{
    CRules rules = OpenRules();
    CRule rule = rules.GetAt(rules.Append(true));
    FullRule("first").Save(rule);

    CRuleInMem loaded;
    loaded.LoadFrom(rule);
    // Changes the footer behind the loaded rule's back. The copy in memory still has the old text
    // but counts as unedited.
    PutTemplateBody(Uri(rule.GetId(), ".ftr"), "changed meanwhile");
    loaded.Save(rule);
    EXPECT_EQ(TemplateBody(Uri(rule.GetId(), ".ftr")), "changed meanwhile");

    CRule second = rules.GetAt(rules.Append(true)); // another rule receives every message
    loaded.Save(second);
    // The target's template is not the one the message was loaded from, so the message is written
    // although nobody edited it.
    EXPECT_EQ(TemplateBody(Uri(second.GetId(), ".hdr")), "header first");
}

TEST_F(RuleTest, DeleteLeavesNoCompanionBehind)
{
    CRules rules = OpenRules();
    CRule rule = rules.GetAt(rules.Append(true));
    FullRule("doomed").Save(rule);
    // DeleteRule also removes the list files and templates, while Delete on the record only marks
    // it.
    rules.DeleteRule(0);

    // The handle taken before the deletion still refers to the same record and sees its new state.
    EXPECT_TRUE(rule.IsDeleted());
    // The memo files belong to the rule file as a whole and therefore stay.
    EXPECT_EQ(FileNames(), kRuleFileOnly);
    for (const char* extension : kTemplateExtensions)
        EXPECT_FALSE(TemplateExists(Uri(rule.GetId(), extension))) << extension;
}

TEST_F(RuleTest, UpgradeCreatesNoFileForAnEmptyList)
{
    CRules rules = OpenRules();
    CRule rule = rules.GetAt(rules.Append(true));
    CRuleInMem onlyWords;
    // The one filled list is the one that may have a file after the upgrade.
    onlyWords.GetBodyWords() = {"word"};
    onlyWords.Save(rule);
    rules.UpgradeCompanionFiles();
    EXPECT_EQ(FileNames(),
              (std::set<std::string>{"7.RUL", "7.RUL.dat1", "7.RUL.dat2", "7.RUL.1.bow"}));
}

TEST_F(RuleTest, CopyTakesTheLiveRulesWithNewIdsAndTheirOwnTemplates)
{
    CRules source = OpenRules("7.RUL");
    for (const char* name : {"first", "second", "third"}) {
        CRule rule = source.GetAt(source.Append(true));
        FullRule(name).Save(rule);
    }
    // Leaves a deleted record between two live ones, which the copy has to skip.
    source.DeleteRule(1);

    CRules target = OpenRules("9.RUL");
    CRule old = target.GetAt(target.Append(true));
    // Gives the target a rule with id 1 and messages of its own, which the copy must replace.
    FullRule("old").Save(old);
    target.CopyFrom(source);

    ASSERT_EQ(target.GetCount(), 2);
    CRulesInMem copies(target);
    copies.Load();
    ASSERT_EQ(copies.GetCount(), 2u);
    EXPECT_EQ(copies.GetAt(0).GetName(), "first");
    EXPECT_EQ(copies.GetAt(1).GetName(), "third");
    // The emptied file numbers its rules from 1 again; the old rule's messages went with it.
    EXPECT_EQ(target.GetAt(0).GetId(), 1u);
    EXPECT_EQ(target.GetAt(1).GetId(), 2u);
    EXPECT_EQ(copies.GetAt(1).GetSubjectWords(), (std::vector<std::string>{"subscribe", "join"}));
    // Id 1 was used by "old", so this also shows that its reply did not survive under the reused
    // address.
    EXPECT_EQ(TemplateBody(Uri(1, ".rte", "9.RUL")), "reply of first");
    // "third" has id 3 in the source and id 2 here, so its messages are written under a new
    // address.
    EXPECT_EQ(TemplateBody(Uri(2, ".rte", "9.RUL")), "reply of third");
    EXPECT_EQ(TemplateBody(Uri(2, ".ftr", "9.RUL")), "footer third");
    // The source keeps its own template, so deleting the copy later cannot take it away.
    EXPECT_EQ(TemplateBody(Uri(3, ".rte", "7.RUL")), "reply of third");
}

TEST_F(RuleTest, LoadAllSkipsDeletedRecordsWithoutGaps)
{
    CRules rules = OpenRules();
    for (const char* name : {"live one", "deleted", "live two"}) {
        CRuleInMem rule;
        rule.SetName(name);
        CRule record = rules.GetAt(rules.Append(true));
        rule.Save(record);
    }
    // Marks the record only, so the file still holds three records while two are loaded, and the
    // second live rule moves from index 2 to index 1.
    rules.GetAt(1).Delete();
    CRulesInMem inMemory(rules);
    inMemory.Load();
    ASSERT_EQ(inMemory.GetCount(), 2u);
    EXPECT_EQ(inMemory.GetAt(0).GetName(), "live one");
    EXPECT_EQ(inMemory.GetAt(1).GetName(), "live two");
}

} // namespace
