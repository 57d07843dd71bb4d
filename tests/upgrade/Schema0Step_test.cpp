// Step 0 over lists carrying schema-0 mail settings, with the engine put together as at start-up
// in the test's own data folder. Each test adds its own lists; the steps walk all of them.
#include "ProgressRecorder.h"
#include "upgrade/Schema0Step.h"

#include "OldTableWriter.h"
#include "engine/EngineRegistry.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/IncomingMailManager.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"
#include "upgrade/CMember.h"
#include "upgrade/IncomingAccountsStep.h"
#include "upgrade/OldListMailSettings.h"
#include "upgrade/OldUidls.h"
#include "upgrade/OutgoingAccountsStep.h"
#include "upgrade/StepSupport.h"
#include "utility/log/LogFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Upgrade;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using Columns = std::map<int, std::string>;

using upgradetest::ProgressRecorder;

namespace {

// Fixture for the step tests. The engine and its data folder belong to the whole suite, so
// accounts, lists and files made by one test are still there for the next; progress_ alone is
// fresh, since gtest builds a new fixture object per test.
class Schema0 : public testing::Test {
protected:
    static void SetUpTestSuite() { InstallEngine(EngineRegistry::Instance()); }

    // A list record as schema 0 wrote it: the given columns over a new list's values; the
    // lists of the earlier tests are deleted so that each test sees its own alone.
    static DataLayer::CMailingList AddList(const Columns& columns, bool removeOthers = false)
    {
        DataLayer::CMailingLists& lists = UpgradeLists();
        // Pass removeOthers with the first list of a test: on a later call it would delete the
        // lists the test has just added. Records already deleted are passed over.
        if (removeOthers)
            for (int i = 0; i < lists.GetCount(); ++i)
                if (!lists.GetAt(i).IsDeleted())
                    lists.GetAt(i).Delete([] {});
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        list.SetIntField(DataLayer::ListColumn::ready, 1);
        // The given columns are written last, so they win over a new list's values and over the
        // ready flag.
        for (const auto& [column, text] : columns)
            list.SetField(column, text);
        // The tests ask this object for account ids after a step has run, so it must show what the
        // step wrote to the record and not a snapshot taken here.
        return list;
    }

    static fs::path Data() { return EngineRegistry::Instance().GetDataFolder(); }

