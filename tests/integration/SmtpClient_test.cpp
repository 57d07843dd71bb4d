// The SMTP client adapter against a real SMTP server (aiosmtpd) on loopback.
#include "senddaemon/SmtpClientImpl.h"

#include "mime/TransferEncodings.h"
#include "utility/runtime/LastError.h"

#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using SendDaemon::SmtpClientImpl;
using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;

namespace {

// WithLogin gives this account to the server and Connect uses it by default, so both sides agree
// unless a test passes other values.
constexpr const char* login = "ann@example.test";
constexpr const char* password = "s3cret-Pass";

// The file name is fixed, so two messages kept side by side, such as small and large in the fault
// test, rely on MakeScratchFolder giving a separate folder for each call.
std::filesystem::path WriteMessage(const std::string& bytes)
{
    auto path = testsupport::MakeScratchFolder("outbox") / "message.eml";
    testsupport::WriteFileBytes(path, bytes);
    return path;
}

// Ends with the empty line that closes the header block, so a body can be appended directly.
// Passed alone, it makes a message with an empty body.
std::string Header()
{
    return "From: List <list@example.test>\r\nTo: ann@example.test\r\nSubject: Hello\r\n\r\n";
}

// A message far larger than the socket buffers, so a transfer is still running when it is cut.
std::string LargeMessage()
{
    std::string body;
    for (int i = 0; i < 40000; ++i)
        body += "Line " + std::to_string(i) + " of a long message, long enough to fill buffers.\r\n";
    return Header() + body;
}

// The progress callback for sends that should run to their end. A nonzero result lets SendMessage
// continue; the cancel test returns 0 to stop it.
int GoOn()
{
    return 1;
}

// Matches by prefix, so "AUTH" counts a login by whatever mechanism the client picked, and "RCPT"
// counts each recipient.
int CountCommands(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), [&](const std::string& line) {
        // A recorded line holds a connection tag, a space and then the command, so the comparison
        // starts after the first space. In a line without a space, find gives npos, npos + 1 wraps
        // to 0, and the whole line is compared.
        return line.substr(line.find(' ') + 1).starts_with(command);
    }));
}

class SmtpClientIntegration : public testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so a machine that lacks what
    // the server needs reports skipped tests, not failed ones.
    void SetUp() override
    {
        std::string missing = SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }

    static SmtpServerOptions WithLogin()
    {
        SmtpServerOptions options;
        options.login = login;
        options.password = password;
        return options;
    }

    // A server with STARTTLS (and by default AUTH) whose CA the client trusts.
    std::unique_ptr<SmtpTestServer> StartServer(SmtpServerOptions options = WithLogin())
    {
        return SmtpTestServer::StartTrusted(std::move(options));
    }

    // Returns the client's own result and asserts nothing, because some tests expect the
    // connection to fail. The 10 is the timeout, which the first test finds again in the trace.
    static bool Connect(SmtpClientImpl& client, const SmtpTestServer& server, const std::string& user = login,
                        const std::string& secret = password)
    {
        // Has to come before Connect: encryption is negotiated while connecting, ahead of the
        // login, so the credentials travel inside TLS.
        client.EnableSecureConnection(true);
        return client.Connect("localhost", server.Port(), 10, user, secret);
    }
};

