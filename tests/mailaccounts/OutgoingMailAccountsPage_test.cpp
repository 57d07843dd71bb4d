/*
 * Follows the deletion of a server on the outgoing accounts page through to the jobs and mailing
 * lists that use it. Deleting asks for confirmation, explains the need for a replacement unless
 * that is switched off, and then opens a dialog to choose one. The recorder answers the message
 * boxes from a script, while WhenAskedChoose handles the real dialog from a timer. Both must be
 * set up before Delete, which returns only when the whole exchange is over.
 */
#include "controls/ReportCtrl.h"
#include "datalayer/CMailingList.h"
#include "editors/OutgoingAccountSettings.h"
#include "editors/SendDaemonEditor.h"
#include "mailaccounts/OutgoingMailAccountsPage.h"
#include "senddaemon/SendDaemon.h"
#include "support/SqliteScript.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"
#include "../jobdaemon/SchedulerFixture.h"
#include "MessageBoxRecorder.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

using Answer = MessageBoxRecorder::Answer;

class OutgoingMailAccountsPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(daemon.Initialize(store.folder / "Mail" / "Outbox"));
        // One test switches this setting off, so it is turned on again before each.
        SetSettingInt(1, OutgoingAccountSettings::AskForReplacement);
    }

    std::string AddServer(const std::string& host)
    {
        auto account = settings.CreateAccountEditor();
        account->SetHostName(host);
        account->Save();
        return account->GetAccountId();
    }

    // The page with the servers a, b and r, a list on "a,b" and one on "a r", a job through a.
    void MakeServersListsAndJob()
    {
        a = AddServer("a.example.test");
        b = AddServer("b.example.test");
        r = AddServer("r.example.test");
        // The two lists separate their ids differently, one with a comma and one with a space, so
        // both forms get parsed. The second already contains r, which later serves as the
        // replacement.
        for (const std::string& ids : {a + "," + b, a + " " + r}) {
            auto list = lists.GetAt(lists.Append(true));
            list.SetOutgoingAccountIds(ids);
        }
        job = store.MakeJob(a, 1)->GetId();
    }

    void ShowPage()
    {
        page = std::make_unique<COutgoingMailAccountsPage>(settings, store.Manager(), lists);
        page->EnsureBuilt();
        page->show();
    }

    // Selects the server shown with that name and presses Delete.
    void Delete(const QString& name)
    {
        auto* servers = Child<QListWidget>(*page, "servers");
        const auto found = servers->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        servers->setCurrentItem(found[0]);
        Child<QPushButton>(*page, "delete")->click();
    }

    // Picks the replacement by name in the list dialog once it shows; "" cancels it.
    void WhenAskedChoose(const QString& name)
    {
        // The timer fires inside the modal dialog's event loop, when this function has long
        // returned, so the name is captured by value.
        QTimer::singleShot(0, [name] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            auto* list = Child<CListCtrlEx>(*modal, "list");
            for (int row = 0; row < list->model()->rowCount(); ++row)
                if (list->model()->index(row, 0).data().toString() == name)
                    list->SelectRow(row);
            Child<QPushButton>(*modal, name.isEmpty() ? "cancel" : "ok")->click();
        });
    }

    std::vector<std::string> ListIds()
    {
        std::vector<std::string> ids;
        for (int index = 0; index < lists.GetCount(); ++index)
            ids.push_back(lists.GetAt(index).GetOutgoingAccountIds());
        return ids;
    }
    // Looks the job up afresh by id, so it sees what the manager holds now. The job must exist,
    // since the result is used without a check.
    std::vector<std::string> JobIds() { return store.Manager().FindJob(job)->GetOutAccountIds().Items(); }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        auto* servers = Child<QListWidget>(*page, "servers");
        for (int row = 0; row < servers->count(); ++row)
            names.push_back(servers->item(row)->text().toStdString());
        return names;
    }

    // The store comes first because the members below use its folder and manager. The page comes
    // after the settings and lists it refers to, so it is destroyed before them.
    testsupport::SchedulerStore store;
    DataLayer::CMailingLists lists{store.folder / "LISTS.CST", false, nullptr, nullptr};
    SendDaemon::CSendDaemon daemon;
    OutgoingMailSettingsEditor settings{daemon, store.Manager().GetDeliveryThrottle()};
    std::unique_ptr<COutgoingMailAccountsPage> page;
    std::string a, b, r;
    std::int64_t job = 0;
};

