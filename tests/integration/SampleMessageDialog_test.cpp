// The sample message download against Dovecot and against a server that stalls, with a plain
// list in place of the incoming mail report, and with the report itself.
#include "PopTestSupport.h"

#include "controls/DialogHelp.h"
#include "engine/RunFlags.h"
#include "gui/status/CIncomingMailReportCtrl.h"
#include "lists/DownloadSampleMessageDlg.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/DownloadStage.h"
#include "receivedaemon/IncomingMailManager.h"
#include "support/ScriptedServer.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <mutex>

namespace {

// The rows of the messages the manager reports received for the filtered account, by UID.
class PlainMessageList : public ISampleMessageList {
public:
    PlainMessageList(IncomingMailManager& manager, QWidget* parent)
        : widget_(new QListWidget(parent))
    {
        // The slot touches received_ and not the widget, so the signal may be raised on a thread
        // other than the GUI's. Rows appear when Populate copies them over.
        connection_ = manager.MessageReceiving.connect(
            [this](std::int64_t account, const std::string&, const std::string&,
                   const std::string&, const std::string& uid) {
                std::lock_guard lock(mutex_);
                // The filter is asked when a message arrives. With no filter set every account's
                // messages are recorded, and a filter set later does not remove UIDs already
                // recorded.
                if (!filter_ || filter_(account))
                    received_.push_back(uid);
            });
    }
    QWidget* Widget() override { return widget_; }
    void SetShowActions(bool) override {}
    void SetAccountFilter(std::function<bool(std::int64_t)> filter) override
    {
        std::lock_guard lock(mutex_);
        filter_ = std::move(filter);
    }
    void Populate() override
    {
        std::lock_guard lock(mutex_);
        // Starting at the number of rows already shown adds just the new UIDs: with one row and
        // three received, indexes 1 and 2 are appended. This relies on rows keeping the order of
        // received_ and on nothing removing from either.
        for (std::size_t row = widget_->count(); row < received_.size(); ++row)
            widget_->addItem(QString::fromStdString(received_[row]));
    }
    void SetEmptyText(const std::string& text) override { emptyText = text; }
    std::string GetSelectedMessageUid() const override
    {
        // A row's text is the UID itself, so no lookup is needed. Without a current row the result
        // is empty.
        return widget_->currentItem() ? widget_->currentItem()->text().toStdString() : "";
    }

    std::string emptyText;

private:
    // Owned by the parent given to the constructor, as Qt children are, so it is not deleted here.
    QListWidget* widget_;
    boost::signals2::scoped_connection connection_;
    std::mutex mutex_; // guards filter_ and received_
    std::function<bool(std::int64_t)> filter_;
    std::vector<std::string> received_;
};

// The factory the dialogs below are given; the report test passes
// CIncomingMailReportCtrl::MakeSampleMessageList in its place.
std::unique_ptr<ISampleMessageList> MakeList(IncomingMailManager& manager, QWidget* parent)
{
    return std::make_unique<PlainMessageList>(manager, parent);
}

std::int64_t IdOf(ReceiveDaemon::Account& account)
{
    // The cast to a reference throws std::bad_cast for an account that is not a PopAccountBase.
    return dynamic_cast<ReceiveDaemon::PopAccountBase&>(account).GetId();
}

// Keeps the Qt event loop turning on the test's thread while a download runs, so that queued
// events reach the dialog. It polls the condition between slices of at most 20 ms and gives up
// after 30 seconds.
void PumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // A fatal failure here returns from this helper alone; the calling test goes on with its next
    // line.
    ASSERT_TRUE(done());
}

TEST(SampleMessageTextTest, TheReducedHeaderKeepsItsFieldsInTheirOrder)
{
    const std::string raw = "X-Mailer: Forms 2\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
                            "Subject: Order 17\r\nTo: shop@example.test\r\nReceived: by mx\r\n"
                            "From: Ann <ann@example.test>\r\n\r\nName: Ann\r\nItem: 4\r\n";
    // The fields come in as X-Mailer, Date, Subject, To, Received, From and leave as From, To,
    // Subject, Date, X-Mailer. Received is dropped, CRLF becomes a plain line feed and the line
    // end after the last body line goes.
    EXPECT_EQ(SampleMessageText(raw, true),
              "From: Ann <ann@example.test>\nTo: shop@example.test\nSubject: Order 17\n"
              "Date: Mon, 14 Dec 2026 10:00:00 +0000\nX-Mailer: Forms 2\n\nName: Ann\nItem: 4");
}

