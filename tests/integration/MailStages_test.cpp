// The download and removal stages in a real mail cycle against a real POP3 server (Dovecot) on
// loopback: mail comes into the inbox once, with its status codes, log lines and saved copies;
// removal takes from the server exactly what the flags and the account's mode say; a failing
// account does not stop the others; a stop during download leaves the rest for the next cycle.
// Processing is not part of these stages: a stand-in sets the flags the rules would set.
#include "receivedaemon/IncomingAccountWalk.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/IncomingMailStages.h"
#include "receivedaemon/PopAccountBase.h"

#include "engine/MailCycle.h"
#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"
#include "utility/log/LogFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "engine/FolderRegistry.h"
#include "support/LoopbackPorts.h"
#include "support/SqliteScript.h"
#include "support/TestSupport.h"

#include "PopTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ReceiveDaemon::Message;
using Texts = std::vector<std::string>;
using Codes = std::vector<int>;

// Runs whole mail cycles on a scratch data folder and compares what they leave in the inbox, in
// the server's mailbox, in the log and in the posted statuses. Site owns the folder with its
// registry and accounts, and its RunCycle joins the download and removal stages with a function
// that marks messages in between. StatusLog records the statuses and can request a stop from
// inside a cycle. The fixture resets the stop flag, the log and the status sink, which outlive a
// single test. Message flags are stored, so a later cycle can finish a removal that an earlier one
// could not.
std::string ReadLog()
{
    return testsupport::ReadFileBytes(GetLogFilePath());
}

// Every status posted, and the counts that come with code 13.
class StatusLog : public IServerStatusSink {
public:
    void OnServerStatus(int code, int value) override
    {
        // Called before the lock is taken: mutex_ is not recursive, so a hook that posted another
        // status or called Take under the lock would deadlock. The code that triggered the hook is
        // still recorded afterwards.
        if (hook)
            hook(code);
        std::lock_guard lock(mutex_);
        codes_.push_back(code);
        if (code == static_cast<int>(ServerStatus::MessagesDeleted))
            deleted_.push_back(value);
    }
    // Both since the last call, then forgotten.
    std::pair<Codes, std::vector<int>> Take()
    {
        // One lock covers both exchanges, so the codes and the counts returned belong to the same
        // span of statuses.
        std::lock_guard lock(mutex_);
        return {std::exchange(codes_, {}), std::exchange(deleted_, {})};
    }
    // Not guarded by mutex_; the tests assign and clear it only between cycles.
    std::function<void(int)> hook;

private:
    std::mutex mutex_; // guards codes_ and deleted_
    Codes codes_;
    std::vector<int> deleted_;
};

// A data folder of its own with its registry, incoming accounts and lists.
class Site {
public:
    Site() { RegisterIncomingMailManager(registry_, ReceiveDaemon::CreateAccountByTypeName); }

    IncomingMailManager& Manager() { return GetIncomingMailManager(registry_); }
    const fs::path& Folder() const { return folder_; }

    // A saved POP3 account on the user's mailbox, and a list reading from it.
    ReceiveDaemon::PopAccountBase& AddAccount(const std::string& name, const std::string& user,
                                              int mode, bool listEnabled = true)
    {
        // The vector owns the account through a pointer, so the reference returned below stays
        // valid when later accounts make the vector grow. It lasts as long as the Site.
        accounts_.push_back(poptest::SaveAccount(Manager().GetAccountMapper(), name, user, mode));
        auto& account = dynamic_cast<ReceiveDaemon::PopAccountBase&>(*accounts_.back());

        DataLayer::CMailingLists& lists = registry_.GetMailingLists();
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        list.SetName(name + " list");
        // The enabled field is the only difference between an account that the cycle serves and
        // one that it passes over. The list finds its account by id, which is why the account is
        // saved first.
        list.SetIntField(DataLayer::ListColumn::enabled, listEnabled ? 1 : 0);
        list.SetIncomingAccountId(account.GetId());
        return account;
    }

