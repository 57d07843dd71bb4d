// The SMTP client adapter against scripted servers: the session steps and texts that a real
// server is not easily made to show.
#include "senddaemon/SmtpClientImpl.h"
#include "utility/runtime/LastError.h"

#include "support/ScriptedServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using SendDaemon::SmtpClientImpl;
using testsupport::ScriptedServer;

namespace {

// Plays `replies` in order, each after reading one command line (the first before any).
ScriptedServer::Script Replies(std::vector<std::string> replies)
{
    return [=](ScriptedServer::Peer& peer) {
        for (std::size_t i = 0; i < replies.size(); ++i) {
            if (i > 0 && peer.ReadLine().empty())
                return;
            peer.Write(replies[i]);
        }
        peer.ReadLine();
    };
}

TEST(SmtpClientImpl, RefusedEhloFallsBackToHeloWithoutTls)
{
    ScriptedServer server(Replies({"220-first line\r\n220-second line\r\n220 ready\r\n", "502 5.5.1 Unknown\r\n",
                                   "250 hello\r\n", "250 reset\r\n"}));
    SmtpClientImpl client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, "", "")) << GetLastErrorMessage();
    ASSERT_TRUE(client.Reset()) << GetLastErrorMessage();
    client.Disconnect();
    EXPECT_EQ(server.Received(), "EHLO localhost\r\nHELO localhost\r\nRSET\r\n");
}

TEST(SmtpClientImpl, SessionFailuresGiveTheirTextsWithTheLastReply)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool secure;
        std::string text;
    } cases[] = {
        {"greeting refused", {"554 No service\r\n"}, false, "The HELLO command failed. Details: 554 No service"},
        {"short reply", {"22\r\n"}, false, "The HELLO command failed. Details: 22"},
        {"no HELO fallback with TLS", {"220 ready\r\n", "502 5.5.1 Unknown\r\n"}, true,
         "The HELLO command failed. Details: 502 5.5.1 Unknown"},
        {"no STARTTLS offered", {"220 ready\r\n", "250-hello\r\n250 SIZE 1000\r\n"}, true,
         "STARTTLS not supported by the SMTP server. Details: 250 SIZE 1000"},
        {"STARTTLS refused", {"220 ready\r\n", "250-hello\r\n250 STARTTLS\r\n", "454 TLS not available\r\n"}, true,
         "STARTTLS not supported by the SMTP server. Details: 454 TLS not available"},
    };
    for (const Case& test : cases) {
        ScriptedServer server(Replies(test.replies));
        SmtpClientImpl client;
        client.EnableSecureConnection(test.secure);
        EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), 5, "", "")) << test.name;
        EXPECT_EQ(GetLastErrorMessage(), test.text) << test.name;
    }
}

TEST(SmtpClientImpl, CramMd5AnswersTheChallenge)
{
    // The exchange of RFC 2195's example.
    ScriptedServer server(Replies({"220 ready\r\n", "250-hello\r\n250 AUTH CRAM-MD5\r\n",
                                   "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n",
                                   "235 2.7.0 Authentication successful\r\n"}));
    SmtpClientImpl client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, "tim", "tanstaaftanstaaf")) << GetLastErrorMessage();
    client.Disconnect();
    EXPECT_EQ(server.Received(),
              "EHLO localhost\r\nAUTH CRAM-MD5\r\ndGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n");
}

