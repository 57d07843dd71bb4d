/*
 * Drives the mail page of a mailing list's properties and checks which accounts it shows, when it
 * refuses them and what it writes back. The fixture keeps the lists, the incoming accounts, the
 * outbox and the throttle database in one scratch folder. A test prepares the list, builds the
 * page with MakePage and works its child widgets, found by object name. Tests that look for a
 * change in the list call Commit before they read it.
 */
#include "datalayer/CMailingList.h"
#include "jobdaemon/DeliveryThrottle.h"
#include "jobdaemon/SqliteDeliveryThrottleMapper.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"
#include "controls/UrlLink.h"
#include "mailaccounts/ListMailPage.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/PopAccount.h"
#include "senddaemon/SendDaemon.h"
#include "support/TestSupport.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace {

class ListMailPageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(daemon.Initialize(folder / "Outbox")); }

    // Saves a POP account and takes its id from the end of the mapper's id list, so it relies on
    // the newest account being listed last.
    std::int64_t AddIncoming(const std::string& name)
    {
        auto account = mapper.CreatePopAccount();
        // The address and the host name are reached through separate interfaces. Casting to a
        // reference throws std::bad_cast if the account lacks one, so no half-configured account
        // gets saved.
        dynamic_cast<ReceiveDaemon::EmailAddressConfigurator&>(*account).SetEmailAddress(
            "list@example.test");
        dynamic_cast<ReceiveDaemon::HostConfigurator&>(*account).SetHostName("pop.example.test");
        account->SetLogin("list");
        account->SetDisplayName(name);
        account->Save();
        return mapper.GetAccountIds().back();
    }

    // The caller passes the editor in, so a server can be added through a test's own editor or
    // through the one the page hands to its opener.
    std::string AddOutgoing(OutgoingMailSettingsEditor& servers, const std::string& host)
    {
        auto account = servers.CreateAccountEditor();
        account->SetHostName(host);
        account->Save();
        return account->GetAccountId();
    }

    std::unique_ptr<CListMailProp> MakePage(CListMailProp::MailSettingsOpener opener = {})
    {
        auto page = std::make_unique<CListMailProp>(
            list, false, CListMailProp::Stores{folder, daemon, throttle}, std::move(opener));
        page->EnsureBuilt();
        return page;
    }

    // Members are built from top to bottom: the folder comes first because the stores below open
    // files in it, and the throttle follows the mapper it works on.
    std::filesystem::path folder = testsupport::MakeScratchFolder("data");
    DataLayer::CMailingLists lists{folder / "LISTS.CST", false, nullptr, nullptr};
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    ReceiveDaemon::Implementation::AccountMapper mapper{folder};
    SendDaemon::CSendDaemon daemon;
    JobDaemon::SqliteDeliveryThrottleMapper throttleMapper{folder / "jobs.db3"};
    JobDaemon::DeliveryThrottle throttle{throttleMapper};
};

// The list still holds the id of an account that is gone, so the box falls back to "(none)"
// instead of failing. With bounce handling on, that is a refusal.
TEST_F(ListMailPageTest, ADeletedAccountShowsNoneAndWithBouncesOnThePageRefuses)
{
    const std::int64_t gone = AddIncoming("Old inbox");
    list.SetIncomingAccountId(gone);
    list.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    mapper.DeleteAccount(gone);
    OutgoingMailSettingsEditor servers(daemon, throttle);
    list.SetOutgoingAccountIds(AddOutgoing(servers, "smtp.example.test"));

    auto page = MakePage();
    EXPECT_EQ(Child<QComboBox>(*page, "incomingAccount")->currentText(), "(none)");
    EXPECT_EQ(Child<QComboBox>(*page, "primaryServer")->currentText(), "smtp.example.test");
    EXPECT_EQ(Child<QComboBox>(*page, "secondaryServer")->currentText(), "(none)");
    EXPECT_FALSE(page->IsValid());
    int id = -1;
    std::string message;
    page->Validate(id, message);
    EXPECT_EQ(id, CListMailProp::kIncomingAccountId);
    EXPECT_EQ(message, "Select the account the program will use to download new mail from.");

    Child<QCheckBox>(*page, "handleBounces")->click();
    EXPECT_TRUE(page->IsValid()) << "no account needed without bounce handling";
    EXPECT_TRUE(page->IsModified());
}

