/*
 * Drives the editor of one outgoing account against a send daemon whose outbox is a scratch
 * folder. The editor pushes values into an attached view as they change, and the recording view
 * lets the tests see which ones arrived. Which setters are allowed depends on the account type,
 * and changing the type discards what was entered for the old one. Save writes to the daemon,
 * Validate asks it about clashing names, and Test tries a delivery without leaving traces in it.
 */
#include "editors/EditorException.h"
#include "editors/OutgoingAccountPresets.h"
#include "editors/OutgoingAccountSettings.h"
#include "utility/files/TempFolder.h"
#include "utility/settings/Settings.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Editor = SendDaemonAccountEditor;

namespace {

struct ShownView : Editor::View {
    std::string type, host, accountLogin;
    // No limit is ever -1, so this value shows that the editor has pushed nothing yet.
    int maxConnections = -1, timeout = -1, messagesPerConnection = -1;
    bool testEnabled = false;
    int notUnique = 0;
    void SetAccountType(const std::string& value) override { type = value; }
    void SetHostName(const std::string& value) override { host = value; }
    void SetAccountLogin(const std::string& value) override { accountLogin = value; }
    void SetMaxConnections(int value) override { maxConnections = value; }
    void SetTimeout(int value) override { timeout = value; }
    void SetMaxMessagesPerConnection(int value) override { messagesPerConnection = value; }
    void EnableTest(bool value) override { testEnabled = value; }
    // Returning false declines to go on with the clashing name, which makes Validate fail.
    bool DisplayNameNotUnique() override
    {
        ++notUnique;
        return false;
    }
};

class SendDaemonAccountEditorTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(daemon.Initialize(testsupport::MakeScratchFolder("outbox"))); }

    std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        EXPECT_TRUE(daemon.GetAccountIds(ids));
        return ids;
    }

    SendDaemon::CSendDaemon daemon;
};

TEST_F(SendDaemonAccountEditorTest, KindSwitchDropsValuesAndLimits)
{
    Editor editor("", daemon);
    ShownView view;
    editor.AttachView(view);
    editor.SetHostName("mail.example.com");
    EXPECT_TRUE(view.testEnabled);
    editor.SetLogin("ann");
    editor.SetMaxConnections(3);
    editor.SetTimeout(5);
    // A new editor starts as a plain server account, which has a host name and a login but no
    // account login. For "Gmail" it is the other way round, as the refused SetHostName below
    // shows.
    EXPECT_THROW(editor.SetAccountLogin("bob"), EditorException);

    // The timeout of 5 set above gives way to the 180 of the new type, and testing is disabled
    // again until an account login is given.
    editor.SetAccountType("Gmail");
    EXPECT_EQ(view.type, "Gmail");
    EXPECT_EQ(view.accountLogin, "");
    EXPECT_EQ(view.timeout, 180);
    EXPECT_FALSE(view.testEnabled);
    EXPECT_THROW(editor.SetHostName("x"), EditorException);
    editor.SetAccountLogin("ann");
    EXPECT_TRUE(view.testEnabled);

    // Going back does not bring back the old entries: the host is empty, and 3 connections and 5
    // for the timeout have become 10 and 60.
    editor.SetAccountType("SMTP Server");
    EXPECT_EQ(view.host, "");
    EXPECT_EQ(view.maxConnections, 10);
    EXPECT_EQ(view.timeout, 60);
    EXPECT_EQ(view.messagesPerConnection, 999);
    EXPECT_THROW(editor.SetAccountType("Carrier pigeon"), EditorException);
    EXPECT_EQ(view.type, "SMTP Server");
}

TEST_F(SendDaemonAccountEditorTest, DisplayNamesAreUniqueIgnoringCaseAndSavedOnce)
{
    Editor first("", daemon);
    first.SetDisplayName("Éclair Mail");
    first.SetHostName("mail.example.com");
    first.Save();
    // The second Save must update the account stored by the first and not add another under a new
    // ID.
    first.Save();
    EXPECT_EQ(Ids(), std::vector<std::string>{first.GetAccountId()});

    Editor reopened(first.GetAccountId(), daemon);
    ShownView view;
    EXPECT_TRUE(reopened.Validate(view)) << "its own name is no clash";
    EXPECT_EQ(view.notUnique, 0);

    Editor second("", daemon);
    // Differs from the first name in case alone, including the accented letter, so a comparison
    // that folds just ASCII letters would miss the clash.
    second.SetDisplayName("éCLAIR mail");
    second.SetHostName("other.example.com");
    EXPECT_FALSE(second.Validate(view));
    EXPECT_EQ(view.notUnique, 1);
    second.SetDisplayName("Other");
    EXPECT_TRUE(second.Validate(view));
}

} // namespace

namespace {

TEST_F(SendDaemonAccountEditorTest, FailedTestReportsTheErrorAndLeavesNothingBehind)
{
    Editor editor("", daemon);
    editor.SetAccountType("Gmail");
    editor.SetAccountLogin("ann");
    editor.SetAccountPassword("secret-pw");
    editor.SetTimeout(5);
    // Points the preset at the local machine, so the test fails to connect there and sends nothing
    // to the real server.
    SetSettingString("127.0.0.1", OutgoingAccountSettings::GmailSmtpHost);
    try {
        editor.Test("ann@example.com", "bob@example.com");
        FAIL() << "nothing listens on 587 of loopback";
    } catch (const EditorException& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("blocking port 587."), std::string::npos) << text;
        EXPECT_EQ(text.find("secret-pw"), std::string::npos);
    }
    EXPECT_TRUE(Ids().empty()) << "the engine's outbox is untouched";
    EXPECT_TRUE(std::filesystem::is_empty(GetTempFolder())) << "no test folder remains";
}

} // namespace