TEST(SmtpClientImpl, BadInputFailsBeforeTheTransactionStarts)
{
    ScriptedServer server(Replies({"220 ready\r\n", "250 hello\r\n"}));
    auto file = testsupport::MakeScratchFolder("outbox") / "message.eml";
    testsupport::WriteFileBytes(file, "Subject: x\r\n\r\nbody\r\n");
    SmtpClientImpl client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, "", "")) << GetLastErrorMessage();
    auto goOn = [] { return 1; };
    EXPECT_FALSE(client.SendMessage("list@example.test\r\nRSET", "ann@example.test", file, goOn));
    EXPECT_EQ(GetLastErrorMessage(), "The address is not valid. Details: 250 hello");
    EXPECT_FALSE(client.SendMessage("list@example.test", "ann@example.test, x", file, goOn));
    EXPECT_EQ(GetLastErrorMessage(), "The address is not valid. Details: 250 hello");
    EXPECT_FALSE(client.SendMessage("list@example.test", "ann@example.test", file.parent_path() / "gone.eml", goOn));
    EXPECT_EQ(GetLastErrorMessage(), "Failed to open data source. Details: 250 hello");
    // No SMTPUTF8: an address with no ASCII form is not sent. A recipient's fails for good; the
    // sender's is the account's matter.
    EXPECT_FALSE(client.SendMessage("list@example.test", "ann@example.test, jörg@example.test", file, goOn));
    EXPECT_EQ(GetLastErrorMessage(),
              "Failed for good: The address is not valid. Details: jörg@example.test: The part before the \"@\" "
              "holds \"ö\" (U+00F6), which cannot be sent: only ASCII characters may stand before the \"@\"");
    EXPECT_FALSE(client.SendMessage("list@bücher.example", "ann@\xEF\xBD\x85xample.test", file, goOn));
    EXPECT_EQ(GetLastErrorMessage(), "Failed for good: The address is not valid. Details: ann@\xEF\xBD\x85xample.test: "
                                     "The domain after the \"@\" is not valid: string contains a disallowed character");
    EXPECT_FALSE(client.SendMessage("jörg@example.test", "ann@example.test", file, goOn));
    EXPECT_TRUE(GetLastErrorMessage().starts_with("The address is not valid. Details: jörg@example.test: "))
        << GetLastErrorMessage();
    client.Disconnect();
    EXPECT_EQ(server.Received(), "EHLO localhost\r\n");
}

// A server that offers PIPELINING gets the sender and the recipients in one go; every reply is
// read before anything else is sent, the first refusal decides, and DATA follows only when all
// were taken.
TEST(SmtpClientImpl, APipelinedEnvelopeIsRefusedByItsFirstRefusalAndSendsNoData)
{
    ScriptedServer server(Replies({"220 ready\r\n", "250-hello\r\n250 PIPELINING\r\n", "250 sender ok\r\n",
                                   "550 5.1.1 no such user\r\n", "250 bob ok\r\n", "250 sender ok\r\n",
                                   "250 ann ok\r\n", "354 go on\r\n", "250 queued\r\n"}));
    SmtpClientImpl client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, "", "")) << GetLastErrorMessage();
    auto goOn = [] { return 1; };
    EXPECT_FALSE(client.SendMessageText("list@example.test", "ann@example.test,bob@example.test",
                                        "Subject: x\r\n\r\nbody\r\n", goOn));
    EXPECT_EQ(GetLastErrorMessage(),
              "Failed for good: The RCPT command failed. The specified account does not exsist. Details: 550 5.1.1 no such user");
    EXPECT_EQ(client.RefusingReply(), 550);
    EXPECT_TRUE(client.SendMessageText("list@example.test", "ann@example.test", "Subject: x\r\n\r\n.body\r\n", goOn))
        << GetLastErrorMessage();
    client.Disconnect();
    EXPECT_EQ(server.Received(), "EHLO localhost\r\n"
                                 "MAIL FROM:<list@example.test>\r\nRCPT TO:<ann@example.test>\r\n"
                                 "RCPT TO:<bob@example.test>\r\n"
                                 "MAIL FROM:<list@example.test>\r\nRCPT TO:<ann@example.test>\r\n"
                                 "DATA\r\nSubject: x\r\n\r\n..body\r\n.\r\n");
}

