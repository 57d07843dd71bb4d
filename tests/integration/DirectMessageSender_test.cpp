// Direct delivery against real peers on loopback: dnsmasq answers the MX and address lookups of
// ".test" domains, and aiosmtpd servers on 127.0.0.1 and 127.0.0.2 (one port) are the exchangers.
#include "senddaemon/Configuration.h"
#include "senddaemon/DirectDeliveryLedger.h"
#include "senddaemon/DirectMessageSender.h"
#include "senddaemon/DnsClient.h"
#include "senddaemon/MessageSenderEvents.h"
#include "senddaemon/MessageSenderRegistry.h"
#include "senddaemon/MxCache.h"
#include "utility/files/TempFolder.h"
#include "utility/runtime/LastError.h"

#include "support/DnsmasqServer.h"
#include "support/ScriptedPeer.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace SendDaemon;
using testsupport::DnsmasqServer;
using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;
using Recipients = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFrom = "List <list@example.test>";
// The BCC field stands between two other fields, so a comparison of the whole content shows
// whether exactly that line was taken out and its neighbours kept.
const std::string kMessage = "From: List <list@example.test>\r\nTo: ann@direct.test\r\n"
                             "BCC: hidden@direct.test\r\nSubject: Direct\r\n\r\nBody\r\n";

// Counts only the direct entries, not those in subfolders, by measuring the distance from the
// first entry to the end iterator. A folder that can't be opened throws.
std::size_t CountEntries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// GoogleTest builds a new fixture for each test, so servers, cache and ledger start fresh every
// time. Within one test the ledger is shared by all senders that MakeSender returns, which the
// retry test depends on.
class DirectDelivery : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so the tests may use mx1, mx2
        // and dns without checking for null.
        if (!DnsmasqServer::IsInstalled())
            GTEST_SKIP() << DnsmasqServer::kMissing;
        std::string missing = SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        // The exchangers: mx2 on 127.0.0.1 accepts; mx1 on 127.0.0.2, the same port, is tried first.
        SmtpServerOptions second;
        second.startTls = false;
        // This server has to start first: MX records carry no port and the sender takes a single
        // one for all exchangers, so mx1 must be given whatever port mx2 got.
        mx2 = std::make_unique<SmtpTestServer>(second);
        SmtpServerOptions first = second;
        first.host = "127.0.0.2";
        first.port = mx2->Port();
        mx1 = std::make_unique<SmtpTestServer>(first);
        // The last number of an mx-host line is its preference, and the lowest is tried first: for
        // direct.test that is mx1 with 10, then mx2 with 20.
        std::vector<std::string> dnsLines{
            "local=/test/", // names below .test that are not configured do not exist
            "mx-host=direct.test,mx1.direct.test,10",
            "mx-host=direct.test,mx2.direct.test,20",
            "host-record=mx1.direct.test,127.0.0.2",
            "host-record=mx2.direct.test,127.0.0.1",
            "cname=alias.test,target.test", // records, but no MX
            "host-record=target.test,127.0.0.1",
            "host-record=nomx.test,127.0.0.1", // no records in the MX answer
            "mx-host=down.test,mx.down.test,10",
            "host-record=mx.down.test,127.0.0.3", // nobody listens there
            "mx-host=one.test,mx.one.test,10",   // one exchanger: the one on 127.0.0.2
            "host-record=mx.one.test,127.0.0.2",
        };
        for (int number = 1; number <= 12; ++number) { // twelve exchangers, all on 127.0.0.1
            std::string host = "mx" + std::to_string(number) + ".many.test";
            dnsLines.push_back("mx-host=many.test," + host + "," + std::to_string(number));
            dnsLines.push_back("host-record=" + host + ",127.0.0.1");
        }
        dns = std::make_unique<DnsmasqServer>(dnsLines);
        file = testsupport::MakeScratchFolder("queue") / "1.eml";
        testsupport::WriteFileBytes(file, kMessage);
    }

    // The entries of extra are written after the defaults and replace them: {"Timeout", "1"} turns
    // the 10 into 1. Needs a running dns, whose address goes into the account.
    CConfiguration MakeAccount(const std::map<std::string, std::string>& extra = {})
    {
        CConfiguration account(testsupport::MakeScratchFolder("account") / "account.cfg");
        account.SetValue("SendMethod", "DirectMessageSender");
        account.SetValue("DnsHostAddress", dns->Address());
        account.SetValue("Timeout", "10");
        account.SetValue("AllowLocalExchangers", "True"); // every exchanger here is on loopback
        for (const auto& [key, value] : extra)
            account.SetValue(key, value);
        return account;
    }

    // The sender gets a plain pointer to the fixture's ledger, so it must not outlive the fixture;
    // the tests keep it as a local. The port is that of mx2, which mx1 shares.
    std::unique_ptr<CDirectMessageSender> MakeSender()
    {
        return std::make_unique<CDirectMessageSender>(std::make_unique<CMxRecordEnumerator>(cache, &CreateDnsClient),
                                                      mx2->Port(), &ledger);
    }

    // The queued message as the job writes it again for a retry: the same recipient id.
    fs::path WriteJobMessage()
    {
        fs::path jobFile = file.parent_path() / "job.eml";
        // The id goes in front of the first header field and ends with its own CRLF, so kMessage
        // follows unchanged and its header block stays in one piece.
        testsupport::WriteFileBytes(jobFile, "X-Zqk-Recipient-Id: 42\r\n" + kMessage);
        return jobFile;
    }

    // The address is known only once dnsmasq runs, so the expected text is built at run time from
    // the same value that MakeAccount stores.
    std::string LookupFailure(const std::string& reason)
    {
        return "Unable to read MX record using the following DNS server: \"" + dns->Address() + "\". " + reason;
    }

    MxCache cache;
    DirectDeliveryLedger ledger;
    // Held by pointer because the servers start only after the skip checks, and because the retry
    // test has to stop mx1 early to free its address.
    std::unique_ptr<SmtpTestServer> mx1;
    std::unique_ptr<SmtpTestServer> mx2;
    std::unique_ptr<DnsmasqServer> dns;
    fs::path file;
};

} // namespace

