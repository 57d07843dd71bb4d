// Receiving into the inbox and deleting processed messages, through an account's POP3 receiver,
// against a real POP3 server (Dovecot) on loopback.
#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/PopAccount.h"
#include "receivedaemon/SecurePopAccount.h"

#include "receivedaemon/ReceiveTestSupport.h"

#include "PopTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using ReceiveDaemon::Message;
using ReceiveDaemon::PopAccountBase;
using ReceiveDaemon::ReceiveResult;
using ReceiveDaemon::Implementation::AccountMapper;
using Texts = std::vector<std::string>;

// Records what Receive reports, and asks to stop once `cancelAfter` messages are downloaded.
class RecordingHandler : public ReceiveDaemon::Account::ReceiveProgressHandler {
public:
    // The four texts are joined with '|' into one entry, so a test can compare a whole report at
    // once; the number passed first is dropped.
    void OnMessageHeaders(std::int64_t, const std::string& subject, const std::string& from,
                          const std::string& to, const std::string& uid) override
    {
        headers.push_back(subject + "|" + from + "|" + to + "|" + uid);
    }
    // Reads the file during the call, so the tests need nothing of it afterwards. The uid goes
    // first and is cut off again at the first '|'.
    void OnMessageDownloaded(const std::filesystem::path& file, const std::string& uid) override
    {
        downloads.push_back(uid + "|" + testsupport::ReadFileBytes(file));
    }
    // With cancelAfter at 1 this turns true as soon as the first download is recorded. The count
    // runs on when a handler is used for a second Receive.
    bool IsCancelled() override { return static_cast<int>(downloads.size()) >= cancelAfter; }

    Texts headers;
    Texts downloads;
    int cancelAfter = 1000;
};

// Gives each test an account in a store of its own on the test's mailbox. A test that needs
// another account type, endpoint or mailbox calls OpenAccount again, which replaces both account
// and store.
class ReceiveAndDelete : public poptest::DovecotTest {
protected:
    void SetUp() override
    {
        DovecotTest::SetUp();
        // A skip in the base SetUp returns only from that function and leaves server_ null, which
        // OpenAccount would dereference.
        if (!IsSkipped())
            OpenAccount();
    }

    // A saved account of a new store on the test's mailbox, of the type with that name.
    void OpenAccount(const std::string& type = "POP3", const std::string& host = "127.0.0.1",
                     int port = 0)
    {
        // The old account goes first, so that it never outlives the store that created it.
        account_.reset();
        store_ = std::make_unique<AccountMapper>(testsupport::MakeScratchFolder("store"));
        // Ownership passes to account_ under the POP3 type, which the setters below need. The name
        // must be that of a POP3 account type, as the cast gives null for another.
        account_.reset(dynamic_cast<PopAccountBase*>(store_->CreateAccount(type).release()));
        account_->SetDisplayName("Sales");
        account_->SetEmailAddress("list@example.test");
        account_->SetHostName(host);
        account_->SetPort(port != 0 ? port : server_->Pop3Port());
        account_->SetTimeout(10);
        account_->SetLogin(user_);
        account_->SetPassword(poptest::kPassword);
        account_->Save();
    }

    // Returns the server's name for the message, which the server's Remove takes.
    std::string Deliver(const std::string& subject)
    {
        return server_->Deliver(user_, poptest::MessageText(subject));
    }

    // The subjects of the messages on the server, in their order there.
    Texts SubjectsOnServer()
    {
        Texts subjects;
        for (const std::string& message : server_->Messages(user_)) {
            // Skips the 9 characters of "Subject: " and stops at the '\r' of the CRLF: "Subject:
            // one\r\n" gives "one". The message must have that header, as those of MessageText do.
            auto start = message.find("Subject: ") + 9;
            subjects.push_back(message.substr(start, message.find('\r', start) - start));
        }
        return subjects;
    }

    Texts StoredSubjects()
    {
        Texts subjects;
        account_->ForEachMessage([&](Message& message) {
            // Ends at '\n', unlike SubjectsOnServer: the stored text is expected to have bare '\n'
            // line ends, and a '\r' left before one would show up in the subject.
            auto start = message.GetMime().find("Subject: ") + 9;
            subjects.push_back(
                message.GetMime().substr(start, message.GetMime().find('\n', start) - start));
        });
        return subjects;
    }

    // Sets the flags of the stored message with that subject, as the rules would.
    void SetFlags(const std::string& subject, std::int32_t flags)
    {
        account_->ForEachMessage([&](Message& message) {
            // The newline makes the whole subject count: "mark" would not match "marked".
            if (message.GetMime().find("Subject: " + subject + "\n") != std::string::npos)
                message.AssignFlags(flags);
        });
    }

