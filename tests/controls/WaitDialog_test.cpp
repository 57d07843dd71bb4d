/*
 * Runs CWaitProgress steps against a WaitDialogView and checks what its dialog shows. The steps
 * find the view through SetWaitProgressView, so it is registered before the first step begins and
 * taken out again afterwards. Steps begun on the GUI thread show at once, while those of a worker
 * thread wait until events are processed. The last test covers a quit request that arrives while
 * messages are pumped.
 */
#include "controls/MacProgressCtrl.h"
#include "controls/WaitDialog.h"
#include "controls/WaitDialogView.h"

#include "QtTestApplication.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <thread>

namespace {

class WaitDialogTest : public testing::Test {
protected:
    void SetUp() override { SetWaitProgressView(view); }
    void TearDown() override { SetWaitProgressView(nullptr); }

    CWaitDlg* Dialog() { return view->Dialog(); }
    // Gives one string for each row, with the indent of nested steps kept and "(done)" added where
    // the item's user data is 2, so a single comparison covers order, nesting and completion.
    QStringList Lines()
    {
        QStringList lines;
        for (int row = 0; row < Dialog()->Steps()->count(); ++row) {
            QListWidgetItem* line = Dialog()->Steps()->item(row);
            lines << line->text() + (line->data(Qt::UserRole).toInt() == 2 ? " (done)" : "");
        }
        return lines;
    }
    void ClickDetails() { Dialog()->findChild<QPushButton*>("details")->click(); }

    // Declared before the view because members are initialised in this order, and the application
    // must exist before any widget is made.
    QApplication& application = TestApplication();
    std::shared_ptr<WaitDialogView> view = std::make_shared<WaitDialogView>(nullptr);
};

TEST_F(WaitDialogTest, TheOwnerIsDisabledWhileStepsRunAndTheDialogFollowsThem)
{
    QWidget owner;
    owner.setObjectName("owner");
    owner.show();
    CWaitProgress outer;
    outer.Begin("Cloning the list", &owner, 4, WaitBarEveryStep);
    EXPECT_FALSE(owner.isEnabled());
    ASSERT_TRUE(Dialog());
    EXPECT_EQ(GetWaitProgressWindow(), Dialog());
    EXPECT_TRUE(Dialog()->isVisible());
    EXPECT_TRUE(Dialog()->isEnabled()) << "the dialog is no child of the disabled owner";
    outer.Step(1, false);
    EXPECT_EQ(Dialog()->Bar()->Pos(), 1);
    EXPECT_EQ(Dialog()->Bar()->High(), 4);
    {
        // A total of 0 makes the bar indeterminate. The step ends with this block, without a call
        // of End, and its row is then marked done while the outer one stays open.
        CWaitProgress inner;
        inner.Begin("Copying members", nullptr, 0, WaitBarEveryStep);
        EXPECT_TRUE(Dialog()->Bar()->IsIndeterminate());
        EXPECT_EQ(Dialog()->findChild<QLabel*>("progressLabel")->text(), "Copying members");
    }
    EXPECT_EQ(Lines(), (QStringList{"Cloning the list", "    Copying members (done)"}));

    // A QPointer becomes null when its object is deleted, so it tells a destroyed dialog from one
    // that is merely hidden.
    QPointer<CWaitDlg> dialog = Dialog();
    outer.End();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(GetWaitProgressWindow(), nullptr);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(WaitDialogTest, AWorkersStepReachesTheDialogOnTheGuiThread)
{
    CWaitProgress outer;
    outer.Begin("Backing up", nullptr, 0, WaitBarEveryStep);
    // The join blocks the GUI thread without processing events, so the worker has begun, stepped
    // and finished before any of its calls has reached the dialog.
    std::thread([] {
        CWaitProgress step;
        step.Begin("Packing files", nullptr, 10, WaitBarEveryStep);
        step.Step(3, false);
        EXPECT_FALSE(PumpWaitMessages()) << "pumping is the GUI thread's";
    }).join();
    EXPECT_EQ(Lines(), QStringList{"Backing up"}) << "nothing touched by the worker";

    CWaitProgress nested; // waits behind the worker's queued calls
    nested.Begin("Listing", nullptr, 0, WaitBarEveryStep);
    // The worker's queued calls run now. Its row therefore comes after "Listing", though it began
    // earlier, and is already done when it appears.
    QApplication::processEvents();
    EXPECT_EQ(Lines(), (QStringList{"Backing up", "    Listing", "    Packing files (done)"}));
    EXPECT_EQ(Dialog()->Bar()->Pos(), 0) << "the newest range, set by \"Listing\"";
}

// The user's choice outlives the dialog: the first step's dialog is gone once that step ends, and
// the next one opens compact. Dialog() is therefore asked anew each time instead of being kept in
// a variable.
TEST_F(WaitDialogTest, TheDetailsStayAsTheUserLeftThem)
{
    {
        CWaitProgress step;
        step.Begin("Importing", nullptr, 0, WaitBarEveryStep);
        ASSERT_TRUE(Dialog()->IsDetailsShown());
        EXPECT_EQ(Dialog()->height(), CWaitDlg::detailsHeight);
        ClickDetails();
        EXPECT_EQ(Dialog()->height(), CWaitDlg::compactHeight);
    }
    CWaitProgress next;
    next.Begin("Importing again", nullptr, 0, WaitBarEveryStep);
    EXPECT_FALSE(Dialog()->IsDetailsShown());
    EXPECT_EQ(Dialog()->height(), CWaitDlg::compactHeight);
    EXPECT_EQ(Dialog()->findChild<QPushButton*>("details")->text(), "&Details >>");
    ClickDetails();
    EXPECT_EQ(Dialog()->height(), CWaitDlg::detailsHeight);
    EXPECT_EQ(Dialog()->findChild<QPushButton*>("details")->text(), "<< &Details");
}

class QuitWatcher : public QObject {
public:
    bool sawQuit = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Quit)
            sawQuit = true;
        return true; // the test's application must not quit
    }
};

TEST(WaitDialogView, AQuitSeenWhilePumpingIsReportedAndPassedOn)
{
    QApplication& application = TestApplication();
    QuitWatcher laterFilter; // filters installed earlier see events later
    application.installEventFilter(&laterFilter);
    // Must come after laterFilter is installed, since that filter stops every event it sees and
    // would otherwise take the quit first.
    auto view = std::make_shared<WaitDialogView>(nullptr);
    SetWaitProgressView(view);

    EXPECT_FALSE(PumpWaitMessages());
    // The event queue takes ownership of the event, which waits there until the next pump.
    QCoreApplication::postEvent(&application, new QEvent(QEvent::Quit));
    EXPECT_TRUE(PumpWaitMessages());
    EXPECT_TRUE(laterFilter.sawQuit) << "the request goes on to the application";
    EXPECT_TRUE(PumpWaitMessages()) << "and stays reported";
    SetWaitProgressView(nullptr);
}

} // namespace
