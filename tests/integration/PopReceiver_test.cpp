// The POP3 receivers against a real POP3 server (Dovecot) on loopback: the known UIDs, the size
// limit, deletion at the end of a session, the protocol trace, and TLS from the first byte or
// after STLS with the server's certificate checked.
#include "receivedaemon/PopMessageReceiverImpl.h"
#include "receivedaemon/SecurePopMessageReceiver.h"

#include "receivedaemon/ReceiveTestSupport.h"
#include "utility/runtime/LastError.h"

#include "PopTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using ReceiveDaemon::Implementation::PopMessageReceiverImpl;
using ReceiveDaemon::Implementation::PopReceiver;
using ReceiveDaemon::Implementation::SecurePopMessageReceiver;
using Texts = std::vector<std::string>;

// The store outlives each receiver within a test, so a later session sees the UIDs an earlier one
// recorded.
class PopReceiverTest : public poptest::DovecotTest {
protected:
    void SetUp() override
    {
        DovecotTest::SetUp();
        // A skip inside the base SetUp returns only from that function. Without this check the
        // store would still be opened for a test that is not going to run.
        if (IsSkipped())
            return;
        store_ = receivetest::OpenStore(testsupport::MakeScratchFolder("store"));
        account_ = receivetest::SavedAccount(*store_);
    }

    void Connect(PopReceiver& receiver) { Connect(receiver, "127.0.0.1", server_->Pop3Port()); }

    void Connect(PopReceiver& receiver, const std::string& host, int port)
    {
        // Handing over the account's UIDs ties the receiver to the stored account. The tests that
        // expect a failed connection use plain Configure instead, as they record nothing. The 10
        // is the timeout that the trace test reads back.
        receiver.ConfigureAccount(host, user_, poptest::kPassword, port, 10,
                                  account_->GetAccountUids());
        ASSERT_TRUE(receiver.Connect()) << GetLastErrorMessage();
    }

    // Reads the database itself, not the receiver's view, so it shows what was really stored.
    // Sorting makes the comparison independent of row order.
    Texts KnownUids()
    {
        return receivetest::QueryTexts(*store_, "SELECT uid FROM uids ORDER BY uid;");
    }

    // The number is the message's position in the current session, counted from 1, so the receiver
    // must still be connected.
    std::string Uid(PopReceiver& receiver, int number)
    {
        std::string uid;
        EXPECT_TRUE(receiver.GetMessageUid(number, uid)) << GetLastErrorMessage();
        return uid;
    }

    // All retrievals of a test write to this one path, so comparing its full content also shows
    // that nothing of the previous download is left.
    std::filesystem::path file_ = testsupport::MakeScratchFolder("download") / "message.tmp";
    // Declared before the account made from it, so that the account is destroyed first.
    std::unique_ptr<receivetest::AccountMapper> store_;
    std::unique_ptr<receivetest::TestPopAccount> account_;
};

// Three sessions with one receiver: the first marks a message, the second finds it still known,
// and the third runs after the message has gone from the server.
TEST_F(PopReceiverTest, TakesEachMessageOnceAndForgetsUidsTheServerNoLongerLists)
{
    const std::string first = poptest::MessageText("first");
    const std::string firstName = server_->Deliver(user_, first);
    server_->Deliver(user_, poptest::MessageText("second"));

    PopMessageReceiverImpl receiver;
    Connect(receiver);
    int count = 0;
    ASSERT_TRUE(receiver.GetMessageCount(count));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(receiver.IsMessageRead(1));
    // False could also stand for a failed query, so the empty error message is what shows that the
    // message is simply unread.
    EXPECT_FALSE(HasLastErrorMessage()) << GetLastErrorMessage();
    Texts headers;
    // The callback gets the header with bare line feeds, while the file keeps the bytes as
    // delivered. Comparing the whole list below also proves it was called just once.
    ASSERT_TRUE(receiver.RetrieveMessage(1, file_, "",
                                         [&](const std::string& header, const std::string& uid) {
                                             headers.push_back(uid + "|" + header);
                                         }))
        << GetLastErrorMessage();
    EXPECT_EQ(testsupport::ReadFileBytes(file_), first);
    EXPECT_FALSE(receiver.IsLastRetrievalCut());
    const std::string firstUid = Uid(receiver, 1);
    EXPECT_EQ(headers, Texts{firstUid + "|From: Ann <ann@example.test>\nTo: list@example.test\n"
                                        "Subject: first\nMessage-ID: <first@example.test>\n"});
    ASSERT_TRUE(receiver.MarkMessageRead(1));
    ASSERT_TRUE(receiver.MarkMessageRead(1)) << "a known UID is no failure";
    EXPECT_TRUE(receiver.IsMessageRead(1));
    EXPECT_TRUE(receiver.Disconnect()) << GetLastErrorMessage();
    EXPECT_EQ(KnownUids(), Texts{firstUid}) << "recorded once";

    Connect(receiver);
    EXPECT_TRUE(receiver.IsMessageRead(1));
    EXPECT_FALSE(receiver.IsMessageRead(2));
    EXPECT_TRUE(receiver.Disconnect());
    EXPECT_EQ(KnownUids(), Texts{firstUid});

    // Taken away behind the receiver's back. The second message is still listed but was never
    // marked, so no UID should remain after the next session.
    server_->Remove(user_, firstName);
    Connect(receiver);
    EXPECT_TRUE(receiver.Disconnect());
    EXPECT_EQ(KnownUids(), Texts{}) << "the server no longer lists it";
}

