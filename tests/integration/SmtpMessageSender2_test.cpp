// The older SMTP sender against a real SMTP server (aiosmtpd) on loopback.
#include "senddaemon/Configuration.h"
#include "senddaemon/PopClientImpl.h"
#include "senddaemon/SmtpMessageSender2.h"
#include "senddaemon/SmtpMessageSender2Client.h"
#include "utility/runtime/LastError.h"

#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace SendDaemon;
using testsupport::SmtpServerOptions;
using testsupport::SmtpTestServer;
namespace fs = std::filesystem;

namespace {

using Sender = SmtpMessageSender2<CSmtpClient>;
using Settings = std::map<std::string, std::string>;

constexpr const char* kLogin = "ann@example.test";
constexpr const char* kPassword = "s3cret-Pass";
constexpr const char* kFrom = "List <list@example.test>";
// The envelope list for the message below: its To, CC and BCC addresses, one each.
constexpr const char* kRecipients = "ann@example.test,cc@example.test,hidden@example.test";

// Has no closing empty line, so the tests add "\r\n" before the body. CC stands last here but
// comes before Message-ID in kSeenHeader: the sender sets the order of the fields it keeps.
const std::string kHeader = "From: List <list@example.test>\r\nTo: ann@example.test\r\n"
                            "BCC: hidden@example.test\r\nSubject: Hello\r\nMessage-ID: <1@example.test>\r\n"
                            "X-Zqk-Recipient-Id: 42\r\nReceived: from relay.example.test\r\nCC: cc@example.test\r\n";
// The line with a leading dot must arrive with exactly one dot, which shows that the sender's dot
// doubling and the server's removal cancel out.
const std::string kBody = "Body line\r\n.leading dot\r\nlast\r\n";
// What a recipient sees: the kept fields in their order, never BCC or private instructions.
const std::string kSeenHeader =
    "From: List <list@example.test>\r\nTo: ann@example.test\r\nSubject: Hello\r\n"
    "CC: cc@example.test\r\nMessage-ID: <1@example.test>\r\n";

fs::path WriteMessage(const std::string& bytes = kHeader + "\r\n" + kBody)
{
    auto path = testsupport::MakeScratchFolder("queue") / "1.eml";
    testsupport::WriteFileBytes(path, bytes);
    return path;
}

// Builds an account from key and value pairs, all as text. EXPECT is used because gtest's ASSERT
// macros need a function that returns void; a refused key is reported and the rest are still set.
CConfiguration MakeAccount(const Settings& settings)
{
    CConfiguration account(testsupport::MakeScratchFolder("account") / "account.cfg");
    for (const auto& [key, value] : settings)
        EXPECT_TRUE(account.SetValue(key, value)) << key;
    return account;
}

// A loopback port on which nobody listens.
int ClosedPort()
{
    // Binding with port 0, as left by the zeroed address, makes the system pick a free port, and
    // getsockname reads back which one. The socket never listens and is closed before returning,
    // so a connection to that port is refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class SmtpMessageSender2Integration : public testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
    }

    // Without arguments the server has no login configured, which suits accounts without
    // Authorization. Tests that log in pass WithLogin().
    std::unique_ptr<SmtpTestServer> StartServer(SmtpServerOptions options = {})
    {
        return SmtpTestServer::StartTrusted(std::move(options));
    }

    static SmtpServerOptions WithLogin()
    {
        SmtpServerOptions options;
        options.login = kLogin;
        options.password = kPassword;
        return options;
    }

    // Returned as a map and not as a finished account, so that a test can overwrite or add single
    // settings before calling MakeAccount.
    static Settings SecureAccount(const SmtpTestServer& server)
    {
        return {{"HostName", "localhost"}, {"Port", std::to_string(server.Port())}, {"Timeout", "10"},
                {"Authorization", "True"}, {"Login", kLogin}, {"Password", kPassword},
                {"SecureConnection", "True"}};
    }
};

} // namespace