TEST_F(SmtpClientIntegration, DeliversOverStartTlsWithLoginOneRcptPerAddressAndTheFileIntact)
{
    auto server = StartServer();
    // 5,000 bytes is more than the 4,095 that the client puts on one line, so the text must be
    // split once: 4,095 + 905 = 5,000.
    const std::string longLine(5000, 'x');
    // In SMTP a line with a single dot ends the message. The client has to double leading dots and
    // the server removes the extra one; without that, the content would stop after "Body" or lose
    // dots.
    const std::string body = "Body\r\n.\r\n..two dots\r\n.leading dot\r\n" + longLine + "\r\nlast line\r\n";
    auto file = WriteMessage(Header() + body);
    auto tracePath = testsupport::MakeScratchFolder("trace") / "SmtpTrace(1)";

    SmtpClientImpl client;
    // Set before connecting, because the trace is expected to open with the connect line and the
    // server's 220 greeting.
    client.SetLogger(std::make_unique<Utility::FileSocketLogger>(tracePath));
    ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();
    // The list mixes a bare address, one with a display name, a comma and a line break as
    // separators. It must still come out as three plain envelope addresses in the same order.
    ASSERT_TRUE(client.SendMessage("List <list@example.test>", "ann@example.test, Bo Lee <bo@example.test>\r\ncy@example.test",
                                   file, GoOn))
        << GetLastErrorMessage();
    EXPECT_FALSE(HasLastErrorMessage());
    // Disconnecting before the trace is read matters: it writes the "Explicit disconnect" line
    // that the trace must end with.
    ASSERT_TRUE(client.Disconnect());

    auto messages = server->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].from, "list@example.test");
    EXPECT_EQ(messages[0].recipients,
              (std::vector<std::string>{"ann@example.test", "bo@example.test", "cy@example.test"}));
    EXPECT_TRUE(messages[0].tls);
    EXPECT_EQ(messages[0].login, login);
    // Dot lines arrive as written; the long line arrives as two lines of 4,095 and 905 bytes.
    EXPECT_EQ(messages[0].content, Header() + "Body\r\n.\r\n..two dots\r\n.leading dot\r\n" + std::string(4095, 'x') +
                                       "\r\n" + std::string(905, 'x') + "\r\nlast line\r\n");
    EXPECT_EQ(CountCommands(server->Commands(), "RCPT"), 3);

    std::string trace = testsupport::ReadFileBytes(tracePath);
    EXPECT_TRUE(trace.starts_with("Connect to localhost:" + std::to_string(server->Port()) + " (timeout: 10)\r\n>220 "))
        << trace.substr(0, 200);
    // The "****" line stands where a credential was sent, so the trace still shows that step of
    // the login without its content.
    for (const char* expected : {"EHLO localhost\r\n", "STARTTLS\r\n", "AUTH LOGIN\r\n", "****\r\n",
                                 "RCPT TO:<bo@example.test>\r\n", ">250 OK queued as 1"})
        EXPECT_NE(trace.find(expected), std::string::npos) << expected;
    EXPECT_TRUE(trace.ends_with("Explicit disconnect\r\n"));
    // AUTH LOGIN sends both values in Base64, so the encoded forms are searched for as well. The
    // plain login is left out because it is also a recipient and rightly appears in a RCPT line.
    for (const std::string& secret :
         {std::string(password), Base64Encode(password), Base64Encode(login)})
        EXPECT_EQ(trace.find(secret), std::string::npos) << "the trace shows a credential";
}

TEST_F(SmtpClientIntegration, RefusedSecondRecipientEndsTheTransactionWithTheServersReply)
{
    auto server = StartServer();
    // The key holds the command and the address, so only bo is refused; ann, who is asked first,
    // is accepted.
    server->SetFaults(R"({"RCPT bo@example.test": "550 5.1.1 No such user here"})");
    auto file = WriteMessage(Header() + "Body\r\n");
    SmtpClientImpl client;
    ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();

    EXPECT_FALSE(client.SendMessage("list@example.test", "ann@example.test,bo@example.test,cy@example.test", file, GoOn));
    EXPECT_EQ(GetLastErrorMessage(),
              "Failed for good: The RCPT command failed. The specified account does not exsist. "
              "Details: 550 5.1.1 No such user here");
    // Two, not three: after the refusal of bo the client stops and cy is never asked. Nobody gets
    // the message, not even ann, whose address had been accepted.
    EXPECT_EQ(CountCommands(server->Commands(), "RCPT"), 2);
    EXPECT_TRUE(server->Messages().empty());

    // The connection stays usable: RSET, then the next message goes through.
    server->SetFaults("{}");
    ASSERT_TRUE(client.Reset()) << GetLastErrorMessage();
    ASSERT_TRUE(client.SendMessage("list@example.test", "cy@example.test", file, GoOn)) << GetLastErrorMessage();
    ASSERT_EQ(server->Messages().size(), 1u);
    EXPECT_EQ(server->Messages()[0].recipients, std::vector<std::string>{"cy@example.test"});
}

