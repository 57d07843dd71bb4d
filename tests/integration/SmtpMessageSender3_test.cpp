// The default SMTP sender against a real SMTP server (aiosmtpd) on loopback, driven the way the
// program drives it: messages queued in an account of the send daemon, dispatched, and the results
// seen by a handler of the daemon while the message file still exists.
#include "../senddaemon/RecordingHandler.h"
#include "../senddaemon/TestSenders.h"

#include "mime/TransferEncodings.h"
#include "senddaemon/Configuration.h"
#include "senddaemon/NullHost.h"
#include "senddaemon/PopClientImpl.h"
#include "senddaemon/SendDaemon.h"
#include "senddaemon/SmtpClientImpl.h"
#include "senddaemon/SmtpMessageSender3.h"
#include "utility/runtime/LastError.h"

#include "support/ScriptedServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <set>

using namespace SendDaemon;
using testsenders::RecordingHandler;
using testsenders::WaitUntil;
using testsupport::ScriptedServer;
using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;
namespace fs = std::filesystem;

namespace {

// Shared by the server's options and the account's settings, so the default account logs in
// successfully. The login is also the To address of Message(), which limits what the trace can be
// searched for.
constexpr const char* kLogin = "ann@example.test";
constexpr const char* kPassword = "s3cret-Pass";

// A message as the engine queues it: private instructions, a BCC and a Message-ID in its header.
std::string Message(int number, const std::string& body = "")
{
    std::string n = std::to_string(number);
    return "Received: from composer\r\n"
           "From: List <list@example.test>\r\n"
           "To: Ann <ann@example.test>\r\n"
           "BCC: hidden@example.test\r\n"
           "Subject: Message " + n + "\r\n"
           "Message-ID: <" + n + "@pursuivo.test>\r\n"
           "X-Zqk-Recipient-Id: 4" + n + "\r\n"
           "X-Zqk-Origin-List-Id: 7\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "\r\n"
           "Body " + n + "\r\n.leading dot\r\n" + body;
}

// What the server must receive of Message(number).
std::string WireMessage(int number)
{
    // Compared byte for byte, so header order counts: Content-Type comes before MIME-Version here,
    // the reverse of Message(). Received, BCC and both X-Zqk lines are gone. No extra body is
    // added, so this matches only messages queued without one.
    std::string n = std::to_string(number);
    return "From: List <list@example.test>\r\n"
           "To: Ann <ann@example.test>\r\n"
           "Subject: Message " + n + "\r\n"
           "Message-ID: <" + n + "@pursuivo.test>\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "MIME-Version: 1.0\r\n"
           "\r\n"
           "Body " + n + "\r\n.leading dot\r\n";
}

// About 3 MB: a transfer of it is still running when something happens to it.
std::string LargeBody()
{
    std::string body;
    for (int i = 0; i < 40000; ++i)
        body += "Line " + std::to_string(i) + " of a long message, long enough to fill buffers.\r\n";
    return body;
}

// A recorded command line is the connection, a space, then the command: "3 MAIL FROM:<a>" gives
// "3". Without a space, find returns npos and the whole line comes back.
std::string ConnectionOf(const std::string& commandLine)
{
    return commandLine.substr(0, commandLine.find(' '));
}

// Takes the second word: "3 MAIL FROM:<a>" gives "MAIL". Without a space, npos + 1 wraps to 0, so
// the search starts at the beginning and the line's only word is returned.
std::string CommandOf(const std::string& commandLine)
{
    std::string rest = commandLine.substr(commandLine.find(' ') + 1);
    return rest.substr(0, rest.find(' '));
}

// Compares the whole command word and its case, so a word inside the arguments is not counted.
int Count(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [&](const std::string& line) { return CommandOf(line) == command; }));
}

// The connection of each MAIL command, in order.
std::vector<std::string> MailConnections(const std::vector<std::string>& commands)
{
    // A connection that carries several messages appears once per MAIL, repeats included. The
    // tests rely on this when they compare neighbouring entries to tell reuse from a reconnect.
    std::vector<std::string> connections;
    for (const std::string& line : commands) {
        if (CommandOf(line) == "MAIL")
            connections.push_back(ConnectionOf(line));
    }
    return connections;
}