class SampleMessageDialogTest : public poptest::DovecotTest {
protected:
    void SetUp() override
    {
        poptest::DovecotTest::SetUp();
        // The flag is shared by the whole process, so each test starts from a known value and can
        // tell that the dialog switched it.
        EnableCycles(true);
    }

    IncomingMailManager manager_{testsupport::MakeScratchFolder("incoming"),
                                 ReceiveDaemon::CreateAccountByTypeName};
};

TEST_F(SampleMessageDialogTest, AListWithoutAnAccountCannotOpenTheDialog)
{
    try {
        CDownloadSampleMessageDlg dialog(-1, manager_, MakeList);
        FAIL() << "opened";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), CDownloadSampleMessageDlg::noAccountText);
    }
    // No destructor runs for an object whose constructor throws, so a refused dialog must leave
    // the flag as it was.
    EXPECT_TRUE(AreCyclesEnabled());
}

TEST_F(SampleMessageDialogTest, TheDownloadedMessageBecomesTheSampleWithCyclesOffMeanwhile)
{
    const auto account = poptest::SaveAccount(manager_.GetAccountMapper(), "Forms", user_, 3);
    {
        // The inner block ends the dialog's life before the last check, because the flag comes
        // back with the dialog's destruction.
        CDownloadSampleMessageDlg dialog(IdOf(*account), manager_, MakeList);
        ShowActive(dialog);
        EXPECT_FALSE(AreCyclesEnabled());
        auto* list = Child<QListWidget>(dialog, "messages");
        Child<QPushButton>(dialog, "ok")->setFocus();
        // Nothing is selected yet, so OK has to keep the dialog open and show a tip instead of
        // accepting.
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_NE(dialog.MessageTip(), nullptr);
        EXPECT_EQ(dialog.MessageTip()->Message(), CDownloadSampleMessageDlg::selectMessageText);

        server_->Deliver(user_, "From: Ann <ann@example.test>\r\nCC: bob@example.test\r\n"
                                "Subject: Order\r\nTo: " + user_ + "@example.test\r\n\r\nItem: 4\r\n");
        Child<QPushButton>(dialog, "checkMail")->click();
        // Checked before any events are pumped, while the download started by the click is still
        // under way.
        EXPECT_FALSE(Child<QPushButton>(dialog, "cancel")->isEnabled());
        PumpUntil([&] { return !dialog.IsDownloading(); });
        EXPECT_TRUE(Child<QPushButton>(dialog, "cancel")->isEnabled());
        // Fatal on a mismatch, since the steps after it need row 0 to select and accept.
        ASSERT_EQ(list->count(), 1);
        list->setCurrentRow(0);
        Child<QPushButton>(dialog, "ok")->click();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // CC was sent second but follows Subject here: From, To and Subject lead, whatever their
        // order on the wire.
        EXPECT_EQ(dialog.GetSampleMessageText(true),
                  "From: Ann <ann@example.test>\nTo: " + user_ +
                      "@example.test\nSubject: Order\nCC: bob@example.test\n\nItem: 4");
        // Accepting the dialog does not switch cycles on again; they stay off until it is
        // destroyed.
        EXPECT_FALSE(AreCyclesEnabled());
    }
    EXPECT_TRUE(AreCyclesEnabled());
}