TEST_F(SmtpMessageSender2Integration, SecureAccountLogsInOverTlsAndRecipientsSeeOnlyTheKeptFields)
{
    auto server = StartServer(WithLogin());
    CConfiguration account = MakeAccount(SecureAccount(*server));
    fs::path file = WriteMessage();
    Sender sender(false);

    ASSERT_TRUE(sender.SendMessage(account, kFrom, kRecipients, file)) << GetLastErrorMessage();
    // Changed between two sends by the same sender, so the setting must be read again for each
    // message. Only the second message gets the "referral" line, placed after the kept fields.
    ASSERT_TRUE(account.SetValue("ReferralHeader", "partner-42"));
    ASSERT_TRUE(sender.SendMessage(account, kFrom, "ann@example.test", file)) << GetLastErrorMessage();

    auto messages = server->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].tls);
    EXPECT_EQ(messages[0].login, kLogin);
    EXPECT_EQ(messages[0].from, "list@example.test");
    // The BCC recipient is in the envelope only.
    EXPECT_EQ(messages[0].recipients,
              (std::vector<std::string>{"ann@example.test", "cc@example.test", "hidden@example.test"}));
    EXPECT_EQ(messages[0].content, kSeenHeader + "\r\n" + kBody);
    EXPECT_EQ(messages[1].content, kSeenHeader + "referral: partner-42\r\n\r\n" + kBody);
    // The fields are removed in a separate ".clean" copy. The queued file must stay as it was,
    // because it can be sent again, as here, and the copy must be gone afterwards.
    EXPECT_EQ(testsupport::ReadFileBytes(file), kHeader + "\r\n" + kBody);
    EXPECT_FALSE(fs::exists(file.string() + ".clean"));
}