TEST_F(PopReceiverTest, CutsAMessageBeforeTheLineThatPassesTheLimitAndGoesOn)
{
    std::string body;
    // Each line is 5 characters, one to three digits, 90 dots and a line break, so 98 to 100
    // bytes. The 400 lines come to 39,890 bytes, nearly four times the limit.
    for (int line = 0; line < 400; ++line)
        body += "Line " + std::to_string(line) + std::string(90, '.') + "\r\n";
    const std::string large = poptest::MessageText("large", body);
    const std::string small = poptest::MessageText("small");
    server_->Deliver(user_, large);
    server_->Deliver(user_, small);

    PopMessageReceiverImpl receiver;
    // The limit is counted in units of 1024 bytes, so 10 allows 10,240.
    receiver.SetMaxMessageSize(10);
    Connect(receiver);
    ASSERT_TRUE(receiver.RetrieveMessage(1, file_, "")) << GetLastErrorMessage();
    EXPECT_TRUE(receiver.IsLastRetrievalCut());
    std::string cut = testsupport::ReadFileBytes(file_);
    EXPECT_LE(cut.size(), 10u * 1024);
    // No line is longer than 100 bytes. If the next one would pass 10,240, more than 10,140 must
    // already be written; a smaller file means that lines which still fitted were dropped.
    EXPECT_GT(cut.size(), 10u * 1024 - 100) << "only the line that passed the limit is left out";
    EXPECT_TRUE(cut.ends_with("\r\n"));
    // Together with the line end above, this shows that the cut keeps whole lines and adds no text
    // of its own.
    EXPECT_TRUE(large.starts_with(cut));

    // POP3 has no way to break off a reply, so the rest of the large message must be consumed
    // first. Any remainder would be taken for the answer to this command.
    ASSERT_TRUE(receiver.RetrieveMessage(2, file_, "")) << GetLastErrorMessage();
    EXPECT_FALSE(receiver.IsLastRetrievalCut());
    EXPECT_EQ(testsupport::ReadFileBytes(file_), small) << "the session goes on after a cut";
    EXPECT_TRUE(receiver.Disconnect());
}

// The server deletes only when the session ends with QUIT; the UIDs of deleted messages are
// forgotten only once a later session no longer finds them.
TEST_F(PopReceiverTest, DeletionsTakeEffectOnlyWhenTheSessionEnds)
{
    server_->Deliver(user_, poptest::MessageText("one"));
    std::string uid;
    {
        // The inner block destroys this receiver without Disconnect, so the session ends without
        // QUIT although DeleteMessage reported success.
        PopMessageReceiverImpl dropped;
        Connect(dropped);
        ASSERT_TRUE(dropped.MarkMessageRead(1));
        uid = Uid(dropped, 1);
        ASSERT_TRUE(dropped.DeleteMessage(1));
    }
    EXPECT_EQ(server_->Messages(user_).size(), 1u) << "a session that broke off deletes nothing";

    PopMessageReceiverImpl receiver;
    Connect(receiver);
    ASSERT_TRUE(receiver.DeleteMessage(1));
    ASSERT_TRUE(receiver.Disconnect());
    EXPECT_EQ(server_->Messages(user_).size(), 0u);
    // This session never marked the message. The UID recorded in the dropped session is still
    // there, even though the message itself is now deleted.
    EXPECT_EQ(KnownUids(), Texts{uid});
    // Only this session starts with a list that lacks the message, and that is what lets its UID
    // go.
    Connect(receiver);
    ASSERT_TRUE(receiver.Disconnect());
    EXPECT_EQ(KnownUids(), Texts{});
}