// The RSET that tests a kept connection rides in the envelope's write when the server pipelines,
// and goes alone, waited for, when it does not. A refused RSET is told apart from a refused
// message: the caller takes a new connection, and no DATA has gone out on the old one.
TEST(SmtpClientImpl, AResetBeforeTheMessageIsPipelinedWhereOfferedAndARefusalIsToldApart)
{
    using Outcome = SendDaemon::ISmtpClient::ResetSendOutcome;
    const std::string pipelining = "250-hello\r\n250 PIPELINING\r\n";
    const std::string envelope = "MAIL FROM:<list@example.test>\r\nRCPT TO:<ann@example.test>\r\n";
    const std::string data = "DATA\r\nSubject: x\r\n\r\nbody\r\n.\r\n";
    struct Case {
        const char* name;
        std::string ehlo;
        std::vector<std::string> replies; // after the greeting and EHLO; "": read on, no reply yet
        Outcome outcome;
        std::string received; // after EHLO
        std::string error;
    } cases[] = {
        // The server answers the group only once it has read all of it.
        {"pipelined, taken", pipelining, {"", "", "250 reset\r\n250 ok\r\n250 ok\r\n", "354 go\r\n", "250 queued\r\n"},
         Outcome::Sent, "RSET\r\n" + envelope + data, ""},
        {"pipelined, reset refused", pipelining, {"", "", "421 closing\r\n250 ok\r\n250 ok\r\n"},
         Outcome::ResetRefused, "RSET\r\n" + envelope, "The RSET command failed. Details: 421 closing"},
        {"pipelined, recipient refused", pipelining, {"", "", "250 reset\r\n250 ok\r\n550 5.1.1 no such user\r\n"},
         Outcome::Failed, "RSET\r\n" + envelope, "Failed for good: The RCPT command failed. The specified account does not exsist. Details: 550 5.1.1 no such user"},
        // A bare code from an older server does not say whose matter it is: tried again.
        {"pipelined, recipient refused without a status", pipelining, {"", "", "250 reset\r\n250 ok\r\n550 no such user\r\n"},
         Outcome::Failed, "RSET\r\n" + envelope, "The RCPT command failed. The specified account does not exsist. Details: 550 no such user"},
        // The whole reply is judged, its last line is told: a policy on an earlier line keeps the
        // recipient; lines of prose before the recipient's status do not.
        {"pipelined, recipient refused for policy over two lines", pipelining,
         {"", "", "250 reset\r\n250 ok\r\n550-5.7.1 refused by policy\r\n550 5.1.1 no such user\r\n"},
         Outcome::Failed, "RSET\r\n" + envelope,
         "The RCPT command failed. The specified account does not exsist. Details: 550 5.1.1 no such user"},
        {"one by one, recipient refused over three lines", "250 hello\r\n",
         {"250 reset\r\n", "250 ok\r\n", "550-The account you tried\r\n550-to reach does not exist.\r\n550 5.1.1 no\r\n"},
         Outcome::Failed, "RSET\r\n" + envelope,
         "Failed for good: The RCPT command failed. The specified account does not exsist. Details: 550 5.1.1 no"},
        {"one by one, taken", "250 hello\r\n", {"250 reset\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n"},
         Outcome::Sent, "RSET\r\n" + envelope + data, ""},
        {"one by one, reset refused", "250 hello\r\n", {"502 not here\r\n"},
         Outcome::ResetRefused, "RSET\r\n", "The RSET command failed. Details: 502 not here"},
        // A relay that refuses the account's mail for policy is the account's matter: tried again.
        {"one by one, relaying refused", "250 hello\r\n",
         {"250 reset\r\n", "250 ok\r\n", "554 5.7.1 <ann@example.test>: Relay access denied\r\n"},
         Outcome::Failed, "RSET\r\n" + envelope,
         "The RCPT command failed. The specified account does not exsist. Details: 554 5.7.1 "
         "<ann@example.test>: Relay access denied"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> replies{"220 ready\r\n", test.ehlo};
        replies.insert(replies.end(), test.replies.begin(), test.replies.end());
        ScriptedServer server(Replies(replies));
        SmtpClientImpl client;
        ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, "", "")) << GetLastErrorMessage();
        Outcome outcome = client.ResetAndSendMessageText("list@example.test", "ann@example.test",
                                                         "Subject: x\r\n\r\nbody\r\n", [] { return 1; });
        EXPECT_EQ(outcome, test.outcome);
        EXPECT_EQ(GetLastErrorMessage(), test.error);
        client.Disconnect();
        EXPECT_EQ(server.Received(), "EHLO localhost\r\n" + test.received);
    }
}

TEST(SmtpClientImpl, ClosedConnectionsAndBadTimeoutsFail)
{
    ScriptedServer server(Replies({"220 ready\r\n", "250 hello\r\n"}));
    SmtpClientImpl client;
    EXPECT_FALSE(client.Reset());
    EXPECT_EQ(GetLastErrorMessage(), "The RSET command failed.");
    EXPECT_FALSE(client.SendMessage("a@example.test", "b@example.test", "/dev/null", [] { return 1; }));
    EXPECT_EQ(GetLastErrorMessage(), "There was no connection.");
    EXPECT_FALSE(client.Connect("127.0.0.1", server.Port(), 0, "", ""));
    EXPECT_EQ(GetLastErrorMessage(), "Operation failed.");

    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), 5, "", "")) << GetLastErrorMessage();
    ASSERT_TRUE(client.Disconnect());
    // No reply is read on a closed connection; the earlier connection's last reply is named.
    EXPECT_FALSE(client.Reset());
    EXPECT_EQ(GetLastErrorMessage(), "The RSET command failed. Details: 250 hello");
}

} // namespace