TEST_F(DirectDelivery, RefusingFirstExchangerLeavesEachCopyToTheSecondWithoutTheBccField)
{
    EXPECT_EQ(MessageSenderRegistry::Instance().Create("DirectMessageSender")->GetName(), "DirectMessageSender");
    // The refusal comes at MAIL, before any recipient is named, so it speaks for this exchanger
    // alone and the next one is still worth trying.
    mx1->SetFaults(R"({"MAIL": "550 5.7.1 Not accepting mail"})");
    CConfiguration account = MakeAccount();
    auto sender = MakeSender();
    // Taken after the account folder exists and just before the send, so that a difference later
    // can be put down to sending.
    std::size_t tempEntries = CountEntries(GetTempFolder());

    ASSERT_TRUE(sender->SendMessage(account, kFrom, "ann@direct.test,hidden@direct.test", file.string()))
        << GetLastErrorMessage() << "\n" << dns->Log();

    EXPECT_TRUE(mx1->Messages().empty());
    // One MAIL for each recipient: the refusal met with the first copy does not stop the sender
    // from asking mx1 again for the second.
    EXPECT_EQ(mx1->CountCommands("MAIL"), 2);
    auto messages = mx2->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].recipients, Recipients{"ann@direct.test"});
    EXPECT_EQ(messages[1].recipients, Recipients{"hidden@direct.test"});
    for (const auto& message : messages) {
        EXPECT_EQ(message.from, "list@example.test");
        EXPECT_EQ(message.content, "From: List <list@example.test>\r\nTo: ann@direct.test\r\nSubject: Direct\r\n\r\n"
                                   "Body\r\n");
    }
    // One session per copy, and no attempt leaves its settings behind.
    EXPECT_EQ(mx2->CountCommands("EHLO"), 2);
    EXPECT_EQ(CountEntries(GetTempFolder()), tempEntries);
    // The BCC field is left out of what is sent, not out of the queued file, which a retry would
    // need intact.
    EXPECT_EQ(testsupport::ReadFileBytes(file), kMessage);
}

