/*
 * Tests the table of mailing lists and what hangs on each list: rules, follow-ups, custom fields
 * and actions in companion files named after the list's id, and members in a database next to the
 * table. Most tests create lists with NewList, fill them with FillCompanions and AddMember, then
 * copy, delete or look them up and compare the fields, the files in the folder and the signals
 * raised. Two tests without the fixture check the schedule functions by themselves, and a later
 * one checks that a list's activity applies them at the clock's time. Settings and installed rule
 * sets outlive a single list, so the tests that change them put them back.
 */
#include "datalayer/CMailingList.h"

#include "ListStoreFixture.h"
#include "RecordLength.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CRuleInMem.h"
#include "datalayer/ListSchedule.h"
#include "support/FixedClock.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace DataLayer;
using boost::posix_time::time_from_string;
using datalayertest::ListStoreFixture;

namespace {

// "{8-4-4-4-12}" hexadecimal digits, upper case but for the third group.
bool IsRecordKeyGuid(const std::string& text)
{
    // U stands for a digit or an upper-case hexadecimal letter, l for a digit or a lower-case one,
    // and every other character for itself.
    const std::string shape = "{UUUUUUUU-UUUU-llll-UUUU-UUUUUUUUUUUU}";
    if (text.size() != shape.size())
        return false;
    // The equal lengths checked above keep text[i] within range.
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char c = text[i];
        bool digit = c >= '0' && c <= '9';
        // Picks the test by the shape's character: a lower-case "a" passes at an l but fails at a
        // U, and a dash or brace must match exactly.
        bool fits = shape[i] == 'U'   ? digit || (c >= 'A' && c <= 'F')
                    : shape[i] == 'l' ? digit || (c >= 'a' && c <= 'f')
                                      : c == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

class MailingListTest : public ListStoreFixture {
protected:
    CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, &signals_};
    DataChangeSignals signals_;

    // Goes through CreateMailingList rather than Append, which sets the kind and asks for the
    // built-in rules. A record that was merely appended is an autoresponder.
    CMailingList NewList(const std::string& name, int kind = kindMailingList)
    {
        CMailingList list = lists_.GetAt(CreateMailingList(lists_, kind));
        list.SetName(name);
        return list;
    }

    static void AddMember(CMailingList& list, const std::string& email)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        list.GetMembers().Insert(member);
    }

    // Three rule records (the second deleted), two follow-ups, one custom field, one action.
    static void FillCompanions(CMailingList& list)
    {
        CRules rules = list.GetRules();
        for (const char* name : {"first", "second", "third"}) {
            CRule record = rules.GetAt(rules.Append(true));
            CRuleInMem rule;
            rule.SetName(name);
            rule.GetSubjectWords() = {"subscribe"};
            rule.GetReplyMessage().SetBody(std::string("reply ") + name, false);
            rule.Save(record);
        }
        // The record at index 1 stays in the file marked deleted, so later copies and deletions
        // meet a gap between two live rules.
        rules.DeleteRule(1);
        CFollowUps followUps = list.GetFollowUps();
        // The second entry keeps its default delay and an unedited message, so both a filled and
        // an unfilled follow-up are saved.
        std::vector<CFollowUpInMem> sequence(2);
        sequence[0].name = "day one";
        sequence[0].delay = 1440;
        sequence[0].message.SetBody("welcome", false);
        sequence[1].name = "day two";
        SaveFollowUpsInMem(sequence, followUps);
        CCustomFields fields = list.GetCustomFields();
        fields.GetAt(fields.Append(true)).SetName("Company");
        CActions actions = list.GetActions();
        CAction action = actions.GetAt(actions.Append(true));
        action.SetEmail("ann@example.org");
        action.SetType(CAction::typeSubscribe);
    }

    // Finds the files that belong to one list by the start of their names. The dot in the prefix
    // matters: "1." does not match 12.RUL, whereas "1" alone would. The lists' table and the
    // members file never match, as their names start with letters.
    std::set<std::string> CompanionFiles(int id) const
    {
        std::set<std::string> companions;
        std::string prefix = std::to_string(id) + ".";
        for (const std::string& name : FileNames())
            if (name.rfind(prefix, 0) == 0)
                companions.insert(name);
        return companions;
    }
};

TEST_F(MailingListTest, RecordLengthIsTheListFileFormats)
{
    EXPECT_EQ(datalayertest::RecordLengthOf<CMailingLists>(
                  "LISTS.CST", static_cast<DataChangeSignals*>(nullptr)),
              12063); // name, description and loop address in characters of UTF-8
}