TEST_F(PopReceiverTest, TraceShowsTheSessionWithoutThePasswordAndKeepsCopies)
{
    const std::string message = poptest::MessageText("traced");
    server_->Deliver(user_, message);
    const auto folder = testsupport::MakeScratchFolder("trace");

    PopMessageReceiverImpl receiver;
    // Tracing is switched on before connecting because the trace has to open with the connect
    // line.
    receiver.SetTrace(true, folder);
    Connect(receiver);
    ASSERT_TRUE(receiver.RetrieveMessage(1, file_, ""));
    const std::string uid = Uid(receiver, 1);
    ASSERT_TRUE(receiver.Disconnect());

    std::string trace = testsupport::ReadFileBytes(folder / "PopTrace.txt");
    EXPECT_TRUE(trace.starts_with("Connect to 127.0.0.1:" + std::to_string(server_->Pop3Port()) +
                                  " (timeout: 10)\r\n>+OK"))
        << trace;
    EXPECT_NE(trace.find("USER " + user_ + "\r\n"), std::string::npos);
    // The command stays visible with its argument masked. The search for the real password then
    // covers the entire trace, not just this line.
    EXPECT_NE(trace.find("PASS ****\r\n"), std::string::npos);
    EXPECT_EQ(trace.find(poptest::kPassword), std::string::npos) << "the password never shows";
    EXPECT_TRUE(trace.ends_with("Explicit disconnect\r\nQUIT\r\n>+OK Logging out.\r\n")) << trace;

    Texts copies;
    // Each retrieved message is kept as a file of its own, with a UID line ahead of the unchanged
    // bytes. Comparing the whole list also requires that there is exactly one copy.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Received"))
        copies.push_back(testsupport::ReadFileBytes(entry.path()));
    EXPECT_EQ(copies, Texts{"UID: " + uid + "\n" + message});
}

TEST_F(PopReceiverTest, WrongPasswordFailsWithTheServersWords)
{
    PopMessageReceiverImpl receiver;
    receiver.Configure("127.0.0.1", user_, "wrong", server_->Pop3Port(), 10);
    EXPECT_FALSE(receiver.Connect());
    // Only the beginning is compared, since the text after -ERR is the server's own wording.
    EXPECT_TRUE(
        GetLastErrorMessage().starts_with("The password was invalid. Server response: -ERR"))
        << GetLastErrorMessage();
}

// Port 995 means TLS from the first byte; any other port, TLS after STLS. Either way the session
// is the same, and the password never travels in the clear.
TEST_F(PopReceiverTest, SecureReceiverSpeaksTlsFromTheStartOn995AndAfterStlsElsewhere)
{
    const std::string message = poptest::MessageText("secure");
    server_->Deliver(user_, message);
    struct Case {
        std::string host;
        int port;
        bool stls;
    };
    std::vector<Case> cases = {{"localhost", server_->Pop3Port(), true}};
    // The case for TLS from the first byte can run only if the server really got port 995.
    // Otherwise it is left out with a notice and the STLS case still runs.
    if (server_->Pop3sPort() == 995)
        cases.push_back({server_->Pop3sHost(), 995, false});
    else
        std::cout << "POP3S on port 995 is left out: listening there needs root\n";
    for (const Case& test : cases) {
        const auto folder = testsupport::MakeScratchFolder("trace");
        SecurePopMessageReceiver receiver;
        receiver.SetTrace(true, folder);
        Connect(receiver, test.host, test.port);
        ASSERT_TRUE(receiver.RetrieveMessage(1, file_, "")) << GetLastErrorMessage();
        EXPECT_EQ(testsupport::ReadFileBytes(file_), message);
        EXPECT_TRUE(receiver.Disconnect());
        std::string trace = testsupport::ReadFileBytes(folder / "PopTrace.txt");
        // Comparing with the flag checks both directions: STLS must appear in the trace on the
        // ordinary port and must not appear on 995.
        EXPECT_EQ(trace.find("STLS\r\n") != std::string::npos, test.stls) << trace;
    }
}

TEST_F(PopReceiverTest, SecureReceiverRefusesAServerItCannotTrust)
{
    const char* trusted = std::getenv("SSL_CERT_FILE");
    // Copied before the variable is changed, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string ownCa = trusted ? trusted : "";
    auto stranger = testsupport::MakeTestCertificates(testsupport::MakeScratchFolder("stranger"));
    // The server keeps its certificate while the client is pointed at an unrelated authority, so
    // the chain can no longer be verified.
    setenv("SSL_CERT_FILE", stranger.caFile.c_str(), 1);
    const std::pair<std::string, int> cases[] = {
        poptest::SecureEndpoint(),
        {"127.0.0.1", server_->Pop3Port()},
    };
    for (const auto& [host, port] : cases) {
        SecurePopMessageReceiver receiver;
        // The password is the right one, so the certificate is left as the reason for the refusal.
        receiver.Configure(host, user_, poptest::kPassword, port, 10);
        EXPECT_FALSE(receiver.Connect());
        EXPECT_EQ(GetLastErrorMessage(), "The server's certificate is not trusted.") << port;
    }
    // The environment belongs to the whole process, so later tests would fail on the foreign
    // authority without this. The loop uses EXPECT and not ASSERT, so a failed check does not skip
    // the line.
    setenv("SSL_CERT_FILE", ownCa.c_str(), 1);
}

} // namespace