TEST_F(DirectDelivery, ADomainWithRecordsButNoExchangerIsTriedItselfAndOneWithoutRecordsFails)
{
    // alias.test answers with a CNAME, so the domain itself is tried and leads through target.test
    // to mx2. nomx.test exists but its MX answer is empty, and nosuch.test does not exist; these
    // two fail with different texts.
    struct Case {
        const char* recipient;
        bool delivered;
        std::string error;
    } cases[] = {
        {"ann@alias.test", true, ""},
        {"ann@nomx.test", false, LookupFailure("No MX records found")},
        {"ann@nosuch.test", false, LookupFailure("The domain \"nosuch.test\" does not exist")},
    };
    CConfiguration account = MakeAccount();
    auto sender = MakeSender();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.recipient);
        // The text is compared after a successful send too, where it must be empty, so nothing may
        // be left over from earlier calls.
        ClearLastErrorMessage();
        EXPECT_EQ(sender->SendMessage(account, kFrom, test.recipient, file.string()), test.delivered);
        EXPECT_EQ(GetLastErrorMessage(), test.error);
    }
    ASSERT_EQ(mx2->Messages().size(), 1u);
    EXPECT_EQ(mx2->Messages()[0].recipients, Recipients{"ann@alias.test"});
    EXPECT_TRUE(mx1->Commands().empty());
}

TEST_F(DirectDelivery, FallbackGoesThroughTheAccountsServerOverTlsWithItsLogin)
{
    // Unlike the exchangers, this server keeps the default for startTls, and it takes a login only
    // over TLS. A message that arrives with the login therefore proves both steps.
    SmtpServerOptions options;
    options.login = "ann";
    options.password = "s3cret";
    options.requireTlsForAuth = true;
    SmtpTestServer own(options);
    // OpenSSL reads its default CA file from this variable, so it must be set before the first TLS
    // connection for the test server's certificate to be accepted.
    setenv("SSL_CERT_FILE", own.Certificates().caFile.c_str(), 1);
    // These settings describe the account's own server. Without DnsUseFallback the same two
    // domains simply fail, as the test of partly delivered messages shows.
    CConfiguration account =
        MakeAccount({{"DnsUseFallback", "True"}, {"HostName", "localhost"}, {"Port", std::to_string(own.Port())},
                     {"Authorization", "True"}, {"Login", "ann"}, {"Password", "s3cret"},
                     {"SecureConnection", "True"}});
    auto sender = MakeSender();

    // Every exchanger of down.test is unreachable; nosuch.test has none.
    for (const char* recipient : {"bob@down.test", "cy@nosuch.test"})
        ASSERT_TRUE(sender->SendMessage(account, kFrom, recipient, file.string())) << GetLastErrorMessage();

    auto messages = own.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].recipients, Recipients{"bob@down.test"});
    EXPECT_EQ(messages[1].recipients, Recipients{"cy@nosuch.test"});
    for (const auto& message : messages) {
        EXPECT_TRUE(message.tls);
        EXPECT_EQ(message.login, "ann");
    }
    EXPECT_TRUE(mx2->Messages().empty());
}

TEST_F(DirectDelivery, AMessageCountsAsSentOnlyWhenEveryRecipientReceivedIt)
{
    CConfiguration account = MakeAccount();
    auto sender = MakeSender();
    // The list mixes a comma, a semicolon and a display name on purpose. All three recipients are
    // attempted, and the result is false although ann's copy arrives.
    EXPECT_FALSE(sender->SendMessage(account, kFrom, "ann@direct.test, Bob <bob@nosuch.test>; cy@down.test",
                                     file.string()));
    // Failures are listed in the order of the recipients, joined by "; ", each under its bare
    // address: 2 of 3 here, because ann is not counted.
    EXPECT_EQ(GetLastErrorMessage(), "The message could not be delivered to 2 of 3 recipients: bob@nosuch.test: " +
                                         LookupFailure("The domain \"nosuch.test\" does not exist") +
                                         "; cy@down.test: Could not deliver the message directly.");
    // The first exchanger takes it when it is willing.
    ASSERT_EQ(mx1->Messages().size(), 1u);
    EXPECT_EQ(mx1->Messages()[0].recipients, Recipients{"ann@direct.test"});
    EXPECT_TRUE(mx2->Messages().empty());
}