    ProgressRecorder progress_;
};

// Columns of a list that fetches mail by POP. Column 44 is read into popPort, and 110 is also the
// value used there when the column holds no valid number, so these lists cause no port message.
Columns Pop(const std::string& host, const std::string& login, const std::string& password)
{
    return {{6, host}, {7, login}, {8, password}, {44, "110"}};
}

TEST_F(Schema0, InboxNamesAndFoldersFollowTheOldNaming)
{
    DataLayer::CMailingList list =
        AddList({{6, "Mail.Example"}, {7, "Sales|A"}, {13, "{G-1}"}, {17, "0"}});
    // Login and host are joined with "@" and lowered, and with column 17 at 0 the GUID in column
    // 13 follows. The folder takes the same name but with "-" for "|", which Windows does not
    // allow in a file name.
    EXPECT_EQ(GetOldListInboxName(list), "sales|a@mail.example - {g-1}");
    EXPECT_EQ(GetOldListInboxFolder(list).filename(), "sales-a@mail.example - {g-1}");
    // With column 17 at 1 the GUID part is left out, so lists with the same login and host come to
    // the same name.
    list.SetIntField(17, 1);
    EXPECT_EQ(GetOldListInboxName(list), "sales|a@mail.example");
}

TEST_F(Schema0, OneIncomingAccountPerCredentialsWithTheListsUidsCopiedOnce)
{
    // The first three lists share host, login and password and must end on one account. The fourth
    // differs in the password alone, which is enough for a second account.
    DataLayer::CMailingList first = AddList(Pop("pop.example", "ann", "pw1"), true);
    DataLayer::CMailingList second = AddList(Pop("pop.example", "ann", "pw1"));
    DataLayer::CMailingList third = AddList(Pop("pop.example", "ann", "pw1"));
    DataLayer::CMailingList other = AddList(Pop("pop.example", "ann", "pw2"));
    fs::path inbox = GetOldListInboxFolder(third);
    fs::create_directories(inbox);
    // 2501 records are written and the one numbered 7 is marked deleted, so 2500 UIDs are due in
    // the account and "uid-7" must not be among them.
    upgradetest::WriteOldTable(inbox / "UIDL.DAT", OldUidlColumns(), 512, 2501,
                               [](DataLayer::CSTable& table, int record) {
                                   table.SetField(1, "uid-" + std::to_string(record));
                                   if (record == 7)
                                       table.MarkDeleted();
                               });

    auto& mapper = GetIncomingMailManager().GetAccountMapper();
    // The second pass starts from what the first one left: the accounts exist and the old inbox
    // folder is gone. The UIDs it finds must therefore have survived in the account, and no third
    // account may appear.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        UpgradeReceiveDaemonFrom0To1(progress_);
        std::vector<std::int64_t> ids = mapper.GetAccountIds();
        ASSERT_EQ(ids.size(), 2u) << "a rerun uses the accounts again";
        EXPECT_EQ(first.GetIncomingAccountId(), third.GetIncomingAccountId());
        EXPECT_EQ(second.GetIncomingAccountId(), third.GetIncomingAccountId());
        EXPECT_NE(other.GetIncomingAccountId(), third.GetIncomingAccountId());
        std::set<std::string> names;
        for (std::int64_t id : ids)
            names.insert(mapper.LoadAccount(id)->GetDisplayName());
        // Both display names are built from login and host, which are equal here, so the second
        // account is told apart by a number.
        EXPECT_EQ(names, (std::set<std::string>{"ann at pop.example", "ann at pop.example (1)"}));
        std::set<std::string> uids;
        // Counting the calls next to the set shows duplicates: a UID stored twice would raise
        // copies above 2500 while the set stayed at 2500.
        int copies = 0;
        mapper.GetUidMapper().ForEachUid(third.GetIncomingAccountId(), [&](const std::string& uid) {
            uids.insert(uid);
            ++copies;
        });
        EXPECT_EQ(copies, 2500);
        EXPECT_EQ(uids.size(), 2500u);
        EXPECT_EQ(uids.count("uid-7"), 0u);
        EXPECT_FALSE(fs::exists(Data() / "Mail" / "Inbox"));
    }
}

TEST_F(Schema0, OutgoingAccountsPerSendingKeyWithUniqueNamesAndTheOutboxKept)
{
    fs::path outbox = Data() / "Mail" / "Outbox";
    fs::create_directories(outbox / "{G-1}");
    testsupport::WriteFileBytes(outbox / "{G-1}" / "queued.eml", "Subject: wait\r\n\r\n");
    // These two lists differ in the port alone, which does not make a separate account: they share
    // one, and the port of the list handled later, 587, replaces 25.
    DataLayer::CMailingList smtp25 = AddList({{10, "smtp.example"}, {11, "ann"}, {43, "25"}}, true);
    DataLayer::CMailingList smtp587 = AddList({{10, "smtp.example"}, {11, "ann"}, {43, "587"}});
    DataLayer::CMailingList direct = AddList({{32, "1"}, {33, "10.0.0.1"}});
    // Column 32 asks for direct delivery; with column 36 also set, the server in column 10 is used
    // as well, so this list needs two accounts.
    DataLayer::CMailingList pair =
        AddList({{32, "1"}, {33, "10.0.0.2"}, {36, "1"}, {10, "relay.example"}});
    DataLayer::CMailingList direct3 = AddList({{32, "1"}, {33, "10.0.0.3"}});

    UpgradeSendDaemonFrom0To1(progress_);

    SendDaemon::CSendDaemon& sendDaemon = GetRegistrySendDaemon(EngineRegistry::Instance());
    EXPECT_EQ(smtp25.GetOutgoingAccountIds(), smtp587.GetOutgoingAccountIds());
    // In the stored id list a space follows the id even when it stands alone, so it has to be cut
    // off before the id can be used to look up account values.
    std::string smtpId = smtp25.GetOutgoingAccountIds();
    ASSERT_EQ(smtpId.back(), ' ');
    smtpId.pop_back();
    std::string port;
    EXPECT_TRUE(sendDaemon.GetAccountValue(smtpId, "Port", port));
    EXPECT_EQ(port, "587") << "the later list's port";
    std::string directIds = direct.GetOutgoingAccountIds();
    EXPECT_EQ(directIds.find(' '), directIds.size() - 1) << "\"id \" for direct delivery alone";
    std::string pairIds = pair.GetOutgoingAccountIds();
    // With ids such as "12 13 " the first space is at index 2 and the last index is 5, so a space
    // before the end means that a second id follows.
    EXPECT_LT(pairIds.find(' '), pairIds.size() - 1) << "two ids for direct delivery with SMTP";
    std::vector<std::string> ids;
    sendDaemon.GetAccountIds(ids);
    // One SMTP account shared by the first two lists, three direct delivery accounts for the three
    // values of column 33, and the relay of the pair: 1 + 3 + 1 = 5.
    EXPECT_EQ(ids.size(), 5u);
    // A multiset keeps equal names apart, so two accounts with the same display name would give a
    // count of 2 and fail the checks below.
    std::multiset<std::string> names;
    for (const std::string& id : ids) {
        std::string name;
        sendDaemon.GetAccountValue(id, "DisplayName", name);
        names.insert(name);
    }
    EXPECT_EQ(names.count("Direct Delivery"), 1u);
    EXPECT_EQ(names.count("Direct Delivery (1)"), 1u);
    EXPECT_EQ(names.count("Direct Delivery (2)"), 1u);
    // Mail still waiting to be sent is kept by moving the list's folder to Outbox.old; nothing of
    // it may stay under the old path.
    EXPECT_TRUE(fs::exists(Data() / "Mail" / "Outbox.old" / "{G-1}" / "queued.eml"));
    EXPECT_FALSE(fs::exists(outbox / "{G-1}"));
}