// An empty name start or extension matches every regular file; the extension includes its dot. The
// result follows directory order, which is unspecified, so callers must not expect a particular
// file at an index.
std::vector<fs::path> FilesUnder(const fs::path& folder, const std::string& nameStart = "", const std::string& extension = "")
{
    std::vector<fs::path> found;
    // The iterator would throw on a folder that does not exist; here that simply means no files.
    if (!fs::exists(folder))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().starts_with(nameStart) &&
            (extension.empty() || entry.path().extension() == extension))
            found.push_back(entry.path());
    }
    return found;
}

// Gives a test its own daemon, with an outbox in a scratch folder and a recording handler. A test
// starts a server, makes the account for its port, then calls Send, which queues, dispatches and
// waits.
class SmtpSender3Integration : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so
        // Uninitialize is then called on a daemon that was never initialized.
        std::string missing = SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        outbox_ = testsupport::MakeScratchFolder("data") / "Mail" / "Outbox";
        ASSERT_TRUE(daemon_.Initialize(outbox_)) << GetLastErrorMessage();
        ASSERT_TRUE(daemon_.AddEventHandler(&handler_));
    }
    void TearDown() override { daemon_.Uninitialize(); }

    static SmtpServerOptions WithLogin()
    {
        SmtpServerOptions options;
        options.login = kLogin;
        options.password = kPassword;
        return options;
    }

    // A server with STARTTLS whose CA the client trusts.
    std::unique_ptr<SmtpTestServer> StartServer(SmtpServerOptions options = WithLogin())
    {
        return SmtpTestServer::StartTrusted(std::move(options));
    }

    // An account sending with this sender to the server, STARTTLS and login on; `values` add to
    // or replace the settings.
    void MakeAccount(const SmtpTestServer& server, const std::map<std::string, std::string>& values = {})
    {
        // account_ is empty until this call; the settings, the queueing and AccountFolder all use
        // it afterwards, so the account has to be added first.
        ASSERT_TRUE(daemon_.AddAccount(account_)) << GetLastErrorMessage();
        std::map<std::string, std::string> settings = {
            {"SendMethod", "SmtpMessageSender3"}, {"HostName", "localhost"}, {"Port", std::to_string(server.Port())},
            {"Timeout", "10"}, {"SecureConnection", "True"}, {"Authorization", "True"},
            {"Login", kLogin}, {"Password", kPassword}};
        // Merging in the map first means a key is set once, with its final value: {"Password",
        // "wrong"} replaces kPassword, while "DebugMode" is added to the defaults.
        for (const auto& [key, value] : values)
            settings[key] = value;
        for (const auto& [key, value] : settings)
            ASSERT_TRUE(daemon_.SetAccountValue(account_, key, value)) << key;
    }

    // Changes a setting between two sends. A failed ASSERT returns only from this helper; the test
    // itself goes on.
    void Set(const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(daemon_.SetAccountValue(account_, key, value)) << key;
    }

    // Queues the message and dispatches until its result has come.
    RecordingHandler::Result Send(const std::string& message)
    {
        // The count before queueing is the index of the result to come: with two results stored,
        // the new one is at(2). This holds only while no other message is outstanding, so Send
        // must not be mixed with messages queued separately.
        std::size_t before = handler_.Results().size();
        EXPECT_TRUE(daemon_.QueueMessage(account_, message)) << GetLastErrorMessage();
        // Dispatching in every poll gives a message that one call did not take up another chance
        // at the next.
        bool arrived = WaitUntil([&] {
            daemon_.Dispatch();
            return handler_.Results().size() > before;
        }, std::chrono::seconds(60));
        EXPECT_TRUE(arrived) << "no result";
        // After a timeout at() would throw, so an empty result is returned and the caller's own
        // checks fail as well.
        return arrived ? handler_.Results().at(before) : RecordingHandler::Result{};
    }

    fs::path AccountFolder() const { return outbox_ / account_; }

    fs::path outbox_;
    RecordingHandler handler_; // outlives the daemon's senders
    CSendDaemon daemon_;
    std::string account_;
};