TEST_F(OutgoingMailAccountsPageTest, TheLastServerCannotBeDeleted)
{
    AddServer("only.example.test");
    ShowPage();
    // The question is given an answer although it shouldn't come up: if the page did ask, it would
    // show in the recorded instructions instead of passing unseen.
    MessageBoxRecorder::Install({{"Delete this server?", {IDYES}}});
    Delete("only.example.test");
    EXPECT_EQ(MessageBoxRecorder::Instructions(), std::vector<std::string>{"Cannot delete."});
    EXPECT_EQ(Shown(), std::vector<std::string>{"only.example.test"});
}

TEST_F(OutgoingMailAccountsPageTest, DeletingRewritesJobsAndListsToTheChosenReplacement)
{
    MakeServersListsAndJob();
    ShowPage();
    MessageBoxRecorder::Install({{"Delete this server?", {IDYES}}, {"Delete Server.", {IDOK}}});
    WhenAskedChoose("r.example.test");
    Delete("a.example.test");

    EXPECT_EQ(MessageBoxRecorder::Instructions(),
              (std::vector<std::string>{"Delete this server?", "Delete Server."}));
    // Each a becomes r in its place, and the ids are joined again with a space: "a,b" turns into
    // "r b" and "a r" into "r r". A replacement that is already in the list isn't merged with it.
    EXPECT_EQ(ListIds(), (std::vector<std::string>{r + " " + b, r + " " + r}));
    EXPECT_EQ(JobIds(), std::vector<std::string>{r});
    EXPECT_FALSE(settings.HasAccount(a));
    auto shown = Shown();
    // Sorted first, so the test doesn't depend on the order in which the page lists its servers.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"b.example.test", "r.example.test"}));
    // The explanation was answered without its check box ticked, so it stays switched on.
    EXPECT_EQ(GetSettingInt(OutgoingAccountSettings::AskForReplacement), 1);
}

TEST_F(OutgoingMailAccountsPageTest, ACancelledChoiceChangesNothingButTheDontShowAgainBox)
{
    MakeServersListsAndJob();
    ShowPage();
    MessageBoxRecorder::Install(
        {{"Delete this server?", {IDYES}}, {"Delete Server.", {IDOK, true}}});
    WhenAskedChoose("");
    Delete("a.example.test");

    // The tick takes effect although the choice that followed was cancelled.
    EXPECT_EQ(GetSettingInt(OutgoingAccountSettings::AskForReplacement), 0);
    EXPECT_TRUE(settings.HasAccount(a));
    // The strings are the same down to the comma. A rewrite would have joined the ids with a
    // space.
    EXPECT_EQ(ListIds(), (std::vector<std::string>{a + "," + b, a + " " + r}));
    EXPECT_EQ(JobIds(), std::vector<std::string>{a});
    EXPECT_EQ(Shown().size(), 3u);

    // Switched off, the explanation is skipped and the choice comes at once.
    MessageBoxRecorder::Install({{"Delete this server?", {IDYES}}});
    WhenAskedChoose("");
    Delete("a.example.test");
    EXPECT_EQ(MessageBoxRecorder::Instructions(), std::vector<std::string>{"Delete this server?"});
}

TEST_F(OutgoingMailAccountsPageTest, AFailedJobRewriteKeepsTheAccountJobsAndLists)
{
    MakeServersListsAndJob();
    ShowPage();
    // The trigger aborts updates of the jobs table, so the deletion fails after a replacement has
    // been chosen.
    testsupport::CreateDatabaseFromScript(
        "CREATE TRIGGER refuse BEFORE UPDATE ON jobs BEGIN SELECT RAISE(ABORT, 'injected'); END;",
        store.folder / "jobs.db3");
    MessageBoxRecorder::Install({{"Delete this server?", {IDYES}}, {"Delete Server.", {IDOK}}});
    WhenAskedChoose("r.example.test");
    Delete("a.example.test");

    // The third box is the error report. It has no scripted answer, so the recorder replies IDOK.
    // The count is asserted because the next line reads the third entry.
    ASSERT_EQ(MessageBoxRecorder::shown.size(), 3u);
    EXPECT_NE(MessageBoxRecorder::shown[2].mainInstruction.find("injected"), std::string::npos);
    EXPECT_TRUE(settings.HasAccount(a));
    EXPECT_EQ(JobIds(), std::vector<std::string>{a});
    // A failure with the jobs must leave the lists alone too, or they would name r while the job
    // still sends through a.
    EXPECT_EQ(ListIds(), (std::vector<std::string>{a + "," + b, a + " " + r}));
    EXPECT_EQ(Shown().size(), 3u);
}

} // namespace
