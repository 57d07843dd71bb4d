// incoming.db3's accounts and UIDs: the schema and its upgrade, files of the Windows program,
// saving and loading accounts with their passwords sealed, deleting, and the UID list.
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/Exception.h"

#include "ReceiveTestSupport.h"

#include "sqlite3x/DatabaseError.h"
#include "utility/crypto/SecretProtection.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace receivetest;
using ReceiveDaemon::Message;
using Texts = std::vector<std::string>;

TEST(AccountStore, FreshFolderGetsTheCurrentSchema)
{
    std::filesystem::path folder = testsupport::MakeScratchFolder("fresh") / "data";
    auto store = OpenStore(folder);
    ASSERT_TRUE(std::filesystem::exists(folder / "incoming.db3"));
    EXPECT_EQ(QueryTexts(*store, "PRAGMA user_version;"), Texts{"2"});
    EXPECT_EQ(QueryTexts(*store, "SELECT name FROM pragma_table_info('accounts');"),
              (Texts{"id", "host_name", "login", "password", "port", "timeout", "email_address",
                     "mode", "display_name", "forward_address_list", "type"}));
    EXPECT_EQ(QueryTexts(*store, "SELECT sql FROM sqlite_master WHERE name = 'inbox_messages';"),
              Texts{"CREATE TABLE inbox_messages (id INTEGER PRIMARY KEY, account_id INTEGER, "
                    "mime TEXT, flags INTEGER, received_at DATETIME, pop_number INTEGER, uid "
                    "TEXT)"});
    EXPECT_EQ(QueryTexts(*store, "SELECT name FROM pragma_table_info('uids');"),
              (Texts{"account_id", "uid"}));
    EXPECT_EQ(QueryTexts(*store, "SELECT name FROM pragma_index_list('uids');"),
              Texts{"uids_by_account_id_uid"});
    EXPECT_TRUE(store->GetAccountIds().empty());

    struct stat status {};
    ASSERT_EQ(stat((folder / "incoming.db3").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the file holds passwords";

    // Opening again changes nothing.
    store->Open(folder);
    EXPECT_EQ(QueryTexts(*store, "PRAGMA user_version;"), Texts{"2"});
}

TEST(AccountStore, VersionOneFileGainsTheTypeColumn)
{
    std::filesystem::path folder = testsupport::MakeScratchFolder("v1");
    CreateStoreFromScript(
        "CREATE TABLE accounts (id INTEGER PRIMARY KEY, host_name TEXT, login TEXT, password "
        "TEXT, port INTEGER, timeout INTEGER, email_address TEXT, mode INTEGER, display_name "
        "TEXT, forward_address_list TEXT);"
        "INSERT INTO accounts VALUES (1, 'pop.a.com', 'ann', 'pw1', 110, 30, 'ann@a.com', 3, "
        "'Ann', '');"
        "INSERT INTO accounts VALUES (5, 'pop.b.com', 'bob', 'pw2', 995, 0, 'bob@b.com', 1, '', "
        "'x@b.com');"
        "PRAGMA user_version = 1;",
        folder);

    auto store = OpenStore(folder);
    EXPECT_EQ(QueryTexts(*store, "PRAGMA user_version;"), Texts{"2"});
    EXPECT_EQ(QueryTexts(*store, "SELECT type FROM accounts ORDER BY id;"),
              (Texts{"class ReceiveDaemon::PopAccount", "class ReceiveDaemon::PopAccount"}));
    EXPECT_EQ(store->GetAccountIds(), (std::vector<std::int64_t>{1, 5}));

    auto bob = store->FindAccount(5);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->GetHostName(), "pop.b.com");
    EXPECT_EQ(bob->GetPort(), 995);
    EXPECT_EQ(bob->GetPassword(), "pw2") << "a clear password of an older version reads as it is";
    EXPECT_EQ(bob->GetDisplayName(), "bob@b.com");
    EXPECT_EQ(bob->GetForwardAddressList(), "x@b.com");
}

TEST(AccountStore, LaterVersionIsRefusedAndLeftAsItIs)
{
    std::filesystem::path folder = testsupport::MakeScratchFolder("v3");
    std::filesystem::path path =
        CreateStoreFromScript("CREATE TABLE accounts (id INTEGER PRIMARY KEY, host_name TEXT);"
                              "INSERT INTO accounts VALUES (1, 'pop.a.com');"
                              "PRAGMA user_version = 3;",
                              folder);
    std::string before = testsupport::ReadFileBytes(path);

    try {
        OpenStore(folder);
        FAIL() << "a version 3 file was opened";
    } catch (const sqlite3x::database_error& error) {
        EXPECT_STREQ(error.what(), "Configuration created using a later version of this "
                                   "software. Please update the program to the latest version.");
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

class WindowsFile : public testing::Test {
protected:
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("windows");
    std::filesystem::path path_ = CreateStoreFromScript(
        testsupport::ReadFileBytes(testsupport::FixturePath("receivedaemon/incoming-utf16.sql")),
        folder_);
    std::unique_ptr<AccountMapper> store_ = OpenStore(folder_);
};

TEST_F(WindowsFile, RowsReadAsTheWindowsProgramWroteThem)
{
    EXPECT_EQ(QueryTexts(*store_, "PRAGMA encoding;"), Texts{"UTF-16le"});
    EXPECT_EQ(store_->GetAccountIds(), (std::vector<std::int64_t>{4, 7, 9}));

    auto pop = store_->FindAccount(4);
    ASSERT_TRUE(pop);
    EXPECT_EQ(SettingsOf(*pop),
              (AccountSettings{"class ReceiveDaemon::PopAccount", "pop.gmx.de", "jürgen.bäcker",
                               "Geheimnis ßü", 110, 0, "jürgen@gmx.de", 7, "Jürgen Bäcker",
                               "köln@example.de; b@example.com"}));

    // The stored message: the code page's bytes with their CR LF, as the server sent them.
    Message message;
    ASSERT_TRUE(store_->GetInboxMessageMapper().LoadMessage(12, message));
    EXPECT_EQ(message.GetMime(),
              "Return-Path: <j@gmx.de>\r\nFrom: J\xfcrgen B\xe4"
              "cker <j@gmx.de>\r\nTo: list@example.com\r\nSubject: subscribe\r\nContent-Type: "
              "text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: 8bit\r\n\r\nGr\xfc"
              "\xdf"
              "e aus K\xf6ln, 5 \x80.\r\n");
    EXPECT_EQ(message.GetReceivedAt(), boost::posix_time::time_from_string("2012-09-19 14:03:07"));
    EXPECT_EQ(message.GetFlags(), 10);
    EXPECT_EQ(message.GetPopNumber(), 3);
    EXPECT_EQ(message.GetUid(), "AQ7ü-2");
    EXPECT_FALSE(message.IsModified());

    EXPECT_TRUE(store_->GetUidMapper().HasUid(4, "AQ7ü-2"));
    EXPECT_TRUE(store_->GetUidMapper().HasUid(4, "0000001a4f3c"));
    EXPECT_FALSE(store_->GetUidMapper().HasUid(4, "aq7ü-2"));
}

TEST_F(WindowsFile, FixedServerTypeIgnoresItsLeftoverColumns)
{
    auto gmail = store_->FindAccount(7);
    ASSERT_TRUE(gmail);
    EXPECT_EQ(SettingsOf(*gmail),
              (AccountSettings{"class ReceiveDaemon::GmailAccount", "pop.fixed.example", "anna",
                               "pw", 995, 120, "anna@fixed.example", 3, "Anna", ""}));
}

TEST_F(WindowsFile, UnknownTypeIsReportedAndMissingRowIsNone)
{
    ExpectFailure([&] { store_->FindAccount(9); }, "Unsupported ReceiveDaemon::Account type.");
    Execute(*store_, "UPDATE accounts SET type = '' WHERE id = 9;");
    ExpectFailure([&] { store_->FindAccount(9); }, "Unsupported ReceiveDaemon::Account type.");
    EXPECT_EQ(store_->FindAccount(1234), nullptr);
}

TEST_F(WindowsFile, SavingKeepsTheFileUsable)
{
    auto pop = store_->FindAccount(4);
    ASSERT_TRUE(pop);
    pop->SetDisplayName("Jürgen (Köln)");
    pop->Save();
    store_->Close();
    auto again = store_->FindAccount(4);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetDisplayName(), "Jürgen (Köln)");
    EXPECT_EQ(again->GetPassword(), "Geheimnis ßü");
    EXPECT_TRUE(
        IsProtectedSecret(QueryTexts(*store_, "SELECT password FROM accounts WHERE id = 4;")[0]))
        << "the clear password is sealed when the account is saved";
}

TEST(AccountStore, SavedAccountsLoadWithTheirPasswordSealed)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("save"));
    TestPopAccount account(*store);
    EXPECT_EQ(account.GetId(), -1);
    account.SetDisplayName("  ");
    account.SetEmailAddress("news@example.com");
    account.SetHostName("pop.example.com");
    account.SetPort(1110);
    account.SetTimeout(45);
    account.SetLogin("news");
    account.SetPassword("pa$$ wörd");
    account.SetMode(5);
    account.SetForwardAddressList("a@example.com, b@example.com");
    account.Save();
    ASSERT_NE(account.GetId(), -1);

    std::string stored = QueryTexts(*store, "SELECT password FROM accounts WHERE id = " +
                                                std::to_string(account.GetId()) + ";")[0];
    EXPECT_TRUE(IsProtectedSecret(stored));
    EXPECT_EQ(stored.find("pa$$"), std::string::npos);

    auto loaded = store->FindAccount(account.GetId());
    ASSERT_TRUE(loaded);
    // A blank display name is stored as the address the account shows in its place.
    EXPECT_EQ(SettingsOf(*loaded),
              (AccountSettings{"class ReceiveDaemon::PopAccount", "pop.example.com", "news",
                               "pa$$ wörd", 1110, 45, "news@example.com", 5, "news@example.com",
                               "a@example.com, b@example.com"}));

    // A second save updates the same row.
    account.SetLogin("news2");
    account.Save();
    EXPECT_EQ(store->GetAccountIds(), std::vector<std::int64_t>{account.GetId()});
    EXPECT_EQ(store->FindAccount(account.GetId())->GetLogin(), "news2");
}