TEST_F(SmtpSender3Integration, ReusesOneConnectionAndPutsOnlyTheCleanedCopyOnTheWire)
{
    auto server = StartServer();
    fs::path debugFolder = testsupport::MakeScratchFolder("debug");
    MakeAccount(*server, {{"DebugMode", "true"}, {"DebugModeDir", debugFolder.string()}});

    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        RecordingHandler::Result result = Send(Message(number));
        EXPECT_TRUE(result.sent) << result.error;
        // The hidden address comes from the BCC header: it must still be a recipient although that
        // header is removed from what is transmitted.
        EXPECT_EQ(result.recipients, "ann@example.test,hidden@example.test");
    }
    auto messages = server->Messages();
    ASSERT_EQ(messages.size(), 3u);
    for (int number = 1; number <= 3; ++number) {
        const auto& message = messages[static_cast<std::size_t>(number - 1)];
        EXPECT_EQ(message.content, WireMessage(number));
        EXPECT_EQ(message.from, "list@example.test");
        EXPECT_EQ(message.recipients, (std::vector<std::string>{"ann@example.test", "hidden@example.test"}));
        EXPECT_TRUE(message.tls);
        EXPECT_EQ(message.login, kLogin);
    }
    auto commands = server->Commands();
    auto connections = MailConnections(commands);
    // Three MAIL commands reduce to one distinct connection, which proves the reuse.
    EXPECT_EQ(std::set<std::string>(connections.begin(), connections.end()).size(), 1u);
    EXPECT_EQ(Count(commands, "STARTTLS"), 1);
    EXPECT_EQ(Count(commands, "AUTH"), 1);
    // A reset precedes each message except the first on the connection: three messages, two
    // resets.
    EXPECT_EQ(Count(commands, "RSET"), 2);

    // One worker, one trace: the whole conversation, without the credentials.
    auto traces = FilesUnder(debugFolder, "SmtpTrace(");
    ASSERT_EQ(traces.size(), 1u);
    std::string trace = testsupport::ReadFileBytes(traces[0]);
    for (const char* expected : {"STARTTLS\r\n", "RSET\r\n", "AUTH LOGIN\r\n", "Subject: Message 3\r\n"})
        EXPECT_NE(trace.find(expected), std::string::npos) << expected;
    // AUTH LOGIN transfers the name and password in Base64, so those forms are searched too. The
    // plain login is left out because it is also a recipient address and belongs in the trace.
    for (const std::string& secret :
         {std::string(kPassword), Base64Encode(kPassword), Base64Encode(kLogin)})
        EXPECT_EQ(trace.find(secret), std::string::npos) << "the trace shows a credential";
    EXPECT_EQ(trace.find("X-Zqk"), std::string::npos);

    // The debug copies are the message files as queued; no working copy is left anywhere.
    auto copies = FilesUnder(debugFolder / "Sent", "", ".eml");
    ASSERT_EQ(copies.size(), 3u);
    // Any of the three copies will do, since the header looked for is the same in all of them.
    EXPECT_NE(testsupport::ReadFileBytes(copies[0]).find("X-Zqk-Origin-List-Id: 7"), std::string::npos);
    // The result is reported while the message file still exists, so its deletion can come
    // slightly after Send returns and has to be waited for.
    EXPECT_TRUE(WaitUntil([&] { return FilesUnder(AccountFolder(), "", ".eml").empty(); }));
    EXPECT_TRUE(FilesUnder(AccountFolder(), "", ".clean").empty());

    // The reserved null host: reported sent, copied, and nothing goes to any server.
    Set("HostName", std::string(kNullHostName));
    EXPECT_TRUE(Send(Message(4)).sent);
    EXPECT_EQ(server->Messages().size(), 3u);
    EXPECT_EQ(FilesUnder(debugFolder / "Sent", "", ".eml").size(), 4u);
}