// The server takes ASCII only (raw UTF-8 gets "500 Error: strict ASCII mode"): a domain written in
// another script goes in the envelope in its ASCII form.
TEST_F(SmtpClientIntegration, AnInternationalDomainGoesInTheEnvelopeInAsciiForm)
{
    auto server = StartServer();
    SmtpClientImpl client;
    ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();
    // The literals are split after \xBC because a hex escape takes in every hex digit that
    // follows, and the "c" of "cher" is one. The capital B in the recipient's domain must fold to
    // lower case, so both addresses end in the same ASCII domain.
    ASSERT_TRUE(client.SendMessage("list@b\xC3\xBC" "cher.example", "user@B\xC3\xBC" "cher.example",
                                   WriteMessage(Header() + "Body\r\n"), GoOn))
        << GetLastErrorMessage();
    ASSERT_EQ(server->Messages().size(), 1u);
    EXPECT_EQ(server->Messages()[0].from, "list@xn--bcher-kva.example");
    EXPECT_EQ(server->Messages()[0].recipients, std::vector<std::string>{"user@xn--bcher-kva.example"});
}

TEST_F(SmtpClientIntegration, ReusesOneConnectionWithRsetBetweenMessages)
{
    auto server = StartServer();
    SmtpClientImpl client;
    ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();
    for (const char* recipient : {"ann@example.test", "bo@example.test"}) {
        // Reset runs before the first message too, when there is nothing to undo. That is why two
        // messages give two RSET commands below.
        ASSERT_TRUE(client.Reset()) << GetLastErrorMessage();
        ASSERT_TRUE(client.SendMessage("list@example.test", recipient, WriteMessage(Header() + recipient + "\r\n"), GoOn))
            << GetLastErrorMessage();
    }
    auto commands = server->Commands();
    EXPECT_EQ(CountCommands(commands, "STARTTLS"), 1);
    EXPECT_EQ(CountCommands(commands, "AUTH"), 1);
    EXPECT_EQ(CountCommands(commands, "RSET"), 2);
    // The tag of the first command identifies its connection. Finding it on every other line shows
    // that no second connection was opened.
    std::string connection = commands.front().substr(0, commands.front().find(' '));
    for (const std::string& line : commands)
        EXPECT_TRUE(line.starts_with(connection + " ")) << line;
    ASSERT_EQ(server->Messages().size(), 2u);
    EXPECT_EQ(server->Messages()[1].recipients, std::vector<std::string>{"bo@example.test"});
}

TEST_F(SmtpClientIntegration, UntrustedCertificateFailsUnlessTheAccountRelaxesTheCheck)
{
    auto server = StartServer();
    auto stranger = testsupport::MakeTestCertificates(testsupport::MakeScratchFolder("stranger"));
    // SSL_CERT_FILE names the file of trusted CAs that OpenSSL loads by default. Pointing it at an
    // unrelated CA after the server has started leaves the server's certificate without a trusted
    // issuer.
    setenv("SSL_CERT_FILE", stranger.caFile.c_str(), 1);

    SmtpClientImpl client;
    EXPECT_FALSE(Connect(client, *server));
    EXPECT_TRUE(GetLastErrorMessage().starts_with("The server's certificate is not trusted.")) << GetLastErrorMessage();
    // The certificate check has to fail before the login step, so that no credentials go to a
    // server whose identity is not proven.
    EXPECT_EQ(CountCommands(server->Commands(), "AUTH"), 0);
    EXPECT_FALSE(client.Reset());

    // The same client object connects again after its failed attempt, with only this setting
    // changed, so the certificate check alone explains the different outcome.
    client.SetVerifyCertificates(false);
    ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();
    EXPECT_TRUE(client.SendMessage("list@example.test", "ann@example.test", WriteMessage(Header() + "x\r\n"), GoOn));
}