// Counts the log lines that hold both the column and the stored text in quotes. The " (" after the
// column keeps "Column 4" from matching a line about "Column 43". Before anything has been logged
// there is no file, which counts as 0.
std::size_t LogLinesNaming(const std::string& column, const std::string& stored)
{
    if (!fs::exists(GetLogFilePath()))
        return 0;
    std::istringstream in(testsupport::ReadFileBytes(GetLogFilePath()));
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(column + " (") != std::string::npos &&
                 line.find('"' + stored + '"') != std::string::npos;
    return count;
}

TEST_F(Schema0, NumbersOfTheOldListsAreReadWithTheAccountsNumbers)
{
    using Field = int OldListMailSettings::*;
    // A number out of range is not clamped but replaced by the default: port 65536 gives 25, not
    // 65535, and 51 connections give 10, not 50. Text that merely starts with digits is refused
    // whole, so "587abc" gives 25, not 587. The member pointer lets one loop check different
    // fields.
    const struct {
        int column;
        const char* stored;
        Field field;
        int expected; // the account's default when the column holds no number it takes
    } cases[] = {
        {43, "65535", &OldListMailSettings::smtpPort, 65535},
        {43, "65536", &OldListMailSettings::smtpPort, 25},
        {43, "0", &OldListMailSettings::smtpPort, 25},
        {43, "587abc", &OldListMailSettings::smtpPort, 25},
        {43, "", &OldListMailSettings::smtpPort, 25},
        {44, "1", &OldListMailSettings::popPort, 1},
        {44, "0x10", &OldListMailSettings::popPort, 110},
        {44, "70000", &OldListMailSettings::popPort, 110},
        {31, "50", &OldListMailSettings::maxConnections, 50},
        {31, "51", &OldListMailSettings::maxConnections, 10},
        {31, "-1", &OldListMailSettings::maxConnections, 10},
        {42, "99999999", &OldListMailSettings::maxMessagesPerConnection, 99999999},
        {42, "0", &OldListMailSettings::maxMessagesPerConnection, 999},
        {42, "1e3", &OldListMailSettings::maxMessagesPerConnection, 999},
        {9, "1", &OldListMailSettings::authentication, 1},
        {9, "y", &OldListMailSettings::authentication, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.column) + " = \"" + c.stored + '"');
        const std::string column = "Column " + std::to_string(c.column);
        // The log runs on from case to case, so the lines are counted before and after and the
        // difference is judged.
        const std::size_t linesBefore = LogLinesNaming(column, c.stored);
        DataLayer::CMailingList list = AddList({{c.column, c.stored}}, true);
        OldListMailSettings incoming;
        // Both readers run for each case though one field is checked: if both reported the same
        // column, the log would gain two lines and the case would fail.
        ReadOldListIncomingSettings(list, incoming);
        OldListMailSettings outgoing;
        ReadOldListOutgoingSettings(list, outgoing);
        EXPECT_EQ(c.column == 44 ? incoming.*c.field : outgoing.*c.field, c.expected);
        // A value counts as taken when it reads back as the expected number, as "50" does. An
        // empty column falls back to the default without a log line, while "51" falls back to 10
        // and must leave one.
        const bool taken = *c.stored == '\0' || std::to_string(c.expected) == c.stored;
        EXPECT_EQ(LogLinesNaming(column, c.stored) - linesBefore, taken ? 0u : 1u)
            << "one line names the column and what it held";
    }
}