// Messages 1 and 2 share a connection, 3 opens a second because of the limit, and 4 a third
// because of the host name.
TEST_F(SmtpSender3Integration, ReconnectsAtTheConnectionLimitAndWhenTheHostChanges)
{
    auto server = StartServer(SmtpServerOptions{});
    MakeAccount(*server, {{"SecureConnection", "False"}, {"Authorization", "False"}, {"MaxMessagesPerConnection", "2"}});
    for (int number = 1; number <= 3; ++number)
        EXPECT_TRUE(Send(Message(number)).sent);
    // The same server under another name: the sender must go by the configured host, not by where
    // the name leads.
    Set("HostName", "127.0.0.1");
    EXPECT_TRUE(Send(Message(4)).sent);

    auto commands = server->Commands();
    auto connections = MailConnections(commands);
    ASSERT_EQ(connections.size(), 4u);
    EXPECT_EQ(connections[0], connections[1]);
    EXPECT_NE(connections[1], connections[2]) << "the limit of two messages closes the connection";
    EXPECT_NE(connections[2], connections[3]) << "a new host needs a new connection";
    // Without STARTTLS a connection needs a single EHLO, so three connections give three. Only
    // message 2 follows another on its connection, hence the single RSET below.
    EXPECT_EQ(Count(commands, "EHLO"), 3);
    EXPECT_EQ(Count(commands, "RSET"), 1);
    EXPECT_EQ(server->Messages().size(), 4u);
}

TEST_F(SmtpSender3Integration, AnUntrustedCertificateFailsUntilTheAccountAcceptsAnyCertificate)
{
    auto server = StartServer();
    MakeAccount(*server);
    auto stranger = testsupport::MakeTestCertificates(testsupport::MakeScratchFolder("stranger"));
    // Set after the server has started and before the first Send, so that the client's first
    // handshake already sees a CA that did not sign the server's certificate.
    setenv("SSL_CERT_FILE", stranger.caFile.c_str(), 1);

    RecordingHandler::Result refused = Send(Message(1));
    EXPECT_FALSE(refused.sent);
    EXPECT_TRUE(refused.error.starts_with("The server's certificate is not trusted.")) << refused.error;
    EXPECT_EQ(refused.content, Message(1)) << "the handler must get the message with its result";
    // The login must not be offered to a server whose certificate was refused.
    EXPECT_EQ(Count(server->Commands(), "AUTH"), 0);

    Set("AcceptAnyCertificate", "True");
    EXPECT_TRUE(Send(Message(2)).sent);
    ASSERT_EQ(server->Messages().size(), 1u);
    EXPECT_EQ(server->Messages()[0].content, WireMessage(2));
}

TEST_F(SmtpSender3Integration, ServerFaultsFailTheMessageWithTheServersReplyAndTheNextOneGoesThrough)
{
    auto server = StartServer();
    MakeAccount(*server);
    // A row makes the server fail one message, then a normal message follows to show whether the
    // connection survived.
    struct Case {
        const char* faults;
        std::string body;
        std::vector<std::string> texts; // any of them
        // False where the connection is lost: after a 421 reply, or when the server drops it in
        // the middle of the data.
        bool sameConnectionAfter;
    } cases[] = {
        {R"({"MAIL": "451 4.3.0 Try again later"})", "", {"The server refused for now (a temporary failure). Details: 451 4.3.0 Try again later"}, true},
        {R"({"RCPT ann@example.test": "452 4.2.2 Mailbox full"})", "", {"The server refused for now (a temporary failure). Details: 452 4.2.2 Mailbox full"}, true},
        // After the data: the server's reply as it came, temporary or not.
        {R"({"DATA": "451 4.3.0 Local error"})", "", {"The server refused for now (a temporary failure). Details: 451 4.3.0 Local error"}, true},
        {R"({"DATA": "552 5.3.4 Message too big"})", "", {"The DATA command failed. Details: 552 5.3.4 Message too big"}, true},
        {R"({"DATA": "554 5.6.0 Message refused"})", "",
         {"The DATA command failed. Details: 554 5.6.0 Message refused"}, true},
        {R"({"DATA": "550 5.1.1 No such user"})", "",
         {"Failed for good: The DATA command failed. Details: 550 5.1.1 No such user"}, true},
        {R"({"MAIL": "421 4.3.2 Shutting down"})", "", {"The server refused for now (a temporary failure). Details: 421 4.3.2 Shutting down"}, false},
        // Whether the reset comes while sending or while waiting for the reply depends on timing.
        {R"({"DROP_IN_DATA": true})", LargeBody(),
         {"Winsock send command failed. Details: 354 End data with <CR><LF>.<CR><LF>",
          "There was no response from the server."},
         false},
    };
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.faults);
        server->SetFaults(test.faults);
        std::string message = Message(++number, test.body);
        RecordingHandler::Result failed = Send(message);
        EXPECT_FALSE(failed.sent);
        // The whole error text must equal one of the row's texts; a partial match is not enough.
        EXPECT_NE(std::find(test.texts.begin(), test.texts.end(), failed.error), test.texts.end()) << failed.error;
        EXPECT_EQ(failed.content, message) << "the handler must get the message with its result";

        // Faults stay set until replaced, so they are cleared before the message that should get
        // through.
        server->SetFaults("{}");
        EXPECT_TRUE(Send(Message(++number)).sent);
        auto connections = MailConnections(server->Commands());
        ASSERT_GE(connections.size(), 2u);
        // The failed message issued a MAIL too, so the last two entries belong to it and to its
        // successor.
        EXPECT_EQ(connections[connections.size() - 2] == connections.back(), test.sameConnectionAfter);
    }
    auto messages = server->Messages();
    ASSERT_EQ(messages.size(), std::size(cases));
    // Row i sends numbers 2i+1, which fails, and 2i+2, which arrives: row 0 leaves message 2, row
    // 7 message 16.
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].content, WireMessage(static_cast<int>(2 * i + 2)));
}