// Mail downloaded before the dialog opened stays out of the report; a download that finds
// nothing says so in the empty report.
TEST_F(SampleMessageDialogTest, TheIncomingReportListsOnlyWhatTheDialogsDownloadsBring)
{
    const auto account = poptest::SaveAccount(manager_.GetAccountMapper(), "Forms", user_, 3);
    server_->Deliver(user_, "From: old@example.test\r\nSubject: Earlier\r\nTo: " + user_ +
                                "@example.test\r\n\r\nOld\r\n");
    // Fetches the first message before the dialog exists, so the dialog's first check finds
    // nothing new on the server.
    DownloadAccountMail(manager_, IdOf(*account));
    std::vector<int> askedHelp;
    SetHelpOpener([&](int context) { askedHelp.push_back(context); });
    CDownloadSampleMessageDlg dialog(IdOf(*account), manager_,
                                     CIncomingMailReportCtrl::MakeSampleMessageList);
    ShowActive(dialog);
    Child<QPushButton>(dialog, "help")->click();
    // The opener refers to the local askedHelp, so it is taken out as soon as the click has been
    // recorded.
    SetHelpOpener({});
    // Gives null if the factory's widget is anything but the report, which the next check catches
    // before it is used.
    auto* report = dynamic_cast<CIncomingMailReportCtrl*>(Child<QWidget>(dialog, "messages"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(askedHelp, std::vector<int>{0x20000 + 417});

    Child<QPushButton>(dialog, "checkMail")->click();
    PumpUntil([&] { return !dialog.IsDownloading(); });
    EXPECT_EQ(report->model()->rowCount(), 0);
    EXPECT_EQ(report->EmptyText(), CDownloadSampleMessageDlg::nothingNewText);

    server_->Deliver(user_, "From: Ann <ann@example.test>\r\nSubject: Order\r\nTo: " + user_ +
                                "@example.test\r\n\r\nItem: 4\r\n");
    Child<QPushButton>(dialog, "checkMail")->click();
    // Waits for the row and not for the end of the download, because the selection below needs the
    // row. The end is awaited separately before OK is clicked.
    PumpUntil([&] { return report->model()->rowCount() == 1; });
    const QModelIndex from = report->model()->index(0, IncomingMailModel::From);
    EXPECT_EQ(from.data().toString(), "Ann <ann@example.test>");
    // The index names one cell; the Rows flag widens the selection to its whole row.
    report->selectionModel()->select(from, QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
    PumpUntil([&] { return !dialog.IsDownloading(); });
    Child<QPushButton>(dialog, "ok")->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetSampleMessageText(true), "From: Ann <ann@example.test>\nTo: " + user_ +
                                                     "@example.test\nSubject: Order\n\nItem: 4");
}

TEST_F(SampleMessageDialogTest, ClosingDuringAStalledDownloadWaitsAndSwitchesCyclesOnAgain)
{
    // Atomic because the server's script sets it while the test's thread polls it.
    std::atomic<bool> stalled{false};
    testsupport::ScriptedServer stalling([&](testsupport::ScriptedServer::Peer& peer) {
        peer.Write("+OK ready\r\n");
        peer.ReadLine();
        stalled = true; // the client waits for the answer to its login from here on
        // Reads on without answering until ReadLine returns an empty string, so the login gets no
        // reply however long the client waits.
        while (!peer.ReadLine().empty()) {
        }
    });
    auto account = poptest::SaveAccount(manager_.GetAccountMapper(), "Stalled", user_, 3);
    auto& pop = dynamic_cast<ReceiveDaemon::PopAccountBase&>(*account);
    pop.SetPort(stalling.Port());
    // Closing the dialog waits for the download, so this timeout bounds how long the stalled login
    // can hold the test up.
    pop.SetTimeout(2);
    // The dialog is given just the account's id, so the port and timeout have to be saved before
    // it can use them.
    pop.Save();
    {
        CDownloadSampleMessageDlg dialog(pop.GetId(), manager_, MakeList);
        dialog.show();
        Child<QPushButton>(dialog, "checkMail")->click();
        // Closing earlier could hit the download before it had reached the server; from here on it
        // is known to be waiting for an answer.
        PumpUntil([&] { return stalled.load(); });
        ASSERT_TRUE(dialog.IsDownloading());
        dialog.close();
        // No events are pumped after close(), so the download must have ended before close()
        // returned.
        EXPECT_FALSE(dialog.IsDownloading());
        EXPECT_FALSE(dialog.isVisible());
        // Closing only hides the dialog. As after accepting, cycles come back when the block
        // destroys it.
        EXPECT_FALSE(AreCyclesEnabled());
    }
    EXPECT_TRUE(AreCyclesEnabled());
}

} // namespace