TEST_F(Schema0, MessageFilesBecomeTemplatesNamedByTheFile)
{
    testsupport::WriteFileBytes(Data() / "7.RUL.3.WFR", "Subject: Thanks\r\n\r\nBody\r\n");
    testsupport::WriteFileBytes(Data() / "7.FLU.{K}.fum", "Subject: Day 2\r\n\r\nBody\r\n");
    testsupport::WriteFileBytes(Data() / "notes.txt", "kept");
    // A folder whose name ends like a message file: it must neither become a template nor be
    // removed.
    fs::create_directories(Data() / "x.fum");
    // The extension is matched without regard to case, and a name that is just the extension's
    // letters, with no dot, does not match.
    EXPECT_TRUE(IsOldMessageFileName("a.MtS"));
    EXPECT_FALSE(IsOldMessageFileName("fum"));

    UpgradeMessageFiles(progress_);

    TemplateRepository& templates = EngineRegistry::Instance().GetTemplateRepository();
    EXPECT_EQ(templates.GetTemplateMessage("7.RUL.3.WFR").GetSubject(), "Thanks");
    EXPECT_EQ(templates.GetTemplateMessage("7.FLU.{K}.fum").GetSubject(), "Day 2");
    EXPECT_FALSE(templates.Exists("x.fum"));
    EXPECT_FALSE(fs::exists(Data() / "7.RUL.3.WFR"));
    EXPECT_TRUE(fs::is_directory(Data() / "x.fum"));
    EXPECT_TRUE(fs::exists(Data() / "notes.txt"));
}

TEST_F(Schema0, OnlyUnusedGenericFieldsAreDropped)
{
    DataLayer::CMailingList list = AddList({}, true);
    {
        // The inner scope destroys the member table object before the step works on the same file.
        CMembers members(OldMemberTablePath(list), false);
        CMember member = members.GetAt(members.Append(true));
        member.SetField(1, "ann@example.org");
        // Of these four, Field1 alone is both generic and empty. Field2 holds a value, City is
        // empty but has a name of its own, and MyField3 merely ends like a generic name.
        member.SetCustomField("Field1", "");
        member.SetCustomField("Field2", "x");
        member.SetCustomField("City", "");
        member.SetCustomField("MyField3", "");
    }
    // A generic name is "Field" followed by at least one digit and nothing else.
    EXPECT_TRUE(IsGenericFieldName("Field12"));
    EXPECT_FALSE(IsGenericFieldName("Field"));
    EXPECT_FALSE(IsGenericFieldName("Field1a"));

    DropEmptyGenericFields(progress_);

    // The table is opened anew, so the names come from what the step stored.
    EXPECT_EQ(CMembers(OldMemberTablePath(list), false).GetCustomFieldMapper()->GetFieldNames(),
              (Strings{"Field2", "City", "MyField3"}));
}

TEST_F(Schema0, TheWholeStepLeavesNoOldPasswordInTheListsFile)
{
    Columns columns = Pop("pop.example", "bob", "Secret-Pop-7");
    columns[10] = "smtp.example";
    columns[12] = "Secret-Smtp-9";
    AddList(columns, true);

    UpgradeSchemaFrom0To1(progress_);
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 1);
    // Blanking has to follow the step, because the accounts are made from the passwords in the
    // lists; done earlier, it would leave the accounts without them.
    BlankOldListPasswords();

    // The raw bytes are searched rather than the fields, so a password left in a deleted record or
    // in the unused rest of a field would be found too.
    std::string bytes = testsupport::ReadFileBytes(Data() / "LISTS.CST");
    EXPECT_EQ(bytes.find("Secret-Pop-7"), std::string::npos);
    EXPECT_EQ(bytes.find("Secret-Smtp-9"), std::string::npos);
}

} // namespace