TEST(AccountStore, PasswordSealedElsewhereReadsAsMissing)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("foreign"));
    auto account = SavedAccount(*store);
    Execute(*store,
            "UPDATE accounts SET password = 'enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA';");
    auto loaded = store->FindAccount(account->GetId());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetPassword(), "");
    EXPECT_EQ(loaded->GetLogin(), "sales");
}

TEST(AccountStore, SavingAnAccountDeletedMeanwhileIsReported)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("gone"));
    auto account = SavedAccount(*store);
    auto other = store->FindAccount(account->GetId());
    other->Delete();

    account->SetLogin("changed");
    ExpectFailure([&] { account->Save(); }, "Account does not exist or has been deleted");
    EXPECT_TRUE(store->GetAccountIds().empty()) << "the deleted row does not come back";
}

TEST(AccountStore, InvalidSettingsWriteNothing)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("invalid"));
    TestPopAccount account(*store);
    account.SetDisplayName("No server");
    ExpectFailure([&] { account.Save(); }, "Please enter the server name");
    EXPECT_EQ(account.GetId(), -1);
    EXPECT_TRUE(store->GetAccountIds().empty());
}

TEST(AccountStore, DeletingRemovesTheAccountWithItsMessagesAndUids)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("delete"));
    auto doomed = SavedAccount(*store, "Doomed");
    auto kept = SavedAccount(*store, "Kept");
    for (auto* account : {doomed.get(), kept.get()}) {
        Message message;
        message.SetMime("Subject: hi\r\n\r\nbody\r\n");
        message.SetUid("uid-1");
        account->StoreMessage(message);
        store->GetUidMapper().AddUid(account->GetId(), "uid-1");
    }

    doomed->Delete();
    EXPECT_EQ(store->GetAccountIds(), std::vector<std::int64_t>{kept->GetId()});
    EXPECT_EQ(QueryTexts(*store, "SELECT DISTINCT account_id FROM inbox_messages;"),
              Texts{std::to_string(kept->GetId())});
    EXPECT_EQ(QueryTexts(*store, "SELECT DISTINCT account_id FROM uids;"),
              Texts{std::to_string(kept->GetId())});

    ExpectFailure([&] { doomed->Delete(); }, "Account does not exist or has been deleted");
    TestPopAccount unsaved(*store);
    ExpectFailure([&] { unsaved.Delete(); },
                  "Internal error: must save the account before receiving");
}