TEST_F(DirectDelivery, CancelStopsEveryRecipientAndTheNextStartClearsItInTheEmbeddedSenderToo)
{
    struct Sink final : IMessageSender_SendMessageEvents {
        void MessageSender_OnSendComplete(const std::string&) override { ++completed; }
        void MessageSender_OnSendError(const std::string&, const std::string& text) override
        {
            // The text is stored before the flag is raised, so a thread that sees failed set also
            // finds the text complete.
            error = text;
            failed = true;
        }
        void MessageSender_OnThreadStart() override {}
        void MessageSender_OnThreadExit() override {}
        // Atomic because the test thread polls these values while the worker may be changing them.
        std::atomic<int> completed{0};
        std::atomic<bool> failed{false};
        std::string error; // read once the worker has ended
    } sink;
    CConfiguration account = MakeAccount();
    auto sender = MakeSender();
    ASSERT_TRUE(sender->Cancel());
    while (sender->IsThreadRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The cancel came before any send, yet it still holds: a synchronous send does not clear the
    // request but fails with it.
    EXPECT_FALSE(sender->SendMessage(account, kFrom, "ann@direct.test", file.string()));
    EXPECT_EQ(GetLastErrorMessage(), "User cancel");

    // Starting the worker is what clears the cancel. The account and the sink are passed by
    // address, so both have to live until StopThread below.
    ASSERT_TRUE(sender->SendMessageAsync(&account, kFrom, "ann@direct.test", file.string(), &sink));
    // Polls for at least 10 seconds (2000 times 5 ms) before giving up, and leaves at once when
    // either callback has reported.
    for (int i = 0; i < 2000 && sink.completed == 0 && !sink.failed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sender->StopThread();
    EXPECT_EQ(sink.completed, 1) << sink.error;
    // The single copy comes from the second send; the cancelled one left nothing at the exchanger.
    EXPECT_EQ(mx1->Messages().size(), 1u);
}

TEST_F(DirectDelivery, AReplyLostAfterTheDataFailsForNowAndGoesToNoOtherExchanger)
{
    // The first exchanger keeps the whole message, then answers after the time-out.
    mx1->SetFaults(R"({"DATA_DELAY": 4})");
    // The time-out has to stay below the delay of 4. With MakeAccount's usual 10 the reply would
    // arrive in time and the send would succeed.
    CConfiguration account = MakeAccount({{"Timeout", "1"}});
    auto sender = MakeSender();
    EXPECT_FALSE(sender->SendMessage(account, kFrom, "ann@direct.test", file.string()));
    EXPECT_EQ(GetLastErrorMessage(), "The exchanger \"mx1.direct.test\" took the message but did not confirm it; it "
                                     "may have been delivered, so it is tried again later and sent to no other "
                                     "exchanger now.");
    // One copy, however many exchangers were willing.
    EXPECT_EQ(mx1->Messages().size(), 1u);
    // Not one command may reach mx2: once the data has gone out, offering the message to another
    // exchanger could deliver it twice.
    EXPECT_TRUE(mx2->Commands().empty());
}

TEST_F(DirectDelivery, ARetryGoesOnlyToTheRecipientsNotYetSettled)
{
    struct Case {
        const char* refusal;
        bool retryDelivered;
        std::string firstError;
        // 2 stands for ann's copy from the first attempt plus bob's from the retry; 1 means that
        // only ann ever got one.
        std::size_t copiesAfterRetry; // at the one exchanger, both attempts together
    } cases[] = {
        {"450 4.2.1 Try again later", true,
         "The message could not be delivered to 1 of 2 recipients: bob@one.test: Could not deliver the message "
         "directly. The server refused for now (a temporary failure). Details: 450 4.2.1 Try again later",
         2},
        // A bare code from an older exchanger does not say the mailbox is gone: tried again.
        {"550 User unknown", true,
         "The message could not be delivered to 1 of 2 recipients: bob@one.test: Could not deliver the message "
         "directly. The RCPT command failed. The specified account does not exsist. Details: 550 User unknown",
         2},
        // A policy on an earlier line of the reply keeps the recipient, whatever its last line says.
        {"550-5.7.1 Refused by policy\r\n550 5.1.1 No such user", true,
         "The message could not be delivered to 1 of 2 recipients: bob@one.test: Could not deliver the message "
         "directly. The RCPT command failed. The specified account does not exsist. Details: 550 5.1.1 No such user",
         2},
        // A refusal of the sender under the recipient's code keeps the recipient too.
        {"550 5.1.1 <list@example.test>: Sender address rejected", true,
         "The message could not be delivered to 1 of 2 recipients: bob@one.test: Could not deliver the message "
         "directly. The RCPT command failed. The specified account does not exsist. Details: 550 5.1.1 "
         "<list@example.test>: Sender address rejected",
         2},
        {"550 5.1.1 No such user", false,
         "The message could not be delivered to 1 of 2 recipients: bob@one.test: Failed for good: The RCPT command "
         "failed. The specified account does not exsist. Details: 550 5.1.1 No such user",
         1},
    };
    // The cases share this file, its id and the fixture's ledger, and each expects ann to receive
    // a new copy. The case that leaves a recipient refused for good comes last, so no other case
    // starts after it.
    auto jobFile = WriteJobMessage();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.refusal);
        // Must come before the new server starts, since both use the same address and port. In
        // later rounds mx1 is already null and this does nothing; the previous exchanger was
        // stopped at the end of its round.
        mx1.reset(); // the one exchanger of one.test takes its place on 127.0.0.2
        SmtpTestServer exchanger([&] {
            SmtpServerOptions options;
            options.startTls = false;
            options.host = "127.0.0.2";
            options.port = mx2->Port();
            return options;
        }());
        // The key names bob, so ann is accepted in the same attempt. JsonString escapes the reply,
        // which in one case contains a line break.
        exchanger.SetFaults(R"({"RCPT bob@one.test": )" + testsupport::JsonString(test.refusal) + "}");
        CConfiguration account = MakeAccount();
        auto sender = MakeSender();

        EXPECT_FALSE(sender->SendMessage(account, kFrom, "ann@one.test,bob@one.test", jobFile.string()));
        EXPECT_EQ(GetLastErrorMessage(), test.firstError);
        // From here on the exchanger would accept bob, so a retry that still fails does so because
        // of the earlier refusal, not a new one.
        exchanger.SetFaults("{}");
        EXPECT_EQ(sender->SendMessage(account, kFrom, "ann@one.test,bob@one.test", jobFile.string()),
                  test.retryDelivered)
            << GetLastErrorMessage();

        auto messages = exchanger.Messages();
        ASSERT_EQ(messages.size(), test.copiesAfterRetry);
        EXPECT_EQ(messages[0].recipients, Recipients{"ann@one.test"});
        if (test.retryDelivered)
            EXPECT_EQ(messages[1].recipients, Recipients{"bob@one.test"});
        else
            EXPECT_EQ(GetLastErrorMessage(), "The message could not be delivered to 1 of 2 recipients: bob@one.test: "
                                             "Failed for good: refused in an earlier attempt");
        // The count covers both attempts, so ann was not even offered to the server again, let
        // alone sent a second copy.
        EXPECT_EQ(exchanger.CountCommands("RCPT ann@one.test"), 1);
    }
}