TEST_F(ListMailPageTest, TheBounceDialogChangesTheClassesOnOkOnly)
{
    list.SetIntField(DataLayer::ListColumn::bounceClasses, 1);
    auto page = MakePage();
    // Cancel goes first on the same page. The "ok" round then finds "undeliverable" ticked again,
    // which shows that the cancelled changes were dropped. Swapping the two ticks turns the stored
    // 1 into 4.
    for (const char* button : {"cancel", "ok"}) {
        // Activate returns only after the modal dialog has closed, so the clicks are queued
        // beforehand and run in the dialog's own event loop.
        QTimer::singleShot(0, [button] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(Child<QCheckBox>(*dialog, "undeliverable")->isChecked());
            Child<QCheckBox>(*dialog, "undeliverable")->setChecked(false);
            Child<QCheckBox>(*dialog, "temporary")->setChecked(true);
            Child<QPushButton>(*dialog, button)->click();
        });
        page->findChild<CURLLink*>("bounceHandling")->Activate();
        if (std::string(button) == "cancel") {
            EXPECT_EQ(page->Incoming().bounceClasses, 1);
            EXPECT_FALSE(page->IsModified());
        }
    }
    EXPECT_EQ(page->Incoming().bounceClasses, 4);
    EXPECT_TRUE(page->IsModified());
}

TEST_F(ListMailPageTest, AccountsAddedInTheMailSettingsSheetAreChosenForAListWithoutThem)
{
    list.SetIntField(DataLayer::ListColumn::bounceHandling, 1);
    std::int64_t added = -1;
    std::string server;
    // This opener takes the place of the mail settings sheet. It runs during the click below and
    // fills added and server by reference, adding one account of each sort before it returns true.
    auto page = MakePage([&](QWidget*, int, ReceiveDaemonEditor&,
                             OutgoingMailSettingsEditor& outgoing) {
        added = AddIncoming("New inbox");
        server = AddOutgoing(outgoing, "smtp.example.test");
        return true;
    });
    EXPECT_FALSE(page->IsValid());
    Child<QPushButton>(*page, "incomingAccounts")->click();
    EXPECT_EQ(Child<QComboBox>(*page, "incomingAccount")->currentText(), "New inbox");
    EXPECT_EQ(Child<QComboBox>(*page, "primaryServer")->currentText(), "smtp.example.test");
    EXPECT_TRUE(page->IsValid());
    page->Commit();
    EXPECT_EQ(list.GetIncomingAccountId(), added);
    EXPECT_EQ(list.GetOutgoingAccountIds(), server);
}

// The primary server stays at "(none)" and only the secondary is picked. Commit must then store
// the id of b alone, with no empty entry ahead of it.
TEST_F(ListMailPageTest, ASecondaryServerUnderNoneBecomesTheOnlyOne)
{
    OutgoingMailSettingsEditor servers(daemon, throttle);
    AddOutgoing(servers, "a.example.test");
    const std::string b = AddOutgoing(servers, "b.example.test");
    auto page = MakePage();
    auto* secondary = Child<QComboBox>(*page, "secondaryServer");
    secondary->setCurrentText("b.example.test");
    // Setting the text in code doesn't emit activated, which QComboBox keeps for the user's
    // choice, so the signal is sent by hand.
    secondary->activated(secondary->currentIndex());
    page->Commit();
    EXPECT_EQ(list.GetOutgoingAccountIds(), b);
}

} // namespace