    // Declared before account_, so that the account is destroyed first.
    std::unique_ptr<AccountMapper> store_;
    std::unique_ptr<PopAccountBase> account_;
};

void ExpectCounts(const ReceiveResult& result, int server, int fresh, int stored)
{
    EXPECT_EQ(result.serverCount, server);
    EXPECT_EQ(result.newCount, fresh);
    EXPECT_EQ(result.storedCount, stored);
}

TEST_F(ReceiveAndDelete, ReceivingTwiceDownloadsEachMessageOnce)
{
    Deliver("one");
    Deliver("two");
    RecordingHandler handler;
    ExpectCounts(account_->Receive(&handler), 2, 2, 2);
    ASSERT_EQ(handler.downloads.size(), 2u);
    // The server chooses the uid, so it is taken from the first download and then required in the
    // header report and the stored message.
    const std::string firstUid = handler.downloads[0].substr(0, handler.downloads[0].find('|'));
    EXPECT_EQ(handler.headers[0], "one|Ann <ann@example.test>|list@example.test|" + firstUid);
    // The downloaded file holds the message byte for byte, CRLF included.
    EXPECT_EQ(handler.downloads[0], firstUid + "|" + poptest::MessageText("one"));

    std::vector<std::pair<int, std::string>> stored;
    account_->ForEachMessage([&](Message& message) {
        stored.emplace_back(message.GetPopNumber(), message.GetUid());
        EXPECT_FALSE(message.GetReceivedAt().is_not_a_date_time());
        EXPECT_EQ(message.GetFlags(), 0);
    });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], std::make_pair(1, firstUid));
    EXPECT_EQ(StoredSubjects(), (Texts{"one", "two"}));

    ExpectCounts(account_->Receive(&handler), 2, 0, 0);
    Deliver("three");
    ExpectCounts(account_->Receive(nullptr), 3, 1, 1);
    EXPECT_EQ(StoredSubjects(), (Texts{"one", "two", "three"}));
    EXPECT_EQ(SubjectsOnServer(), (Texts{"one", "two", "three"})) << "receiving deletes nothing";
}

// What the marking pass removes from the server by the account's mode: bit 1 keeps messages no
// rule recognised, bit 2 those a rule recognised; what a rule marked always goes. A message the
// rules have not run over, or one cut at the size limit, stays whatever the mode.
TEST_F(ReceiveAndDelete, ModeTableOfTheMarkingPass)
{
    constexpr std::int32_t processed = Message::Processed;
    const std::map<std::string, std::int32_t> flags = {
        {"unrecognised", processed},
        {"recognised", processed | Message::Recognised},
        {"marked", processed | Message::RemoveFromServer},
        {"unprocessed", Message::RemoveFromServer},
        {"cut", processed | Message::RemoveFromServer | Message::CutAtSizeLimit},
    };
    // Mode 1, for example, keeps "unrecognised" but not "recognised"; "marked" goes as well, so 3
    // of 5 stay and 2 are deleted.
    const struct {
        int mode;
        Texts leftOnServer;
    } cases[] = {
        {3, {"unrecognised", "recognised", "unprocessed", "cut"}},
        {1, {"unrecognised", "unprocessed", "cut"}},
        {2, {"recognised", "unprocessed", "cut"}},
        {0, {"unprocessed", "cut"}},
    };
    for (const auto& test : cases) {
        // A new mailbox and store for each row, so that every mode starts from five unreceived
        // messages.
        user_ = poptest::NewUser();
        OpenAccount();
        for (const char* subject : {"unrecognised", "recognised", "marked", "unprocessed", "cut"})
            Deliver(subject);
        account_->SetMode(test.mode);
        ExpectCounts(account_->Receive(nullptr), 5, 5, 5);
        for (const auto& [subject, bits] : flags)
            SetFlags(subject, bits);

        EXPECT_EQ(account_->DeleteProcessedMessages(),
                  static_cast<int>(5 - test.leftOnServer.size()))
            << "mode " << test.mode;
        EXPECT_EQ(SubjectsOnServer(), test.leftOnServer) << "mode " << test.mode;
        // Leaving the inbox does not depend on leaving the server: in mode 3 four messages leave
        // the inbox, but only "marked" leaves the server.
        EXPECT_EQ(StoredSubjects(), Texts{"unprocessed"})
            << "processed messages leave the inbox, mode " << test.mode;
        // What stayed on the server must not count as new, though the inbox no longer holds it:
        // mode 3 gives 4, 0, 0.
        ExpectCounts(account_->Receive(nullptr), static_cast<int>(test.leftOnServer.size()), 0, 0);
    }
}