TEST_F(DirectDelivery, ExchangersOnLocalAddressesAreRefusedUnlessAllowedAndAtMostTenAreTried)
{
    // Both exchangers of direct.test are on loopback and both are passed over; the error names mx2
    // because it is the last one tried.
    CConfiguration closed = MakeAccount({{"AllowLocalExchangers", "False"}});
    auto sender = MakeSender();
    EXPECT_FALSE(sender->SendMessage(closed, kFrom, "ann@direct.test", file.string()));
    EXPECT_EQ(GetLastErrorMessage(), "Could not deliver the message directly. The exchanger \"mx2.direct.test\" has "
                                     "the loopback address 127.0.0.1, where no mail is delivered.");
    EXPECT_TRUE(mx1->Commands().empty());
    // No commands at either server means that the address is judged before any SMTP exchange.
    EXPECT_TRUE(mx2->Commands().empty());

    // Twelve exchangers that all refuse for now: ten sessions, then the message waits.
    mx2->SetFaults(R"({"MAIL": "451 4.3.0 Try again later"})");
    CConfiguration open = MakeAccount();
    EXPECT_FALSE(sender->SendMessage(open, kFrom, "ann@many.test", file.string()));
    // Each session gets as far as one MAIL, so the count equals the exchangers tried: 10 of the
    // 12.
    EXPECT_EQ(mx2->CountCommands("MAIL"), 10);
    EXPECT_TRUE(mx2->Messages().empty());
}
