/*
 * Drives LineConnection against scripted servers on the loopback interface and compares return
 * codes, received lines and connection state. Each test gives ScriptedServer a script for the far
 * end, connects, and then reads or sends. The cases cover line splitting, timeouts, cancelling,
 * tracing and TLS, both from the first byte and switched on later by StartTls. A failed wait
 * closes the connection, but the same object can connect again, and several tests rely on that.
 */
#include "utility/net/ClientCodes.h"
#include "utility/net/LineConnection.h"
#include "utility/net/SocketLogger.h"

#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Utility::LineConnection;
using Utility::OverlongLine;
using testsupport::ScriptedServer;
namespace ClientCode = Utility::ClientCode;

namespace {

// Keeps what a connection traces, to compare with what went over the wire.
class RecordingLogger final : public Utility::SocketLogger {
public:
    void OnConnect(const std::string&, int, int) override {}
    void OnDisconnect() override {}
    // Appends, because the data may be reported in several pieces; only the joined text is
    // compared.
    void OnReceive(const char* data, std::size_t length) override { received.append(data, length); }
    void OnSend(const char* data, std::size_t length) override { sent.append(data, length); }
    void OnError(int) override {}
    std::string received;
    std::string sent;
};

// A loopback port with nothing listening on it.
int ClosedPort()
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 from the initialisation, so bind picks a free one and getsockname reads
    // back which.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket never listened, so after this a connect to the port is refused instead of
    // waiting.
    close(probe);
    return ntohs(address.sin_port);
}

// Collects lines until the first code other than Success and hands that code back in lastCode, so
// a test can check why the reading stopped. Whatever the failing read left in line is not added.
std::vector<std::string> ReadAll(LineConnection& connection, std::size_t maxLength, OverlongLine overlong,
                                 int& lastCode)
{
    std::vector<std::string> lines;
    std::string line;
    while ((lastCode = connection.ReadLine(line, maxLength, overlong)) == ClientCode::Success)
        lines.push_back(line);
    return lines;
}

TEST(LineConnection, LinesEndInCrLfOrLfAndTheLastMayHaveNoEnd)
{
    // The last piece has no line feed, so only the closing of the connection ends it. It still
    // counts as a successful read, and ConnectionClosed comes with the read after it.
    ScriptedServer server([](ScriptedServer::Peer& peer) { peer.Write("one\r\ntwo\nthree"); });
    LineConnection connection;
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port(), false), ClientCode::Success);
    int last = 0;
    EXPECT_EQ(ReadAll(connection, 100, OverlongLine::Cut, last),
              (std::vector<std::string>{"one\r\n", "two\n", "three"}));
    EXPECT_EQ(last, ClientCode::ConnectionClosed);
    EXPECT_FALSE(connection.IsOpen());
}

TEST(LineConnection, OverlongLinesAreCutOrSplitWithoutLosingTheNextLine)
{
    // With a limit of 100, Cut returns the first 100 characters and drops the other 200 together
    // with the line end. Split returns all three hundreds, and then the CR LF as a piece of its
    // own, because 300 is an exact multiple of the limit.
    const std::string longLine = std::string(300, 'a') + "\r\n";
    struct Case {
        OverlongLine overlong;
        std::vector<std::string> expected;
    } cases[] = {
        {OverlongLine::Cut, {std::string(100, 'a'), "next\r\n"}},
        {OverlongLine::Split, {std::string(100, 'a'), std::string(100, 'a'), std::string(100, 'a'), "\r\n", "next\r\n"}},
    };
    for (const Case& test : cases) {
        ScriptedServer server([&](ScriptedServer::Peer& peer) { peer.Write(longLine + "next\r\n"); });
        LineConnection connection;
        ASSERT_EQ(connection.Connect("127.0.0.1", server.Port(), false), ClientCode::Success);
        int last = 0;
        EXPECT_EQ(ReadAll(connection, 100, test.overlong, last), test.expected);
    }
}

TEST(LineConnection, SilentServerTimesOutAndCancelStopsTheWait)
{
    // The script waits for a line the client never sends, so the connection stays open and silent.
    ScriptedServer server([](ScriptedServer::Peer& peer) { peer.ReadLine(); });
    LineConnection connection;
    connection.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(1));
    std::string line;
    ASSERT_EQ(connection.Connect("localhost", server.Port(), false), ClientCode::Success);
    EXPECT_EQ(connection.ReadLine(line, 100), ClientCode::TimedOut);
    EXPECT_FALSE(connection.IsOpen());

    int polls = 0;
    // With 60 seconds to wait, a prompt end can only come from the cancel check.
    connection.SetTimeouts(std::chrono::seconds(5), std::chrono::seconds(60));
    // The first three polls say go on and the fourth says stop. Counting starts here, so the
    // connect below must succeed on the polls that say go on.
    connection.SetCancelCheck([&] { return ++polls > 3; });
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port(), false), ClientCode::Success);
    EXPECT_EQ(connection.ReadLine(line, 100), ClientCode::Aborted);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_EQ(Utility::ClientCodeText(ClientCode::Aborted), "Aborted by user.");
}