// Relies on the account's initial mode keeping unrecognised messages. With nothing to remove, even
// a processed message stays in the inbox.
TEST_F(ReceiveAndDelete, NothingMarkedMeansNoConnectionAndNoPurge)
{
    Deliver("kept");
    ExpectCounts(account_->Receive(nullptr), 1, 1, 1);
    SetFlags("kept", Message::Processed);
    account_->SetPassword("wrong"); // a connection would fail
    EXPECT_EQ(account_->DeleteProcessedMessages(), 0);
    EXPECT_EQ(StoredSubjects(), Texts{"kept"});
}

// "third" was stored as number 3, which no longer exists when the deletion runs; that "second"
// survives shows the right message went.
TEST_F(ReceiveAndDelete, MessageRenumberedOnTheServerIsFoundByUid)
{
    const std::string first = Deliver("first");
    Deliver("second");
    Deliver("third");
    ExpectCounts(account_->Receive(nullptr), 3, 3, 3);
    SetFlags("third", Message::Processed | Message::RemoveFromServer);
    server_->Remove(user_, first); // "third" is number 2 now

    EXPECT_EQ(account_->DeleteProcessedMessages(), 1);
    EXPECT_EQ(SubjectsOnServer(), Texts{"second"});
}

TEST_F(ReceiveAndDelete, MessageCutAtTheLimitIsStoredAsCutAndNeverLeavesTheServer)
{
    std::string body;
    // 300 lines of 100 bytes make 30,000 bytes, about three times the limit of 10 * 1024 = 10,240
    // set below.
    for (int line = 0; line < 300; ++line)
        body += std::string(98, 'x') + "\r\n";
    const std::string large = poptest::MessageText("large", body);
    server_->Deliver(user_, large);
    account_->SetMaxMessageSize(10);
    // Mode 0 keeps no processed message by itself, so only the cut flag can hold this one back.
    account_->SetMode(0);
    ExpectCounts(account_->Receive(nullptr), 1, 1, 1);

    std::int32_t storedFlags = 0;
    std::size_t storedSize = 0;
    account_->ForEachMessage([&](Message& message) {
        storedFlags = message.GetFlags();
        storedSize = message.GetMime().size();
        // The cut flag must survive this call: with these two bits alone the message would be the
        // "marked" case, which goes in every mode.
        message.SetFlags(Message::Processed | Message::RemoveFromServer);
    });
    EXPECT_EQ(storedFlags, Message::CutAtSizeLimit);
    EXPECT_LT(storedSize, 10u * 1024);
    EXPECT_EQ(account_->DeleteProcessedMessages(), 0);
    EXPECT_EQ(server_->Messages(user_), Texts{large}) << "the server keeps the only whole copy";
}

TEST_F(ReceiveAndDelete, CancelKeepsWhatWasStoredAndTheRestComesNextTime)
{
    Deliver("one");
    Deliver("two");
    RecordingHandler handler;
    handler.cancelAfter = 1;
    receivetest::ExpectFailure([&] { account_->Receive(&handler); }, "User cancel");
    EXPECT_EQ(StoredSubjects(), Texts{"one"});
    // Both messages are still on the server, but only "two" is new: the cancelled run had already
    // stored "one".
    ExpectCounts(account_->Receive(nullptr), 2, 1, 1);
    EXPECT_EQ(StoredSubjects(), (Texts{"one", "two"}));
}

TEST_F(ReceiveAndDelete, SecureAccountReceivesAndDeletesOverTls)
{
    Deliver("secure");
    const auto [host, port] = poptest::SecureEndpoint();
    // Replaces the account from SetUp; the new store has received nothing, hence the counts of 1
    // below.
    OpenAccount("POP3 - SSL", host, port);
    account_->SetMode(0);
    ExpectCounts(account_->Receive(nullptr), 1, 1, 1);
    // Processed without Recognised is the unrecognised case, which mode 0 removes.
    SetFlags("secure", Message::Processed);
    EXPECT_EQ(account_->DeleteProcessedMessages(), 1);
    EXPECT_EQ(SubjectsOnServer(), Texts{});
    EXPECT_EQ(StoredSubjects(), Texts{});
}

TEST_F(ReceiveAndDelete, ConnectionTestLogsInOrSaysWhyNot)
{
    // Success is the absence of an exception, which would fail the test here.
    account_->TestConnection();
    account_->SetPassword("wrong");
    receivetest::ExpectFailure([&] { account_->TestConnection(); },
                               "The password was invalid. Server response: -ERR [AUTH] "
                               "Authentication failed.");
}

} // namespace