TEST_F(SmtpSender3Integration, ConnectFailuresAreNamedForTheUser)
{
    auto server = StartServer();
    MakeAccount(*server, {{"Password", "wrong"}});
    RecordingHandler::Result badPassword = Send(Message(1));
    EXPECT_EQ(badPassword.error, "Couldn't connect to the SMTP server \"localhost\": Invalid user name or password.");
    EXPECT_EQ(badPassword.content, Message(1));

    // The password is still wrong, but an empty host name fails before any login, so the error
    // names the server instead.
    Set("HostName", "");
    EXPECT_EQ(Send(Message(2)).error,
              "Couldn't connect to the SMTP server \"\": Invalid server name or no connection to the Internet.");
    EXPECT_TRUE(server->Messages().empty());
}

TEST_F(SmtpSender3Integration, CancelDuringTheTransferFailsWithUserCancel)
{
    // Takes the message up to DATA, then stops reading, so the transfer stalls until cancelled.
    std::atomic<bool> inData{false};
    std::atomic<bool> release{false};
    ScriptedServer server([&](ScriptedServer::Peer& peer) {
        peer.Write("220 stalling.test ESMTP\r\n");
        // An empty line ends the loop; a blank line from the client would still hold its line end,
        // which ReadLine keeps.
        for (std::string line = peer.ReadLine(); !line.empty(); line = peer.ReadLine()) {
            if (line.starts_with("DATA")) {
                peer.Write("354 go ahead\r\n");
                // Raised only after the 354 reply, so the test cancels once the client has been
                // told to send its data.
                inData = true;
                // Nothing is read while waiting, so the large body fills the socket buffers and
                // the client's sending blocks.
                WaitUntil([&] { return release.load(); });
                return;
            }
            // The EHLO reply offers no extensions, and the account below asks for neither STARTTLS
            // nor a login.
            peer.Write(line.starts_with("EHLO") ? "250 stalling.test\r\n" : "250 OK\r\n");
        }
    });
    ASSERT_TRUE(daemon_.AddAccount(account_));
    for (auto [key, value] : std::map<std::string, std::string>{
             {"SendMethod", "SmtpMessageSender3"}, {"HostName", "127.0.0.1"}, {"Port", std::to_string(server.Port())}})
        Set(key, value);
    std::string message = Message(1, LargeBody());
    // Send() cannot be used here: it waits for a result, and none is due before the cancel.
    ASSERT_TRUE(daemon_.QueueMessage(account_, message));
    ASSERT_TRUE(WaitUntil([&] {
        daemon_.Dispatch();
        return inData.load();
    }));
    daemon_.CancelSending();
    ASSERT_TRUE(WaitUntil([&] { return !handler_.Results().empty(); }));
    RecordingHandler::Result cancelled = handler_.Results().front();
    EXPECT_FALSE(cancelled.sent);
    EXPECT_EQ(cancelled.error, "User cancel.");
    EXPECT_EQ(cancelled.content, message);
    // Released only after the result is in, so the failure comes from the cancel and not from the
    // server closing the connection.
    release = true;
}