TEST_F(SmtpMessageSender2Integration, OneConnectionServesMessagesUntilTheLimitOrAnotherHost)
{
    // Three messages are sent in each case. Kept open, one connection serves all, with an RSET
    // before the second and the third. With a limit of 1, each message opens its own connection
    // and no RSET is needed. With the host change, messages 1 and 2 share a connection and message
    // 3 opens another.
    struct Case {
        const char* name;
        const char* limit;
        bool switchHost;
        int connections;
        int resets;
    } cases[] = {
        {"kept", "", false, 1, 2},
        {"one per connection", "1", false, 3, 0},
        {"host changes", "5", true, 2, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto server = StartServer();
        CConfiguration account = MakeAccount({{"HostName", "localhost"}, {"Port", std::to_string(server->Port())},
                                              {"MaxMessagesPerConnection", test.limit}});
        Sender sender(false);
        for (int i = 0; i < 3; ++i) {
            // Both names reach the same server on loopback, so its counters cover the whole case.
            // The sender must compare the host name as configured and reconnect although the
            // machine is the same.
            if (test.switchHost && i == 2)
                account.SetValue("HostName", "127.0.0.1");
            ASSERT_TRUE(sender.SendMessage(account, kFrom, "ann@example.test", WriteMessage())) << GetLastErrorMessage();
        }
        EXPECT_EQ(server->CountConnections(), test.connections);
        EXPECT_EQ(server->CountCommands("RSET"), test.resets);
        EXPECT_EQ(server->Messages().size(), 3u);
    }
}

TEST_F(SmtpMessageSender2Integration, FailuresSayWhatFailedAndNeverSendThePasswordInTheClear)
{
    SmtpServerOptions plainOnly = WithLogin();
    // This server knows the login but offers no encryption. An account with SecureConnection must
    // give up here and not continue in plain text.
    plainOnly.startTls = false;
    SmtpServerOptions noAuth;
    auto withoutTls = StartServer(plainOnly);
    auto withoutAuth = StartServer(noAuth);
    const std::string closed = std::to_string(ClosedPort());
    // The changes are laid over SecureAccount. The "no AUTH offered" case turns SecureConnection
    // off, so that the missing AUTH is what stops it. For "nobody listening" the server only
    // supplies the base settings, since port and host are replaced.
    struct Case {
        const char* name;
        SmtpTestServer* server;
        Settings changes;
        std::string error;
    } cases[] = {
        {"STARTTLS missing", withoutTls.get(), {},
         "Couldn't connect to the SMTP server \"localhost\": STARTTLS not supported by the SMTP server. "
         "Details: 250 HELP"},
        {"no AUTH offered", withoutAuth.get(), {{"SecureConnection", "False"}},
         "Couldn't connect to the SMTP server \"localhost\": SMTP server does not support AUTH LOGIN"},
        {"nobody listening", withoutAuth.get(), {{"Port", closed}, {"HostName", "127.0.0.1"}},
         "Couldn't connect to the SMTP server \"127.0.0.1\": "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Settings settings = SecureAccount(*test.server);
        for (const auto& [key, value] : test.changes)
            settings[key] = value;
        CConfiguration account = MakeAccount(settings);
        Sender sender(false);
        EXPECT_FALSE(sender.SendMessage(account, kFrom, "ann@example.test", WriteMessage()));
        // Compared as a prefix, because the "nobody listening" text goes on with a reason that the
        // test leaves open.
        EXPECT_TRUE(GetLastErrorMessage().starts_with(test.error)) << GetLastErrorMessage();
        // Each of these attempts must end before the login starts. The last two cases share a
        // server, so its count has to stay at zero across both.
        EXPECT_EQ(test.server->CountCommands("AUTH"), 0);
        EXPECT_TRUE(test.server->Messages().empty());
    }
}

TEST_F(SmtpMessageSender2Integration, RefusedRecipientFailsThatMessageAndTheNextOneGoesThrough)
{
    auto server = StartServer();
    // The fault hits the third recipient, after two were accepted. The whole message fails all the
    // same, and none of the three gets it.
    server->SetFaults(R"({"RCPT hidden@example.test": "550 5.1.1 No such user here"})");
    CConfiguration account = MakeAccount({{"HostName", "localhost"}, {"Port", std::to_string(server->Port())}});
    Sender sender(false);
    EXPECT_FALSE(sender.SendMessage(account, kFrom, kRecipients, WriteMessage()));
    EXPECT_EQ(GetLastErrorMessage(), "Failed for good: The RCPT command failed. The specified account "
                                     "does not exsist. Details: 550 5.1.1 No such user here");
    // The fault is still set but names another address, so this message passes. The single
    // connection counted below shows that the refusal did not cost the sender its session.
    ASSERT_TRUE(sender.SendMessage(account, kFrom, "ann@example.test", WriteMessage())) << GetLastErrorMessage();
    EXPECT_EQ(server->Messages().size(), 1u);
    EXPECT_EQ(server->CountConnections(), 1);
}

TEST_F(SmtpMessageSender2Integration, FailedPopLoginDoesNotStopTheSmtpAttempt)
{
    auto server = StartServer();
    CConfiguration account = MakeAccount({{"HostName", "localhost"}, {"Port", std::to_string(server->Port())},
                                          {"PopAuth", "True"}, {"PopHostName", "127.0.0.1"},
                                          {"PopLogin", "ann"}, {"PopPassword", "pop-secret"}});
    // The POP client is pointed at a port where nobody listens, so the POP login that PopAuth asks
    // for must fail. The message is still expected to go out over SMTP, and the send to report
    // success.
    Sender sender(false, std::make_unique<PopClientImpl>(ClosedPort()));
    ASSERT_TRUE(sender.SendMessage(account, kFrom, "ann@example.test", WriteMessage())) << GetLastErrorMessage();
    EXPECT_EQ(server->Messages().size(), 1u);
}

TEST_F(SmtpMessageSender2Integration, DebugModeKeepsTheTraceAndBothCopiesOfEachSentMessage)
{
    auto server = StartServer(WithLogin());
    fs::path debugFolder = testsupport::MakeScratchFolder("debug");
    Settings settings = SecureAccount(*server);
    settings["DebugMode"] = "true";
    settings["DebugModeDir"] = debugFolder.string();
    CConfiguration account = MakeAccount(settings);
    fs::path file = WriteMessage();
    Sender sender(false);
    ASSERT_TRUE(sender.SendMessage(account, kFrom, kRecipients, file)) << GetLastErrorMessage();

    std::string trace = testsupport::ReadFileBytes(debugFolder / "SmtpTrace.txt");
    EXPECT_NE(trace.find("MAIL FROM:<list@example.test>\r\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(kPassword), std::string::npos) << "the trace shows the password";
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(debugFolder / "Sent"))
        copies.push_back(entry.path());
    // A directory is listed in no fixed order. Sorting puts "name.eml" before "name.eml.clean", as
    // a string sorts before a longer one that begins with it.
    std::sort(copies.begin(), copies.end());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].extension(), ".eml");
    EXPECT_EQ(copies[1], fs::path(copies[0].string() + ".clean"));
    // The first copy is the queued file byte for byte, BCC included. The second is the text after
    // the fields were removed, equal to what the server received.
    EXPECT_EQ(testsupport::ReadFileBytes(copies[0]), testsupport::ReadFileBytes(file));
    EXPECT_EQ(testsupport::ReadFileBytes(copies[1]), server->Messages().at(0).content);
}

TEST_F(SmtpMessageSender2Integration, CancelledSenderStopsTheTransferAsUserCancel)
{
    auto server = StartServer();
    CConfiguration account = MakeAccount({{"HostName", "localhost"}, {"Port", std::to_string(server->Port())}});
    Sender sender(false);
    // Cancelled before the send begins, so SendMessage must respect an earlier request and not
    // clear it at the start. The error is exactly "User cancel", which sets a stop by the user
    // apart from a delivery failure.
    sender.Cancel();
    EXPECT_FALSE(sender.SendMessage(account, kFrom, "ann@example.test", WriteMessage()));
    EXPECT_EQ(GetLastErrorMessage(), "User cancel");
    EXPECT_TRUE(server->Messages().empty());
}