    // One full cycle with the stages under test; `process` stands in for the processing stage.
    CycleResult RunCycle(std::function<void(Site&)> process = {})
    {
        // Built anew for each cycle, so a processing function given to one cycle does not carry
        // over to the next.
        MailCycleWork work;
        work.countMailingLists = [](EngineRegistry& registry) {
            return static_cast<std::size_t>(registry.GetMailingLists().GetCount());
        };
        AddIncomingMailStages(work);
        // Without a function no flags are changed here: new mail stays unprocessed, while messages
        // marked in an earlier cycle keep their marks and can still be removed.
        if (process)
            work.processNewMessages = [this, process](EngineRegistry&) { process(*this); };
        return MailCycle(registry_, std::move(work)).RunEngineCycle(false);
    }

    // Calls the function with every stored message of every account.
    void ForEachStoredMessage(const std::function<void(const std::string& account, Message&)>& fn)
    {
        // Walks the stored accounts whether or not an enabled list reads them, so mail wrongly
        // fetched for an idle account would show up here too. The message is passed by mutable
        // reference because the processing functions set its flags through it.
        ForEachIncomingAccount(Manager().GetAccountMapper(),
                               [&](std::int64_t, ReceiveDaemon::Account& account) {
                                   account.ForEachMessage([&](Message& message) {
                                       fn(account.GetDisplayName(), message);
                                   });
                               });
    }

    // "<account>: <subject>" of every stored message.
    Texts Stored()
    {
        // Keeps the order of the walk, accounts first and then their messages; the tests compare
        // whole vectors, so that order is part of what they expect.
        Texts stored;
        ForEachStoredMessage([&](const std::string& account, Message& message) {
            stored.push_back(account + ": " + SubjectOf(message.GetMime()));
        });
        return stored;
    }

    static std::string SubjectOf(const std::string& text) { return poptest::SubjectOf(text); }

private:
    // The order of these members matters: the registry is built on the folder's path, and the
    // accounts, saved through a mapper obtained from the registry, are destroyed before it.
    fs::path folder_ = testsupport::MakeScratchFolder("site");
    FolderRegistry registry_{folder_};
    std::vector<std::unique_ptr<ReceiveDaemon::Account>> accounts_;
};

class MailStages : public poptest::DovecotTest {
protected:
    void SetUp() override
    {
        // A skip inside the base returns only from the base, so the lines below still run. That
        // leaves previousSink_ set for TearDown, which googletest calls even for a skipped test.
        DovecotTest::SetUp();
        SetStopRequested(false);
        Resume();
        SetSettingInt(0, Settings::Service::SaveIncoming);
        // Empties the log, so that a search for a line, or for its absence, concerns this test
        // alone. Tests with several cycles do the same again between them.
        TrimLogFile(0);
        previousSink_ = SetServerStatusSink(status_);
    }
    void TearDown() override
    {
        // Puts the earlier sink back and clears the stop flag, because a test whose hook requested
        // a stop may end early and would otherwise halt the cycles of the next test.
        SetServerStatusSink(previousSink_);
        SetStopRequested(false);
        Resume();
    }

    // For well-formed mail only; the test of malformed messages hands its raw bytes to the server
    // directly.
    std::string Deliver(const std::string& user, const std::string& subject)
    {
        return server_->Deliver(user, poptest::MessageText(subject));
    }

    // Asks the test server itself and not the account, so it also works while an account is
    // pointed at a dead port. The subjects come in mailbox order.
    Texts SubjectsOnServer(const std::string& user)
    {
        Texts subjects;
        for (const std::string& message : server_->Messages(user))
            subjects.push_back(Site::SubjectOf(message));
        return subjects;
    }

    std::shared_ptr<StatusLog> status_ = std::make_shared<StatusLog>();
    std::shared_ptr<IServerStatusSink> previousSink_;
};