TEST_F(SmtpClientIntegration, ScriptedFaultsFailTheSendWithTheirTexts)
{
    auto server = StartServer();
    auto small = WriteMessage(Header() + "Body\r\n");
    auto large = WriteMessage(LargeMessage());
    // The texts are compared whole, so each case also fixes whether "Failed for good: " stands in
    // front. Among these cases only the 550 reply with the 5.2.1 mailbox code gets that prefix.
    struct Case {
        const char* faults;
        std::filesystem::path file;
        std::vector<std::string> texts; // any of them
        // The result expected from Reset after the failed send. A plain refusal leaves the session
        // open, while a 421 reply or a dropped connection ends it.
        bool connectionUsable;
    } cases[] = {
        {R"({"MAIL": "451 4.3.0 Try again later"})", small, {"The server refused for now (a temporary failure). Details: 451 4.3.0 Try again later"}, true},
        {R"({"RCPT ann@example.test": "452 4.2.2 Mailbox full"})", small, {"The server refused for now (a temporary failure). Details: 452 4.2.2 Mailbox full"}, true},
        // After the data: the server's reply as it came, temporary or not.
        {R"({"DATA": "451 4.3.0 Local error"})", small, {"The server refused for now (a temporary failure). Details: 451 4.3.0 Local error"}, true},
        // Only a refusal of the recipient's own mailbox fails for good; the message's size or content may be
        // mended, or another server of the account take it.
        {R"({"DATA": "552 5.3.4 Message too big"})", small, {"The DATA command failed. Details: 552 5.3.4 Message too big"}, true},
        {R"({"DATA": "554 5.6.0 Message refused"})", small,
         {"The DATA command failed. Details: 554 5.6.0 Message refused"}, true},
        {R"({"DATA": "550 5.2.1 Mailbox disabled"})", small,
         {"Failed for good: The DATA command failed. Details: 550 5.2.1 Mailbox disabled"}, true},
        // A refused sender is the account's matter, mended before the next attempt.
        {R"({"MAIL": "553 5.7.1 Sender not owned by user"})", small, {"MAIL command failed. Details: 553 5.7.1 Sender not owned by user"}, true},
        {R"({"MAIL": "421 4.3.2 Shutting down"})", small, {"The server refused for now (a temporary failure). Details: 421 4.3.2 Shutting down"}, false},
        // Whether the reset comes while sending or while waiting for the reply depends on timing.
        {R"({"DROP_IN_DATA": true})", large,
         {"Winsock send command failed. Details: 354 End data with <CR><LF>.<CR><LF>",
          "There was no response from the server."},
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.faults);
        server->SetFaults(test.faults);
        // A new client for each case keeps a connection lost in one case from affecting the next.
        SmtpClientImpl client;
        ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();
        EXPECT_FALSE(client.SendMessage("list@example.test", "ann@example.test", test.file, GoOn));
        EXPECT_NE(std::find(test.texts.begin(), test.texts.end(), GetLastErrorMessage()), test.texts.end())
            << GetLastErrorMessage();
        // Cleared before Reset, so that its result depends on the state of the connection and not
        // on a scripted reply.
        server->SetFaults("{}");
        EXPECT_EQ(client.Reset(), test.connectionUsable) << GetLastErrorMessage();
        EXPECT_TRUE(server->Messages().empty());
    }
}

