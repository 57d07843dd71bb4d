/*
 * Covers the list of outgoing accounts and the per-account editors it hands out. Creating an
 * editor stores nothing; the account and, with OutgoingMailSettingsEditor, its throttle rules are
 * written when that editor is saved. Attached views receive the current account IDs on Refresh.
 * The daemon and the throttle store both live in scratch folders, and the tests read them back
 * directly to see what was stored.
 */
#include "editors/EditorException.h"
#include "editors/OutgoingMailAccountEditor.h"
#include "editors/SendDaemonEditor.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct IdsView : SendDaemonEditor::View {
    // Keeps each push as an entry of its own, so that tests can count refreshes as well as look at
    // the latest list.
    std::vector<std::vector<std::string>> shown;
    void SetAccounts(const std::vector<std::string>& ids) override { shown.push_back(ids); }
};

class SendDaemonEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.Initialize(testsupport::MakeScratchFolder("outbox")));
    }

    std::string AddAccount(SendDaemonEditor& editor, const std::string& host)
    {
        auto account = editor.CreateAccountEditor();
        account->SetHostName(host);
        account->Save();
        return account->GetAccountId();
    }

    SendDaemon::CSendDaemon daemon;
    // Has to stay ahead of the throttle, which is built from it; members are initialised in the
    // order they are declared.
    JobDaemon::SqliteDeliveryThrottleMapper mapper{testsupport::MakeScratchFolder("jobs") /
                                                   "jobs.db3"};
    JobDaemon::DeliveryThrottle throttle{mapper};
};

TEST_F(SendDaemonEditorTest, ViewsFollowAddingAndDeletingAccounts)
{
    OutgoingMailSettingsEditor editor(daemon, throttle);
    IdsView once, twice, never;
    editor.AttachView(once);
    editor.AttachView(twice);
    // Attaching a view twice gives it two entries and therefore two pushes per Refresh, while
    // detaching one that was never attached does nothing.
    editor.AttachView(twice);
    editor.DetachView(never);
    editor.Refresh();
    EXPECT_EQ(once.shown, (std::vector<std::vector<std::string>>{{}}));
    EXPECT_EQ(twice.shown.size(), 2u);

    editor.CreateAccountEditor()->SetHostName("discarded.example.test");
    EXPECT_TRUE(editor.GetAccountIds().empty()) << "an editor discarded unsaved stores nothing";

    const std::string first = AddAccount(editor, "first.example.test");
    const std::string second = AddAccount(editor, "second.example.test");
    EXPECT_EQ(editor.GetAccountDisplayName(second), "second.example.test");
    editor.DeleteAccount(first);
    EXPECT_FALSE(editor.HasAccount(first));
    EXPECT_TRUE(editor.HasAccount(second));
    editor.DetachView(twice);
    editor.Refresh();
    EXPECT_EQ(once.shown.back(), std::vector<std::string>{second});
    // Two pushes from the first Refresh and one from the last make 3. Saving and deleting accounts
    // in between pushed nothing, so a caller has to call Refresh afterwards.
    EXPECT_EQ(twice.shown.size(), 3u) << "one of its two entries is gone";
}

TEST_F(SendDaemonEditorTest, SettingsEditorsCarryTheLimitsAndStoreThemUnderTheNewIdOnSave)
{
    SendDaemonEditor plain(daemon);
    EXPECT_EQ(dynamic_cast<OutgoingMailAccountEditor*>(plain.CreateAccountEditor().get()), nullptr);

    OutgoingMailSettingsEditor editor(daemon, throttle);
    {
        auto cancelled = editor.CreateAccountEditor();
        auto& limits = dynamic_cast<OutgoingMailAccountEditor&>(*cancelled);
        limits.SetRule(limits.NewRuleId(), JobDaemon::ThrottleRule(10, 60));
    }
    EXPECT_TRUE(editor.GetAccountIds().empty());

    auto created = editor.CreateAccountEditor();
    auto& account = dynamic_cast<OutgoingMailAccountEditor&>(*created);
    account.SetHostName("mail.example.test");
    // Rule 5 is set before rule 2 on purpose: the stored order follows the IDs, so the limit of
    // 1000 comes first.
    account.SetRule(5, JobDaemon::ThrottleRule(100, 60));
    account.SetRule(2, JobDaemon::ThrottleRule(1000, 1440));
    account.Save();
    ASSERT_EQ(editor.GetAccountIds(), std::vector<std::string>{account.GetAccountId()});
    const auto rules = throttle.GetRules(account.GetAccountId());
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].GetMaxDeliveryCount(), 1000) << "in ascending rule id";
    EXPECT_EQ(rules[1].GetMaxDeliveryCount(), 100);
    // The account had no ID while its rules were being entered. They must not have been stored
    // under the empty one.
    EXPECT_TRUE(throttle.GetRules("").empty());

    auto reopened = editor.EditAccount(account.GetAccountId());
    EXPECT_EQ(dynamic_cast<OutgoingMailAccountEditor&>(*reopened).GetRules().size(), 2u);
}

} // namespace
