// The account editor's test send against a real SMTP server (aiosmtpd) on loopback: AUTH over
// STARTTLS with the server's CA trusted, a wrong password, and what a test leaves behind.
#include "editors/EditorException.h"
#include "editors/OutgoingAccountPresets.h"
#include "senddaemon/SendDaemon.h"
#include "utility/files/TempFolder.h"
#include "utility/runtime/LastError.h"

#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::SmtpTestServer;

namespace {

// Runs the account editor's test send against a loopback SMTP server that wants a login, once with
// the right password and once with a wrong one. The fixture first saves one account in the
// daemon's outbox, and the editors under test are never saved. After both sends the test compares
// the data folder, the account ids and the temporary folder with what was there before, so a trace
// of either send shows up.
constexpr const char* kLogin = "ann@example.test";
constexpr const char* kPassword = "Pw-4-test-only";

// Every file below the folder, with its bytes.
std::map<fs::path, std::string> FilesOf(const fs::path& folder)
{
    // Folders are left out, so an empty folder that comes or goes makes no difference to a
    // comparison.
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path()] = testsupport::ReadFileBytes(entry.path());
    return files;
}

class OutgoingAccountTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        testsupport::SmtpServerOptions options;
        options.login = kLogin;
        options.password = kPassword;
        // Login is tied to TLS here, so the send has to switch to TLS before it gives the
        // password.
        options.requireTlsForAuth = true;
        server = SmtpTestServer::StartTrusted(std::move(options));
        ASSERT_TRUE(daemon.Initialize(testsupport::DataFolder() / "Mail" / "Outbox"))
            << GetLastErrorMessage();
        // This account stands for what the user already has: its id must be the only one listed
        // after the test sends.
        SendDaemonAccountEditor stored("", daemon);
        stored.SetHostName("smtp.example.test");
        stored.Save();
        storedId = stored.GetAccountId();
    }

    // A new "SMTP Server - SSL" account of the server, not saved.
    std::unique_ptr<SendDaemonAccountEditor> EditorForServer(const std::string& password)
    {
        auto editor = std::make_unique<SendDaemonAccountEditor>("", daemon);
        editor->SetAccountType("SMTP Server - SSL");
        // The quotes inside the name show that the subject line takes them over unescaped, within
        // its own pair.
        editor->SetDisplayName("Loopback \"relay\"");
        editor->SetHostName("localhost");
        editor->SetPort(server->Port());
        editor->SetAuthorization(true);
        editor->SetLogin(kLogin);
        editor->SetPassword(password);
        editor->SetTimeout(20);
        return editor;
    }

    std::unique_ptr<SmtpTestServer> server;
    SendDaemon::CSendDaemon daemon;
    std::string storedId;
};

TEST_F(OutgoingAccountTest, SendsThroughAuthOverTlsOrReportsTheSendersErrorAndLeavesNothing)
{
    // Taken after the fixture saved its account, so that account's files are among those that must
    // not change.
    const auto before = FilesOf(testsupport::DataFolder());
    EditorForServer(kPassword)->Test("ann@example.test", "bob@example.test");

    const auto messages = server->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].tls);
    EXPECT_EQ(messages[0].login, kLogin);
    EXPECT_EQ(messages[0].from, "ann@example.test");
    EXPECT_EQ(messages[0].recipients, std::vector<std::string>{"bob@example.test"});
    // One search covers the three headers with their line ends, so they must follow each other
    // directly and in this order.
    EXPECT_NE(messages[0].content.find("From: ann@example.test\r\nTo: bob@example.test\r\n"
                                       "Subject: [Pursuivo] Test Message. Sent via "
                                       "\"Loopback \"relay\"\".\r\n"),
              std::string::npos)
        << messages[0].content;

    try {
        EditorForServer("wrong")->Test("ann@example.test", "bob@example.test");
        // Reached only if the send returns without an exception, which would otherwise let the
        // test pass with the wrong password.
        FAIL() << "the server refused the password";
    } catch (const EditorException& error) {
        EXPECT_STREQ(error.what(), "Couldn't connect to the SMTP server \"localhost\": Invalid "
                                   "user name or password.");
    }
    // Still the one message of the first send: the refused login delivered nothing.
    EXPECT_EQ(server->Messages().size(), 1u);

    std::vector<std::string> ids;
    ASSERT_TRUE(daemon.GetAccountIds(ids));
    EXPECT_EQ(ids, std::vector<std::string>{storedId}) << "the engine's outbox is unchanged";
    EXPECT_TRUE(fs::is_empty(GetTempFolder())) << "no temporary folder remains";
    const auto after = FilesOf(testsupport::DataFolder());
    // Walks the later state, so files that the sends created are searched for the password too.
    // Those that existed before must also have the same bytes.
    for (const auto& [path, bytes] : after) {
        EXPECT_EQ(bytes.find(kPassword), std::string::npos) << path << " holds the password";
        if (before.count(path)) {
            EXPECT_EQ(bytes, before.at(path)) << path << " changed";
        }
    }
}

} // namespace