TEST(AccountStore, UidOperationsRefuseUnsavedAndDeletedAccounts)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("uid-refused"));
    auto account = SavedAccount(*store);
    std::int64_t deletedId = account->GetId();
    account->Delete();
    auto& uids = store->GetUidMapper();

    const std::function<void(std::int64_t)> operations[] = {
        [&](std::int64_t id) { uids.AddUid(id, "u"); },
        [&](std::int64_t id) { uids.HasUid(id, "u"); },
        [&](std::int64_t id) { uids.RemoveUid(id, "u"); },
        [&](std::int64_t id) { uids.ForEachUid(id, [](const std::string&) {}); },
        [&](std::int64_t id) { uids.DeleteAccountUids(id); },
    };
    for (const auto& operation : operations) {
        ExpectFailure([&] { operation(-1); },
                      "Internal error: must save the account before receiving");
        ExpectFailure([&] { operation(deletedId); }, "Account does not exist or has been deleted");
    }
    EXPECT_EQ(QueryTexts(*store, "SELECT COUNT (*) FROM uids;"), Texts{"0"});
}

TEST(AccountStore, UidListKeepsDuplicatesAndSurvivesPruningDuringTheWalk)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("uids"));
    auto account = SavedAccount(*store);
    auto other = SavedAccount(*store, "Other");
    auto& uids = store->GetUidMapper();
    std::int64_t id = account->GetId();
    for (const char* uid : {"a", "b", "b", "c"})
        uids.AddUid(id, uid);
    uids.AddUid(other->GetId(), "a");

    EXPECT_TRUE(uids.HasUid(id, "b"));
    uids.RemoveUid(id, "b");
    EXPECT_FALSE(uids.HasUid(id, "b")) << "one removal takes both rows";
    uids.RemoveUid(id, "never there");

    std::vector<std::string> visited;
    account->GetAccountUids().ForEachUid([&](const std::string& uid) {
        visited.push_back(uid);
        uids.RemoveUid(id, uid);
    });
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (Texts{"a", "c"}));
    EXPECT_EQ(QueryTexts(*store, "SELECT account_id FROM uids;"),
              Texts{std::to_string(other->GetId())});
}

TEST(AccountStore, ReopeningKeepsTheTableObjectsValid)
{
    std::filesystem::path first = testsupport::MakeScratchFolder("first");
    std::filesystem::path second = testsupport::MakeScratchFolder("second");
    auto store = OpenStore(first);
    auto account = SavedAccount(*store);
    auto uids = account->GetAccountUids();
    uids.uidMapper->AddUid(account->GetId(), "before");

    store->Open(second);
    EXPECT_TRUE(store->GetAccountIds().empty());
    store->Open(first);
    EXPECT_TRUE(uids.uidMapper->HasUid(uids.accountId, "before"));
}

} // namespace