TEST(LineConnection, SendToAServerThatReadsNothingEndsAtTheDeadlineOrTheCancel)
{
    // More than the socket buffers of both ends hold, so the send has to wait for room.
    const std::string flood(32 * 1024 * 1024, 'x');
    // Holds the script in its loop, with the connection open and nothing read. It is declared
    // before the server because the script uses it by reference.
    std::atomic<bool> clientDone{false};
    ScriptedServer server([&](ScriptedServer::Peer&) {
        while (!clientDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    LineConnection connection;
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port(), false), ClientCode::Success);
    {
        // The braces end the deadline before the second half, where the send must stop through the
        // cancel check and not through a time limit.
        LineConnection::DeadlineScope scope(connection, std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
        EXPECT_EQ(connection.Send(flood), ClientCode::TimedOut);
    }
    EXPECT_FALSE(connection.IsOpen());

    int polls = 0;
    connection.SetCancelCheck([&] { return ++polls > 3; });
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port(), false), ClientCode::Success);
    EXPECT_EQ(connection.Send(flood), ClientCode::Aborted);
    EXPECT_FALSE(connection.IsOpen());
    // Lets the script leave its loop before the server is destroyed.
    clientDone = true;
}

TEST(LineConnection, RefusedConnectAndClosedConnectionHaveTheirCodes)
{
    LineConnection connection;
    EXPECT_EQ(connection.Connect("127.0.0.1", ClosedPort(), false), ClientCode::ConnectionRefused);
    EXPECT_FALSE(connection.FailureDetail().empty());
    std::string line;
    // Once the connect has failed, later calls report NotConnected and do not repeat the refusal.
    EXPECT_EQ(connection.ReadLine(line, 10), ClientCode::NotConnected);
    EXPECT_EQ(connection.Send("x"), ClientCode::NotConnected);
}

TEST(LineConnection, MaskedSendsReachTheServerButNotTheTrace)
{
    // The script answers only after it has read both lines. When the client holds the reply,
    // Received() is therefore complete and can be compared without further waiting.
    ScriptedServer server([](ScriptedServer::Peer& peer) {
        peer.ReadLine();
        peer.ReadLine();
        peer.Write("+OK\r\n");
    });
    // Declared before the connection, which is given its address, so that it is destroyed after
    // it.
    RecordingLogger trace;
    LineConnection connection;
    connection.SetTrace(&trace);
    ASSERT_EQ(connection.Connect("127.0.0.1", server.Port(), false), ClientCode::Success);
    ASSERT_EQ(connection.Send("USER ann\r\n"), ClientCode::Success);
    // The first text goes to the server and the second takes its place in the trace.
    ASSERT_EQ(connection.SendMasked("PASS s3cret\r\n", "PASS ****\r\n"), ClientCode::Success);
    std::string line;
    ASSERT_EQ(connection.ReadLine(line, 100), ClientCode::Success);
    EXPECT_EQ(server.Received(), "USER ann\r\nPASS s3cret\r\n");
    EXPECT_EQ(trace.sent, "USER ann\r\nPASS ****\r\n");
    EXPECT_EQ(trace.received, "+OK\r\n");
}

TEST(LineConnection, ClientCodeTextsCoverTheTableAndItsBounds)
{
    // Code 0 has no text, 67 is an ordinary entry, 2 is a gap inside the table and 153 lies
    // outside it. The last two give a fixed text instead of failing.
    EXPECT_EQ(Utility::ClientCodeText(0), "");
    EXPECT_EQ(Utility::ClientCodeText(67), "The RCPT command failed. The specified account does not exsist.");
    EXPECT_EQ(Utility::ClientCodeText(2), "CUT_ERR::GetErrorString: ErrorString array improperly initialized");
    EXPECT_EQ(Utility::ClientCodeText(153), "CUT_ERR::GetErrorString: Array out of bounds!");
}