TEST_F(MailStages, DownloadBringsNewMailOnceWithStatusLogAndSavedCopies)
{
    Site site;
    site.AddAccount("Sales", user_, ReceiveDaemon::Account::kDefaultMode);
    Deliver(user_, "one");
    Deliver(user_, "two");
    // Overrides the 0 that SetUp stored, since this test also checks the saved copies.
    SetSettingInt(1, Settings::Service::SaveIncoming);

    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    EXPECT_EQ(site.Stored(), (Texts{"Sales: one", "Sales: two"}));
    // Code 11 comes once per received message, hence twice here. Code 13 closes the removal with a
    // count of 0, because no processing function ran and nothing was marked. The second cycle
    // below expects the same sequence without the two 11s.
    EXPECT_EQ(status_->Take(), std::make_pair(Codes{1, 2, 11, 11, 3, 14, 5, 13}, std::vector{0}));
    const std::string log = ReadLog();
    // The "Receiving message" lines are matched only up to the opening parenthesis, so what
    // follows it is left unchecked.
    for (const char* line : {"Looking for new messages on the following account: \"Sales\"\n",
                             "Receiving message \"one\" from \"Ann <ann@example.test>\" (",
                             "Receiving message \"two\" from \"Ann <ann@example.test>\" (",
                             "Successfully retrieved 2 message (s).\n",
                             "Nothing to delete from this incoming mail account: \"Sales\".\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;

    Texts copies;
    for (const auto& entry : fs::directory_iterator(site.Folder() / "Received")) {
        EXPECT_EQ(entry.path().extension(), ".eml");
        copies.push_back(testsupport::ReadFileBytes(entry.path()));
    }
    // A directory iterator gives no particular order, so the copies are sorted before they are
    // compared, byte for byte, with the two delivered texts.
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, (Texts{poptest::MessageText("one"), poptest::MessageText("two")}));

    // Cleared so that "No new messages" can only come from the second cycle.
    TrimLogFile(0);
    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    EXPECT_EQ(site.Stored(), (Texts{"Sales: one", "Sales: two"})) << "nothing downloaded twice";
    EXPECT_EQ(status_->Take().first, (Codes{1, 2, 3, 14, 5, 13}));
    EXPECT_NE(ReadLog().find("No new messages on the server.\n"), std::string::npos);
    EXPECT_EQ(SubjectsOnServer(user_), (Texts{"one", "two"})) << "unprocessed mail stays there";
}

// Whatever a sender puts on the wire is stored and handed on; nothing of it fails the cycle.
TEST_F(MailStages, MalformedMessagesAreStoredWithoutFailingTheCycle)
{
    // Each entry breaks a different expectation of a parser, such as a header line without a
    // colon, a missing body, line feeds without carriage returns, a line of 200000 characters or a
    // multipart that is never closed. The lone dot matters to the transfer as well: POP3 ends a
    // message with such a line, so one inside the body must travel with an extra dot.
    const Texts malformed = {
        "no header at all, only a line\r\n",
        "Subject: no body and no line end",
        "Subject without a colon\r\nFrom\r\n\r\nbody\r\n",
        "Subject: =?utf-8?B?////?= \xff\xfe\x80 binary\r\nFrom: <<<@>>>\r\n\r\n\xc3\x28\r\n",
        "Subject: dots\r\n\r\n.\r\n..\r\n.hidden\r\n",
        "Subject: bare line feeds\n\nbody\nmore\n",
        "Subject: long\r\n\r\n" + std::string(200000, 'x') + "\r\n",
        "Content-Type: multipart/mixed; boundary=\"b\"\r\nSubject: open multipart\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\nX-Zqk-To-Override: victim@example.test\r\n\r\nnever closed",
    };
    Site site;
    // Mode 0 keeps no processed message on the server, so the empty mailbox expected below shows
    // that every entry passed through download, marking and removal.
    site.AddAccount("Sales", user_, 0);
    for (const std::string& bytes : malformed)
        server_->Deliver(user_, bytes);

    auto markProcessed = [](Site& self) {
        self.ForEachStoredMessage(
            [](const std::string&, Message& message) { message.SetFlags(Message::Processed); });
    };
    EXPECT_EQ(site.RunCycle(markProcessed), CycleResult::Completed) << ReadLog();
    const auto [codes, deleted] = status_->Take();
    // Eight entries should give eight receipts and, below, a single removal count of 8. A message
    // that was dropped on the way would make one of the two numbers smaller.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 11), static_cast<long>(malformed.size()));
    EXPECT_EQ(deleted, std::vector{static_cast<int>(malformed.size())});
    EXPECT_EQ(SubjectsOnServer(user_), Texts{}) << ReadLog();
    EXPECT_EQ(ReadLog().find("[FATAL]"), std::string::npos) << ReadLog();
}

// What the removal stage takes from the server, by the flags processing left and the account's
// mode: bit 1 keeps what no list acted on, bit 2 what a list acted on, a removal flag always
// goes, and a message processing never finished stays whatever the mode.
TEST_F(MailStages, RemovalTakesExactlyTheFlaggedMessagesUnderEachMode)
{
    const std::map<std::string, std::int32_t> flags = {
        {"unrecognised", Message::Processed},
        {"recognised", Message::Processed | Message::Recognised},
        {"marked", Message::Processed | Message::RemoveFromServer},
        {"unprocessed", 0},
    };
    auto process = [&flags](Site& site) {
        site.ForEachStoredMessage([&](const std::string&, Message& message) {
            // The lookup with at() throws for a subject missing from the table, so a mistyped
            // subject cannot pass as a message without flags.
            message.AssignFlags(flags.at(Site::SubjectOf(message.GetMime())));
        });
    };
    // Mode 1, traced: "unrecognised" is kept by bit 1, "recognised" goes because bit 2 is not set,
    // "marked" goes by its removal flag and "unprocessed" stays, which makes two deletions. Mode 3
    // sets both bits and loses only "marked".
    const struct {
        int mode;
        Texts leftOnServer;
        const char* logLine;
    } cases[] = {
        {3,
         {"unrecognised", "recognised", "unprocessed"},
         "Deleted 1 message(s) from this incoming mail account: \"Sales\".\n"},
        {1,
         {"unrecognised", "unprocessed"},
         "Deleted 2 message(s) from this incoming mail account: \"Sales\".\n"},
        {2,
         {"recognised", "unprocessed"},
         "Deleted 2 message(s) from this incoming mail account: \"Sales\".\n"},
        {0, {"unprocessed"}, "Deleted 3 message(s) from this incoming mail account: \"Sales\".\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("mode " + std::to_string(test.mode));
        // A new mailbox for each mode; mail that the previous mode left on the server would
        // otherwise be downloaded again and upset the counts.
        const std::string user = poptest::NewUser();
        Site site;
        site.AddAccount("Sales", user, test.mode);
        for (const char* subject : {"unrecognised", "recognised", "marked", "unprocessed"})
            Deliver(user, subject);
        TrimLogFile(0);
        // Discards the statuses of the previous mode's second cycle, which nothing has taken yet.
        status_->Take();

        EXPECT_EQ(site.RunCycle(process), CycleResult::Completed);
        EXPECT_EQ(SubjectsOnServer(user), test.leftOnServer);
        // One account gives one count: the four delivered less those left, so 4 - 3 = 1 for mode 3
        // and 4 - 1 = 3 for mode 0.
        EXPECT_EQ(status_->Take().second,
                  std::vector{static_cast<int>(4 - test.leftOnServer.size())});
        EXPECT_NE(ReadLog().find(test.logLine), std::string::npos) << ReadLog();
        EXPECT_EQ(site.Stored(), Texts{"Sales: unprocessed"}) << "processed mail leaves the inbox";

        // Messages kept by the mode are now on the server but no longer in the inbox. A download
        // that recognised old mail only by the inbox would fetch them again here.
        EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
        EXPECT_EQ(site.Stored(), Texts{"Sales: unprocessed"}) << "nothing comes back";
        EXPECT_EQ(SubjectsOnServer(user), test.leftOnServer);
    }
}

TEST_F(MailStages, AnAccountNoActiveListReadsIsNeitherFetchedNorCleaned)
{
    Site site;
    const std::string idle = poptest::NewUser();
    site.AddAccount("Sales", user_, 0);
    // Same mode and same kind of mailbox as "Sales", so the disabled list alone can explain a
    // different outcome.
    site.AddAccount("Dormant", idle, 0, /*listEnabled=*/false);
    Deliver(user_, "wanted");
    Deliver(idle, "left alone");

    // The function marks whatever is stored for either account. Had "Dormant" been fetched, its
    // message would be processed and, under mode 0, deleted from the server.
    EXPECT_EQ(site.RunCycle([](Site& self) {
        self.ForEachStoredMessage(
            [](const std::string&, Message& message) { message.SetFlags(Message::Processed); });
    }),
              CycleResult::Completed);
    EXPECT_EQ(SubjectsOnServer(user_), Texts{});
    EXPECT_EQ(SubjectsOnServer(idle), Texts{"left alone"});
    EXPECT_EQ(site.Stored(), Texts{});
    EXPECT_EQ(status_->Take().second, std::vector{1}) << "one account cleaned";
    EXPECT_EQ(ReadLog().find("Dormant"), std::string::npos) << ReadLog();
}

// The first account's server cannot be reached, first while downloading, then while removing;
// each time it is logged and the second account is served.
TEST_F(MailStages, AnAccountWhoseServerIsDownDoesNotStopTheOthers)
{
    Site site;
    const std::string other = poptest::NewUser();
    ReceiveDaemon::PopAccountBase& down = site.AddAccount("Down", user_, 0);
    site.AddAccount("Up", other, 0);
    // Remembered so that the account can be switched between the real server and a port where
    // nothing listens.
    const int goodPort = down.GetPort();
    const int deadPort = testsupport::FindFreeLoopbackPort();
    down.SetPort(deadPort);
    // SetPort changes only this object; Save writes the port to the store from which the cycle
    // reads its accounts. Each later switch needs both calls too.
    down.Save();
    Deliver(user_, "waiting");
    Deliver(other, "first");

    auto markProcessed = [](Site& self) {
        self.ForEachStoredMessage(
            [](const std::string&, Message& message) { message.SetFlags(Message::Processed); });
    };
    EXPECT_EQ(site.RunCycle(markProcessed), CycleResult::Completed);
    EXPECT_NE(ReadLog().find("[ERROR]       Error downloading mail from incoming mail account "
                             "\"Down\": "),
              std::string::npos)
        << ReadLog();
    EXPECT_EQ(SubjectsOnServer(user_), Texts{"waiting"});
    EXPECT_EQ(SubjectsOnServer(other), Texts{}) << "the second account was fetched and cleaned";
    // Counts come in the order in which the accounts were added: 0 for "Down", which had nothing
    // downloaded and so nothing to delete, and 1 for "Up".
    EXPECT_EQ(status_->Take().second, (std::vector{0, 1}));

    // Back up for the download, down again before the removal.
    down.SetPort(goodPort);
    down.Save();
    Deliver(other, "second");
    TrimLogFile(0);
    // The processing function runs between download and removal, which makes it the place to cut
    // the server off: "waiting" is already in the inbox and marked, but its deletion can no longer
    // connect.
    EXPECT_EQ(site.RunCycle([&](Site& self) {
        markProcessed(self);
        down.SetPort(deadPort);
        down.Save();
    }),
              CycleResult::Completed);
    EXPECT_NE(ReadLog().find("[ERROR]       Error deleting message(s) from incoming mail account "
                             "\"Down\": "),
              std::string::npos)
        << ReadLog();
    EXPECT_EQ(SubjectsOnServer(user_), Texts{"waiting"}) << "its deletion waits for the server";
    EXPECT_EQ(site.Stored(), Texts{"Down: waiting"}) << "and so does its purge from the inbox";
    EXPECT_EQ(SubjectsOnServer(other), Texts{});
    // Only "Up" posts a count. A removal that fails posts none, unlike the removal with nothing to
    // do in the first cycle, which posted 0.
    EXPECT_EQ(status_->Take().second, std::vector{1});

    down.SetPort(goodPort);
    down.Save();
    // No processing function this time: the mark set in the previous cycle was stored with the
    // message and is enough to have it deleted and purged.
    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    EXPECT_EQ(SubjectsOnServer(user_), Texts{}) << "the marked message goes at the next chance";
    EXPECT_EQ(site.Stored(), Texts{});
}

// Failures that are not the server's: an account whose stored type is unknown cannot even be
// loaded, and one whose messages cannot be stored. Both are logged and the others are served; the
// storage failure, which no server explains, also fails the stage. The message that could not be
// stored stays on the server and comes once the store works again.
TEST_F(MailStages, AnAccountThatCannotBeLoadedOrStoredDoesNotStopTheOthers)
{
    Site site;
    const std::string jammedUser = poptest::NewUser();
    const std::string oddUser = poptest::NewUser();
    // The id is read now, while the account still loads; the script below then changes the stored
    // type behind the object's back.
    const std::int64_t oddId = site.AddAccount("Odd", oddUser, 0).GetId();
    const std::int64_t jammedId = site.AddAccount("Jammed", jammedUser, 0).GetId();
    site.AddAccount("Sales", user_, 0);
    Deliver(oddUser, "odd");
    Deliver(jammedUser, "jammed");
    Deliver(user_, "sales");
    const fs::path database = site.Folder() / "incoming.db3";
    // The UPDATE gives "Odd" a type name that cannot be turned into an account. The trigger aborts
    // inbox inserts for the id of "Jammed" only, so "Sales", which comes last, can still store its
    // mail and show that the walk went on.
    testsupport::CreateDatabaseFromScript(
        "UPDATE accounts SET type = 'class ReceiveDaemon::Unknown' WHERE id = " +
            std::to_string(oddId) +
            ";\nCREATE TRIGGER jam BEFORE INSERT ON inbox_messages WHEN NEW.account_id = " +
            std::to_string(jammedId) + " BEGIN SELECT RAISE(ABORT, 'the disk is jammed'); END;",
        database);
    auto markProcessed = [](Site& self) {
        self.ForEachStoredMessage(
            [](const std::string&, Message& message) { message.SetFlags(Message::Processed); });
    };

    // Failed, where the unreachable server of the previous test still gave Completed: a storage
    // error is reported only after the remaining accounts have been served.
    EXPECT_EQ(site.RunCycle(markProcessed), CycleResult::Failed);
    const std::string log = ReadLog();
    // The first line has an empty account name because the account could not be loaded, so there
    // was no name to show. The last one identifies it by id instead.
    for (const std::string& line :
         Texts{std::string("Error downloading mail from incoming mail account \"\": Unsupported "
                           "ReceiveDaemon::Account type.\n"),
               "Error downloading mail from incoming mail account \"Jammed\": ",
               "[FATAL]       Error downloading new mail: ",
               "Error loading incoming mail account " + std::to_string(oddId) +
                   ": Unsupported ReceiveDaemon::Account type.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    EXPECT_NE(log.find("the disk is jammed"), std::string::npos) << log;
    EXPECT_EQ(SubjectsOnServer(user_), Texts{}) << "the last account was served";
    EXPECT_EQ(SubjectsOnServer(jammedUser), Texts{"jammed"});
    EXPECT_EQ(SubjectsOnServer(oddUser), Texts{"odd"});

    testsupport::CreateDatabaseFromScript("DROP TRIGGER jam;", database);
    // Completed although "Odd" still has its unknown type, so it was the storage error alone that
    // failed the earlier cycle.
    EXPECT_EQ(site.RunCycle(markProcessed), CycleResult::Completed);
    EXPECT_EQ(SubjectsOnServer(jammedUser), Texts{});
    EXPECT_EQ(site.Stored(), Texts{});
}

TEST_F(MailStages, AStopDuringDownloadLeavesTheRestForTheNextCycle)
{
    Site site;
    const std::string other = poptest::NewUser();
    site.AddAccount("Sales", user_, 0);
    site.AddAccount("Other", other, 0);
    for (const char* subject : {"one", "two", "three"})
        Deliver(user_, subject);
    Deliver(other, "elsewhere");
    // Requests the stop as soon as the first message is reported, while "two", "three" and the
    // whole of "Other" are still to come.
    status_->hook = [](int code) {
        if (code == static_cast<int>(ServerStatus::MessageReceived))
            RequestStop();
    };

    // A stop counts as a completed cycle, not a failed one, even though the log records it as an
    // error of the account being read.
    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    EXPECT_EQ(status_->Take().first, (Codes{1, 2, 11})) << "the cycle ends after the download";
    EXPECT_EQ(site.Stored(), Texts{"Sales: one"}) << "what was received stays";
    EXPECT_NE(ReadLog().find("Error downloading mail from incoming mail account \"Sales\": "
                             "User cancel\n"),
              std::string::npos)
        << ReadLog();
    EXPECT_EQ(SubjectsOnServer(user_), (Texts{"one", "two", "three"}));

    // Both have to be cleared: the flag would halt the next cycle, and the hook would raise it
    // again at the first message received.
    status_->hook = nullptr;
    SetStopRequested(false);
    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    // "one" appears once, so the resumed download skips what was stored before the stop and
    // fetches only the remainder.
    EXPECT_EQ(site.Stored(),
              (Texts{"Sales: one", "Sales: two", "Sales: three", "Other: elsewhere"}));
    EXPECT_EQ(SubjectsOnServer(user_), (Texts{"one", "two", "three"})) << "none was processed";
}

TEST_F(MailStages, AStopDuringRemovalLeavesTheOtherAccountsForTheNextCycle)
{
    Site site;
    const std::string other = poptest::NewUser();
    site.AddAccount("Sales", user_, 0);
    site.AddAccount("Other", other, 0);
    Deliver(user_, "first");
    Deliver(other, "second");
    // The count is posted after an account's deletions are done, so the stop falls between the two
    // accounts: "first" is gone from the server and "second" is untouched.
    status_->hook = [](int code) {
        if (code == static_cast<int>(ServerStatus::MessagesDeleted))
            RequestStop();
    };
    auto markProcessed = [](Site& self) {
        self.ForEachStoredMessage(
            [](const std::string&, Message& message) { message.SetFlags(Message::Processed); });
    };

    EXPECT_EQ(site.RunCycle(markProcessed), CycleResult::Completed);
    EXPECT_NE(ReadLog().find("[ERROR]       User cancel\n"), std::string::npos) << ReadLog();
    EXPECT_EQ(SubjectsOnServer(user_), Texts{});
    EXPECT_EQ(SubjectsOnServer(other), Texts{"second"});
    // "second" was downloaded and marked before the stop, and it stays in the inbox until its
    // removal from the server has taken place.
    EXPECT_EQ(site.Stored(), Texts{"Other: second"});

    status_->hook = nullptr;
    SetStopRequested(false);
    // Runs without a processing function, so the deletion of "second" rests entirely on the flag
    // stored in the interrupted cycle.
    EXPECT_EQ(site.RunCycle(), CycleResult::Completed);
    EXPECT_EQ(SubjectsOnServer(other), Texts{});
    EXPECT_EQ(site.Stored(), Texts{});
}

} // namespace