// POP-before-SMTP: a POP3 login first, on a scripted POP3 server of the test's port.
class PopBeforeSmtp : public SmtpSender3Integration {
protected:
    static ScriptedServer::Script Pop3(std::string passReply)
    {
        // Captures the reply by value because the script runs after this function has returned.
        // The USER and PASS lines are read but not checked here; the test compares them through
        // Received().
        return [=](ScriptedServer::Peer& peer) {
            peer.Write("+OK POP3 ready\r\n");
            peer.ReadLine();
            peer.Write("+OK\r\n");
            peer.ReadLine();
            peer.Write(passReply);
            if (peer.ReadLine() == "QUIT\r\n")
                peer.Write("+OK bye\r\n");
        };
    }

    // Sends one message through a sender of its own whose POP3 client talks to `popPort`.
    testsenders::RecordingSenderSink::Event SendWithPop(const SmtpTestServer& smtp, int popPort)
    {
        fs::path folder = testsupport::MakeScratchFolder("account");
        CConfiguration configuration(folder / "account.cfg");
        for (const auto& [key, value] : std::map<std::string, std::string>{
                 {"HostName", "localhost"}, {"Port", std::to_string(smtp.Port())}, {"PopAuth", "True"},
                 {"PopHostName", "127.0.0.1"}, {"PopLogin", "pat"}, {"PopPassword", "pop-secret"}})
            EXPECT_TRUE(configuration.SetValue(key, value));
        testsupport::WriteFileBytes(folder / "1.eml", Message(1));
        // The POP3 port goes in through the client's constructor; the settings above name only the
        // POP3 host and its login.
        MessageSenderPtr sender(
            new CSmtpMessageSender3(std::make_unique<SmtpClientImpl>(), std::make_unique<PopClientImpl>(popPort)));
        testsenders::RecordingSenderSink sink;
        // The call is asynchronous: the configuration, the message file and the sink have to stay
        // until the sender has finished.
        EXPECT_TRUE(sender->SendMessageAsync(&configuration, "list@example.test", "ann@example.test",
                                             (folder / "1.eml").string(), &sink));
        EXPECT_TRUE(WaitUntil([&] { return sink.Count("complete") + sink.Count("error") > 0; }));
        // The sink is declared after the sender and would be destroyed first, so the sender is
        // ended here, before the events are read and the sink goes away.
        sender.reset();
        for (const auto& event : sink.Events()) {
            if (event.kind == "complete" || event.kind == "error")
                return event;
        }
        // Without a final event the kind stays empty, and the caller's comparison with "complete"
        // or "error" fails.
        return {};
    }
};

TEST_F(PopBeforeSmtp, LogsInToThePopServerBeforeTheSmtpSessionOrFailsWithItsReason)
{
    auto smtp = StartServer(SmtpServerOptions{});
    {
        ScriptedServer pop(Pop3("+OK logged in\r\n"));
        auto event = SendWithPop(*smtp, pop.Port());
        EXPECT_EQ(event.kind, "complete") << event.error;
        EXPECT_EQ(pop.Received(), "USER pat\r\nPASS pop-secret\r\nQUIT\r\n");
        EXPECT_EQ(smtp->Messages().size(), 1u);
    }
    // Taken after the successful run, so an unchanged count shows that the refused login led to
    // not even an EHLO.
    auto commandsBefore = smtp->Commands().size();
    ScriptedServer refusing(Pop3("-ERR [AUTH] Authentication failed.\r\n"));
    auto event = SendWithPop(*smtp, refusing.Port());
    EXPECT_EQ(event.kind, "error");
    EXPECT_EQ(event.error, "POP3 authentication failed. Reason: The password was invalid.");
    EXPECT_EQ(smtp->Commands().size(), commandsBefore) << "no SMTP session without the POP3 login";
}

} // namespace