class LineConnectionTls : public testing::Test {
protected:
    // Runs once for the suite, so the three certificate sets are made once and shared through the
    // static members. OpenSSL takes its default CA file from SSL_CERT_FILE, which makes the first
    // set the trusted one; the third is issued for a host name the tests never connect to.
    static void SetUpTestSuite()
    {
        auto folder = testsupport::MakeScratchFolder("tls");
        trusted_ = testsupport::MakeTestCertificates(folder / "trusted");
        untrusted_ = testsupport::MakeTestCertificates(folder / "untrusted");
        otherName_ = testsupport::MakeTestCertificates(folder / "other", "DNS:mail.example.test");
        setenv("SSL_CERT_FILE", trusted_.caFile.c_str(), 1);
    }

    // Sends a greeting, then returns one line with its line end unchanged, so a test can check
    // both directions.
    static ScriptedServer::Script Echo()
    {
        return [](ScriptedServer::Peer& peer) {
            peer.Write("hello\r\n");
            peer.Write(peer.ReadLine());
        };
    }

    static inline testsupport::TestCertificates trusted_;
    static inline testsupport::TestCertificates untrusted_;
    static inline testsupport::TestCertificates otherName_;
};

TEST_F(LineConnectionTls, ImplicitTlsTrustsTheTestAuthorityByHostNameAndAddress)
{
    // The last argument makes the server start TLS at once; the StartTls test leaves it out and
    // begins in plain text.
    ScriptedServer server(Echo(), trusted_, true);
    // One certificate has to match a host name and an IP address, which are checked against
    // different kinds of entries.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        LineConnection connection;
        ASSERT_EQ(connection.Connect(host, server.Port(), true), ClientCode::Success) << connection.FailureDetail();
        EXPECT_TRUE(connection.IsSecure());
        std::string line;
        ASSERT_EQ(connection.ReadLine(line, 100), ClientCode::Success);
        EXPECT_EQ(line, "hello\r\n");
        ASSERT_EQ(connection.Send("ping\r\n"), ClientCode::Success);
        ASSERT_EQ(connection.ReadLine(line, 100), ClientCode::Success);
        EXPECT_EQ(line, "ping\r\n");
    }
}

TEST_F(LineConnectionTls, UntrustedOrMisnamedCertificatesFailUnlessTheCheckIsOff)
{
    ScriptedServer untrustedServer(Echo(), untrusted_, true);
    LineConnection connection;
    EXPECT_EQ(connection.Connect("localhost", untrustedServer.Port(), true), ClientCode::CertificateUntrusted);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_NE(connection.FailureDetail().find("certificate"), std::string::npos) << connection.FailureDetail();

    // Applies to the next connect of the same object; nothing about the certificate or the trusted
    // CA changes.
    connection.SetVerifyCertificates(false);
    ASSERT_EQ(connection.Connect("localhost", untrustedServer.Port(), true), ClientCode::Success);
    std::string line;
    ASSERT_EQ(connection.ReadLine(line, 100), ClientCode::Success);
    EXPECT_EQ(line, "hello\r\n");
}

TEST_F(LineConnectionTls, CertificateForAnotherNameFails)
{
    // Trust the other certificate's own CA for this test, so only the name is wrong.
    setenv("SSL_CERT_FILE", otherName_.caFile.c_str(), 1);
    ScriptedServer server(Echo(), otherName_, true);
    LineConnection connection;
    EXPECT_EQ(connection.Connect("localhost", server.Port(), true), ClientCode::CertificateNameMismatch);
    // The environment belongs to the whole process, so the other tests need the old value back.
    // The check above is an EXPECT, which lets the test reach this line even when it fails.
    setenv("SSL_CERT_FILE", trusted_.caFile.c_str(), 1);
}

TEST_F(LineConnectionTls, StartTlsDropsWhatTheServerSentBeforeTheHandshake)
{
    ScriptedServer server(
        [](ScriptedServer::Peer& peer) {
            // The second line rides in the same packet as the go-ahead: an injection attempt.
            peer.Write("220 go ahead\r\n250 injected\r\n");
            if (peer.StartTls())
                peer.Write("250 secure\r\n");
            // Keeps the connection open until the client is done with it.
            peer.ReadLine();
        },
        trusted_);
    LineConnection connection;
    ASSERT_EQ(connection.Connect("localhost", server.Port(), false), ClientCode::Success);
    std::string line;
    ASSERT_EQ(connection.ReadLine(line, 100), ClientCode::Success);
    EXPECT_EQ(line, "220 go ahead\r\n");
    // Plain bytes that are already buffered must be thrown away here. Otherwise the next read
    // would return "250 injected" as if it had come through TLS.
    ASSERT_EQ(connection.StartTls(), ClientCode::Success) << connection.FailureDetail();
    EXPECT_TRUE(connection.IsSecure());
    ASSERT_EQ(connection.ReadLine(line, 100), ClientCode::Success);
    EXPECT_EQ(line, "250 secure\r\n");
}

} // namespace