TEST_F(SmtpClientIntegration, CancelDuringTheTransferAbortsAndDeliversNothing)
{
    // Watches the trace for the server's go-ahead, so the cancel falls inside the transfer.
    struct GoAheadWatch final : Utility::SocketLogger {
        void OnConnect(const std::string&, int, int) override {}
        void OnDisconnect() override {}
        void OnSend(const char*, std::size_t) override {}
        void OnError(int) override {}
        void OnReceive(const char* data, std::size_t length) override
        {
            // Once set, the flag stays set, so replies after the 354 can't clear it.
            goAhead = goAhead || std::string_view(data, length).starts_with("354");
        }
        bool goAhead = false;
    };
    auto server = StartServer();
    SmtpClientImpl client;
    auto watch = std::make_unique<GoAheadWatch>();
    // The client takes ownership of the logger, so this plain pointer is the test's only way to
    // read the flag. It is valid as long as the client holds that logger.
    GoAheadWatch* goAhead = watch.get();
    client.SetLogger(std::move(watch));
    ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();
    int callsInTransfer = 0;
    // Because of the short-circuit, calls made before the go-ahead are not counted. After it,
    // calls 1 and 2 return 1 and call 3 returns 0, which stops the send with most of the message
    // still unsent.
    EXPECT_FALSE(client.SendMessage("list@example.test", "ann@example.test", WriteMessage(LargeMessage()),
                                    [&] { return goAhead->goAhead && ++callsInTransfer > 2 ? 0 : 1; }));
    EXPECT_TRUE(GetLastErrorMessage().starts_with("Aborted by user.")) << GetLastErrorMessage();
    // The connection can't be reused: the server is still inside the message and would read a
    // further command as part of its text.
    EXPECT_FALSE(client.Reset());
    EXPECT_TRUE(server->Messages().empty());
}

// A stop while the server, which already has the whole message, is slow to reply must not count
// the message as failed: it would be sent a second time.
TEST_F(SmtpClientIntegration, CancelAfterTheServerHasTheMessageWaitsForItsReply)
{
    auto server = StartServer();
    // Holds back the reply after the data, which leaves time for the callback to run while the
    // message is already stored.
    server->SetFaults(R"({"DATA_DELAY": 0.5})");
    SmtpClientImpl client;
    ASSERT_TRUE(Connect(client, *server)) << GetLastErrorMessage();
    // The callback asks to stop as soon as the server lists the message. The send must still
    // succeed, since the outcome now rests with the server's reply.
    EXPECT_TRUE(client.SendMessage("list@example.test", "ann@example.test", WriteMessage(Header() + "Hello\r\n"),
                                   [&] { return server->Messages().empty() ? 1 : 0; }))
        << GetLastErrorMessage();
    EXPECT_EQ(server->Messages().size(), 1u);
    EXPECT_TRUE(client.Reset()) << GetLastErrorMessage();
}

TEST_F(SmtpClientIntegration, EachOfferedMechanismLogsInAndWrongCredentialsAreNamed)
{
    // The first two cases offer one mechanism each, so the client has to use that one. The third
    // offers three with a wrong password, and the last offers none, so the login can't even begin.
    struct Case {
        std::vector<std::string> mechanisms;
        std::string password;
        std::string error; // "" when the login works
    } cases[] = {
        {{"CRAM-MD5"}, password, ""},
        {{"PLAIN"}, password, ""},
        {{"LOGIN", "PLAIN", "CRAM-MD5"}, "wrong", "The password was invalid. Details: 535 5.7.8 Authentication credentials invalid"},
        {{}, password, "Authentication using login and password is not supported or its method is unsupported."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mechanisms.empty() ? "none" : test.mechanisms.front());
        SmtpServerOptions options = WithLogin();
        options.mechanisms = test.mechanisms;
        // The mechanisms are part of the options a server starts with, so each case needs its own
        // server.
        auto server = StartServer(options);
        SmtpClientImpl client;
        bool connected = Connect(client, *server, login, test.password);
        if (test.error.empty()) {
            ASSERT_TRUE(connected) << GetLastErrorMessage();
            ASSERT_TRUE(client.SendMessage("list@example.test", "ann@example.test", WriteMessage(Header()), GoOn));
            EXPECT_EQ(server->Messages().at(0).login, login);
        } else {
            EXPECT_FALSE(connected);
            EXPECT_TRUE(GetLastErrorMessage().starts_with(test.error)) << GetLastErrorMessage();
        }
    }
}

} // namespace