TEST_F(MailingListTest, NewListHasAGuidAndTheDefaultsOfANewList)
{
    std::vector<std::pair<std::string, std::string>> renames;
    // Connected before Append, because appending with defaults already writes the name and so
    // raises the signal.
    signals_.ListRenamed.connect([&renames](const std::string& guid, const std::string& name) {
        renames.emplace_back(guid, name);
    });
    // A plain Append, without CreateMailingList, so the values below are those of the record
    // alone.
    CMailingList list = lists_.GetAt(lists_.Append(true));

    EXPECT_TRUE(IsRecordKeyGuid(list.GetGuid())) << list.GetGuid();
    // Pairs of column number and stored text. The raw text is compared because a typed getter
    // could hide a difference, such as "" against "0".
    const std::pair<int, const char*> defaults[] = {
        {1, ""},      {2, ""},    {3, "0"},  {4, "0"},      {5, "1"},      {9, "0"},
        {14, ""},     {15, "1"},  {18, "1"}, {19, "1"},     {22, "3"},     {23, "0"},
        {24, ""},     {25, "0"},  {26, "0"}, {27, "00:00"}, {28, "00:00"}, {29, "127"},
        {31, "10"},   {34, "0"},  {35, "0"}, {42, "999"},   {43, "25"},    {44, "110"},
        {45, "From"}, {46, "-1"}, {47, ""},  {20, ""},      {30, ""}};
    for (const auto& [column, value] : defaults)
        EXPECT_EQ(list.GetField(column), value) << "column " << column;
    EXPECT_TRUE(list.IsAutoresponder());
    EXPECT_EQ(list.GetIncomingAccountId(), -1);
    EXPECT_TRUE(list.IsActive());
    // The name is written first, while the record holds no GUID yet.
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0], std::make_pair(std::string(), std::string()));

    // A second record must draw a GUID of its own.
    EXPECT_NE(lists_.GetAt(lists_.Append(true)).GetGuid(), list.GetGuid());
}

TEST_F(MailingListTest, CreationSetsTheKindAndAsksForTheBuiltInRules)
{
    // Stands in for the real rule sets and notes the GUID of each list it is asked about. It adds
    // no rules, so any companion file found later would come from the code under test.
    struct RecordingRuleSets : IBuiltInRuleSets {
        std::vector<std::string> guids;
        void EnsureBuiltInRules(CMailingList& list) override { guids.push_back(list.GetGuid()); }
    };
    // Created while no rule sets are installed: creation still works and the list simply has no
    // rules.
    CMailingList plain = NewList("no rule sets installed");
    EXPECT_FALSE(plain.IsAutoresponder());
    EXPECT_EQ(plain.GetRules().GetCount(), 0);

    auto ruleSets = std::make_shared<RecordingRuleSets>();
    // The installation applies to lists in general, not to one object, so it is taken back below
    // before the results are checked.
    SetBuiltInRuleSets(ruleSets);
    CMailingList responder = NewList("responder", kindAutoresponder);
    responder.UpgradeCompanionFiles();
    SetBuiltInRuleSets(nullptr);

    EXPECT_TRUE(responder.IsAutoresponder());
    EXPECT_EQ(responder.GetKindName(true), "Autoresponder");
    EXPECT_EQ(plain.GetKindName(false), "mailing list");
    // Two requests, one from the creation and one from UpgradeCompanionFiles. Both carry the final
    // GUID, so it was already set when creation asked.
    EXPECT_EQ(ruleSets->guids,
              (std::vector<std::string>{responder.GetGuid(), responder.GetGuid()}));
    // Upgrading a list without companions creates no file.
    EXPECT_TRUE(CompanionFiles(responder.GetId()).empty());
}

TEST(ListScheduleTest, TimesOfDay)
{
    // The result is in minutes since midnight, with -1 for a text that is no time. "08:00" gives 8
    // * 60 = 480 and a bare "8" the same. Hour 24 counts as hour 0, so "24:15" gives 15, while 25
    // is refused. A missing hour is an error, and of "08:00;12:00" only the first time is read.
    const std::pair<const char*, int> cases[] = {
        {"08:00", 480}, {"8", 480},    {"24:15", 15}, {"0:00", 0},   {"23:59", 1439},
        {"25:00", -1},  {"10:60", -1}, {":30", -1},   {"-1:00", -1}, {"08:00;12:00", 480}};
    for (const auto& [text, minutes] : cases)
        EXPECT_EQ(ParseScheduleTime(text), minutes) << text;
}

TEST(ListScheduleTest, WeekdaysAndWindows)
{
    // 2024-01-07 is a Sunday, 2024-01-08 a Monday.
    const struct {
        int mask;
        bool window;
        const char* start;
        const char* end;
        const char* now;
        bool active;
    } cases[] = {
        {127, true, "22:00", "06:00", "2024-01-08 23:00:00", true},
        {127, true, "22:00", "06:00", "2024-01-08 05:59:59", true},
        {127, true, "22:00", "06:00", "2024-01-08 22:00:00", false},
        {127, true, "22:00", "06:00", "2024-01-08 06:00:00", false},
        {127, true, "22:00", "06:00", "2024-01-08 12:00:00", false},
        {127, true, "08:00", "17:00", "2024-01-08 08:00:00", true},
        {127, true, "08:00", "17:00", "2024-01-08 17:00:59", true},
        {127, true, "08:00", "17:00", "2024-01-08 17:01:00", false},
        {127, true, "08:00", "08:00", "2024-01-08 03:00:00", true},
        {127, true, "", "", "2024-01-08 23:59:00", true},
        {127, true, " 25:00 ", "06:00", "2024-01-08 00:00:00", true},
        {127, false, "22:00", "06:00", "2024-01-08 12:00:00", true},
        {63, false, "", "", "2024-01-07 12:00:00", false},
        {63, false, "", "", "2024-01-13 12:00:00", true},
        {1, false, "", "", "2024-01-08 12:00:00", true},
        {0, false, "", "", "2024-01-08 12:00:00", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWithinSchedule(c.mask, c.window, c.start, c.end, time_from_string(c.now)),
                  c.active)
            << c.mask << " " << c.start << "-" << c.end << " at " << c.now;
}

TEST_F(MailingListTest, ActivityFollowsEnabledReadyAndTheScheduleAtTheClocksTime)
{
    // IsActive takes no time argument and reads the clock, so the clock is held at a Monday
    // evening for the whole test.
    testsupport::FixedClock clock(time_from_string("2024-01-08 23:00:00"));
    CMailingList list = NewList("night");
    list.SetIntField(ListColumn::scheduleInUse, 1);
    list.SetIntField(ListColumn::windowInUse, 1);
    list.SetField(ListColumn::windowStart, "22:00");
    list.SetField(ListColumn::windowEnd, "06:00");
    EXPECT_TRUE(list.IsActive());
    // The window is now 23:30 to 06:00, and 23:00 lies outside it.
    list.SetField(ListColumn::windowStart, "23:30");
    EXPECT_FALSE(list.IsActive());
    // Switching the schedule off also silences the window, although windowInUse is still 1.
    list.SetIntField(ListColumn::scheduleInUse, 0);
    EXPECT_TRUE(list.IsActive());
    list.SetIntField(ListColumn::ready, 0);
    EXPECT_FALSE(list.IsActive());
    // Set back to 1 so that the next check fails on enabled alone.
    list.SetIntField(ListColumn::ready, 1);
    list.SetIntField(ListColumn::enabled, 0);
    EXPECT_FALSE(list.IsActive());
}

TEST_F(MailingListTest, AccountIdsAndSendingLimits)
{
    CMailingList list = NewList("limits");
    // Anything that is not a whole account number reads as -1. "5x" must not be taken as 5.
    for (const char* text : {"", "-1", "abc", "5x"}) {
        list.SetField(ListColumn::incomingAccount, text);
        EXPECT_EQ(list.GetIncomingAccountId(), -1) << text;
    }
    list.SetIncomingAccountId(5);
    EXPECT_EQ(list.GetIncomingAccountId(), 5);
    // This is 2^53 + 1, which a double cannot hold: a detour through floating point would bring
    // back 9007199254740992.
    list.SetIncomingAccountId(9007199254740993);
    EXPECT_EQ(list.GetIncomingAccountId(), 9007199254740993);

    list.SetMaxConnections(99);
    EXPECT_EQ(list.GetField(ListColumn::maxConnections), "99");
    try {
        // The highest accepted value is 99. The call has to throw, and the line after it is
        // reached only if it does not.
        list.SetMaxConnections(100);
        ADD_FAILURE() << "100 connections were taken";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Invalid number of connections.");
    }
    // A refused value leaves the stored one untouched.
    EXPECT_EQ(list.GetField(ListColumn::maxConnections), "99");

    // The accepted range ends at 99998; 99999 and negative numbers are refused.
    list.SetMessagesPerConnection(99998);
    EXPECT_THROW(list.SetMessagesPerConnection(99999), CZqkException);
    EXPECT_THROW(list.SetMessagesPerConnection(-1), CZqkException);
    EXPECT_EQ(list.GetField(ListColumn::messagesPerConnection), "99998");
}

TEST_F(MailingListTest, AutoresponderMembersFollowTheSetting)
{
    CMailingList responder = NewList("responder", kindAutoresponder);
    EXPECT_FALSE(responder.HasMembers());
    // The same list object answers differently at once, so the setting is read on each call and
    // not kept from its creation.
    SetSettingInt(1, Settings::Execution::AutoresponderMembers);
    EXPECT_TRUE(responder.HasMembers());
    // Back to 0 first, so the next check shows that a mailing list has members whatever the
    // setting says.
    SetSettingInt(0, Settings::Execution::AutoresponderMembers);
    EXPECT_TRUE(NewList("list").HasMembers());
}

TEST_F(MailingListTest, FindByGuidSkipsDeletedLists)
{
    CMailingList first = NewList("first");
    CMailingList second = NewList("second");
    std::string guid = first.GetGuid();
    // Both lists now carry one GUID, so the lookup has to choose: the first live match wins, and a
    // deleted one gives way to the next.
    second.SetField(ListColumn::guid, guid);
    EXPECT_EQ(lists_.FindByGuid(guid), 0);
    // The qualified call marks just the record and bypasses CMailingList::Delete, which would also
    // remove companions and announce the deletion.
    first.CSSItem::Delete();
    EXPECT_EQ(lists_.FindByGuid(guid), 1);
    second.CSSItem::Delete();
    EXPECT_EQ(lists_.FindByGuid(guid), -1);
    // An empty GUID finds nothing.
    EXPECT_EQ(lists_.FindByGuid(""), -1);
}

TEST_F(MailingListTest, CopyTakesSettingsAndCompanionsButNotIdentityPasswordsOrActions)
{
    CMailingList source = NewList("Newsletter");
    source.SetField(ListColumn::description, "monthly news");
    source.SetField(ListColumn::pop3User, "news");
    source.SetField(ListColumn::pop3Password, "pop secret");
    source.SetField(ListColumn::smtpPassword, "smtp secret");
    source.SetField(ListColumn::weekdays, "31");
    source.SetOutgoingAccountIds("3 4");
    source.SetIntField(ListColumn::kind, kindMailingList);
    FillCompanions(source);
    AddMember(source, "ann@example.org");
    AddMember(source, "bob@example.org");

    // Appended as an autoresponder, so the check of the kind further down proves that the kind was
    // copied.
    CMailingList copy = lists_.GetAt(lists_.Append(true));
    std::vector<std::string> renamedGuids;
    // Connected after Append, so only a rename caused by the copy is recorded.
    signals_.ListRenamed.connect([&renamedGuids](const std::string& guid, const std::string&) {
        renamedGuids.push_back(guid);
    });
    int progress = 0;
    copy.CopyFrom(source, [&progress] { ++progress; });

    // Progress is reported once for the whole copy, not once for each member or rule.
    EXPECT_EQ(progress, 1);
    // The signal carries the copy's own GUID, which is how a listener knows which list changed its
    // name.
    EXPECT_EQ(renamedGuids, std::vector<std::string>{copy.GetGuid()});
    EXPECT_NE(copy.GetId(), source.GetId());
    EXPECT_NE(copy.GetGuid(), source.GetGuid());
    EXPECT_EQ(copy.GetName(), "Newsletter");
    EXPECT_EQ(copy.GetField(ListColumn::description), "monthly news");
    EXPECT_EQ(copy.GetField(ListColumn::pop3User), "news");
    // The user name is copied but the passwords are not, so the copy needs them entered again.
    EXPECT_EQ(copy.GetField(ListColumn::pop3Password), "");
    EXPECT_EQ(copy.GetField(ListColumn::smtpPassword), "");
    EXPECT_EQ(copy.GetField(ListColumn::weekdays), "31");
    EXPECT_EQ(copy.GetOutgoingAccountIds(), "3 4");
    EXPECT_FALSE(copy.IsAutoresponder());
    EXPECT_EQ(copy.GetMembers().Count(), 2);
    EXPECT_TRUE(copy.GetMembers().ContainsEmail("bob@example.org"));
    // The source has one action waiting, and it must not be carried out a second time for the
    // copy.
    EXPECT_EQ(copy.GetActions().GetCount(), 0);

    CRulesInMem rules(copy.GetRules());
    rules.Load();
    ASSERT_EQ(rules.GetCount(), 2u);
    // The deleted second rule is not copied, so "third" moves up to index 1 with its reply.
    EXPECT_EQ(rules.GetAt(1).GetName(), "third");
    EXPECT_EQ(rules.GetAt(1).GetReplyMessage().GetMessage().GetPlainText(), "reply third");
    CCustomFieldsInMem fields(copy);
    fields.Load();
    ASSERT_EQ(fields.GetFields().size(), 1u);
    EXPECT_EQ(fields.GetFields()[0].name, "Company");
    std::vector<CFollowUpInMem> followUps;
    LoadFollowUpsInMem(followUps, copy.GetFollowUps());
    ASSERT_EQ(followUps.size(), 2u);
    EXPECT_EQ(followUps[0].delay, 1440);
    EXPECT_EQ(followUps[0].message.GetMessage().GetPlainText(), "welcome");
}

TEST_F(MailingListTest, DeleteRemovesEveryCompanionAndReportsEachRecord)
{
    CMailingList list = NewList("doomed");
    CMailingList other = NewList("kept");
    FillCompanions(list);
    // The second list gets the same contents, even the same member address, so a deletion that
    // reaches too far shows up in it.
    FillCompanions(other);
    AddMember(list, "ann@example.org");
    AddMember(other, "ann@example.org");
    std::string guid = list.GetGuid();
    ASSERT_FALSE(CompanionFiles(list.GetId()).empty());

    int deleting = 0;
    // The handler receives the list while its record and GUID can still be read, which a listener
    // needs for tidying up its own data.
    signals_.ListDeleting.connect(
        [&deleting, &guid](CMailingList& deleted, const DataChangeSignals::ProgressFunction&) {
            EXPECT_EQ(deleted.GetGuid(), guid);
            EXPECT_FALSE(deleted.IsDeleted()); // announced before anything is removed
            ++deleting;
        });
    int progress = 0;
    list.Delete([&progress] { ++progress; });

    EXPECT_EQ(deleting, 1);
    EXPECT_EQ(progress, 6);
    EXPECT_TRUE(list.IsDeleted());
    EXPECT_EQ(lists_.FindByGuid(guid), -1);
    EXPECT_TRUE(CompanionFiles(list.GetId()).empty());
    // Templates do not show up among the companion files, so the first rule's reply is checked
    // separately.
    EXPECT_FALSE(TemplateExists(std::to_string(list.GetId()) + ".RUL.1.rte"));
    EXPECT_EQ(list.GetMembers().Count(), 0);
    // Members of all lists share one database, so the deletion has to be limited to this list's
    // rows.
    EXPECT_EQ(other.GetMembers().Count(), 1);
    EXPECT_FALSE(CompanionFiles(other.GetId()).empty());
}

TEST_F(MailingListTest, CopyThenDeleteOfBothListsLeavesNoCompanionFile)
{
    CMailingList source = NewList("source");
    FillCompanions(source);
    CMailingList copy = lists_.GetAt(lists_.Append(true));
    // An empty progress function is allowed, here and in both deletions below.
    copy.CopyFrom(source, {});
    ASSERT_FALSE(CompanionFiles(copy.GetId()).empty());
    copy.Delete({});
    source.Delete({});
    // The lists' table and the members file (with its note of the program's own writes) stay.
    EXPECT_EQ(FileNames(),
              (std::set<std::string>{"LISTS.CST", "members.db3", "members.db3.written"}));
}

TEST_F(MailingListTest, ARecordReachesItsCollectionAfterTheCollectionObjectWent)
{
    CMailingList first = NewList("first");
    CMailingList second = NewList("second");
    // The record comes from a temporary copy of the collection, so it must keep alive what it
    // needs of that collection by itself.
    CMailingList fromCopy = CMailingLists(lists_).GetAt(1); // the copy is gone after this line
    // The way back from the record yields a working collection over the same table, with both
    // lists in it.
    CMailingLists again = fromCopy.GetMailingLists();
    EXPECT_EQ(again.GetCount(), 2);
    EXPECT_EQ(again.FindByGuid(second.GetGuid()), 1);
    EXPECT_EQ(again.GetAt(0).GetMembers().Count(), 0);
    // The path of the members database is derived from the folder of the lists' table.
    EXPECT_EQ(again.GetMembersDatabasePath(), folder_ / "members.db3");
}

TEST_F(MailingListTest, OpenReportsATableThatCannotBeOpened)
{
    try {
        lists_.Open(folder_ / "missing folder" / "LISTS.CST");
        ADD_FAILURE() << "a table in a missing folder opened";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Error opening mailing lists database.");
    }
    // A failed Open does not spoil the object: the same collection opens the valid table
    // afterwards.
    lists_.Open(folder_ / "LISTS.CST");
    EXPECT_EQ(lists_.GetMembersDatabasePath(), folder_ / "members.db3");
}

} // namespace
