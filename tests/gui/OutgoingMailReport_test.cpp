// The outgoing mail report over a real job store (jobs.db3 of a data folder of its own, an outbox
// stand-in): rows follow the live report's signals, tick by tick, keeping the selection and the
// scroll position; commands run on worker threads that the report joins when it goes.
#include "gui/status/COutgoingMailReportCtrl.h"
#include "gui/status/ListNameCache.h"
#include "gui/status/OutgoingReportDelegates.h"

#include "datalayer/CMailingList.h"
#include "engine/FolderRegistry.h"
#include "jobdaemon/JobStore.h"
#include "support/FakeOutbox.h"
#include "support/TestSupport.h"

#include "ReportTesting.h"

#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using reporttest::TickUntil;
// Drives the outgoing report from the job store's side: a test saves or changes a job, the live
// report signals it, and the report shows the change once its Tick has run, so results are awaited
// with a bounded tick loop. Commands go the other way, from the selection through an optional
// question box to a worker thread, and come back as signals. The box hook, its answer and the list
// of shown boxes are static and shared between tests. One test leaves the store out and feeds
// hand-made snapshots to the model. Registering the environment during static initialization gives
// the tests their QApplication before the first one runs.
testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new reporttest::QtEnvironment);

class OutgoingMailReportTest : public testing::Test {
protected:
    OutgoingMailReportTest()
    {
        std::filesystem::create_directories(folder_ / "Outbox");
        registry_.RegisterStore(EngineStoreSlot::SendDaemon, [this](EngineContext&) {
            return std::make_unique<FakeOutbox>(folder_ / "Outbox");
        });
        JobDaemon::RegisterJobStore(registry_);
    }
    void SetUp() override
    {
        // Boxes are answered by the hook, since a real one would wait for a person. The hook is
        // global, so TearDown takes it out again.
        SetMessageBoxHook(&reporttest::AnswerBox);
        // The list is static and still holds the boxes of earlier tests. The answer is not reset
        // here, so a test that changes it has to put IDYES back.
        reporttest::ShownBoxes().clear();
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    JobDaemon::JobManager& Jobs()
    {
        return registry_.GetStore<JobStore>(EngineStoreSlot::JobStore).GetManager();
    }
    DataLayer::CMailingLists& Lists() { return registry_.GetMailingLists(); }
    // The last three arguments are null; the context menu test counts on there being no editor
    // among them.
    std::unique_ptr<COutgoingMailReportCtrl> MakeReport()
    {
        return std::make_unique<COutgoingMailReportCtrl>(Jobs(), Lists(), nullptr, nullptr,
                                                         nullptr);
    }
    // Creates a job and saves it, which is what makes it turn up in the report. The GUID text is
    // split at spaces, so one string can name several lists. The returned id is how tests find the
    // row later.
    std::int64_t AddJob(const std::string& name, const std::string& listGuid = "")
    {
        std::unique_ptr<JobDaemon::Job> job = Jobs().CreateRegularJob(name, "");
        job->SetSourceListGuids(StringList(listGuid, " "));
        job->Save();
        return job->GetId();
    }
    // Finds the row by job id, as row numbers shift when jobs go. A missing row gives a text that
    // matches no status, so a wait simply goes on and a failed check shows why.
    static QString Cell(COutgoingMailReportCtrl& report, std::int64_t jobId, int column)
    {
        const int row = report.Model().FindRow(jobId);
        return row < 0 ? QString("(no row)")
                       : report.Model().index(row, column).data().toString();
    }
    // Gives false when a minute passes without the condition, hence the ASSERT_TRUE around its
    // calls.
    static bool Tick(COutgoingMailReportCtrl& report, const std::function<bool()>& condition)
    {
        return TickUntil([&] { report.Tick(); }, condition);
    }

    // Declared before the registry, which is built from this path and whose outbox factory reads
    // it; members go in reverse order, so the path outlives the registry.
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("outgoing");
    FolderRegistry registry_{folder_};
};

TEST_F(OutgoingMailReportTest, ACollectionShowsItsTextsAndFillsTheRows)
{
    // Saved before the report exists, so the row has to come from the collection and not from a
    // signal about a new job.
    AddJob("Spring news");
    auto report = MakeReport();
    EXPECT_EQ(report->EmptyText(), kReportEmptyText) << "before the first collection";
    // The collector waits at its first job until the test has seen the first tick.
    std::promise<void> seen;
    // Shared and copied into the slot, so that each call can wait on it; once released, later
    // calls return at once. An early return from the test also lets the collector go, because
    // destroying an unfulfilled promise makes its future ready.
    std::shared_future<void> released = seen.get_future().share();
    auto hold = Jobs().GetLiveReport().CanContinueCollecting.connect([released] {
        released.wait();
        return true;
    });
    Jobs().GetLiveReport().StartCollectSnapshotsThread();
    ASSERT_TRUE(Tick(*report, [&] { return report->EmptyText() == report->kCollectingText; }));
    EXPECT_EQ(report->Model().rowCount(), 0);
    // Has to come before the wait below: the collector is still held in the slot, and waiting for
    // its thread first would never end.
    seen.set_value();
    Jobs().GetLiveReport().WaitForInitializeThread();
    ASSERT_TRUE(Tick(*report, [&] { return report->EmptyText() == kReportEmptyText; }));
    ASSERT_EQ(report->Model().rowCount(), 1);
    EXPECT_EQ(report->Model().index(0, OutgoingJobsModel::Name).data().toString(), "Spring news");
    EXPECT_EQ(report->Model().index(0, OutgoingJobsModel::Progress).data().toString(), "100%")
        << "a job without recipients is done";
}

TEST_F(OutgoingMailReportTest, ChangedRowsKeepSelectionAndTopRowAndADeletedOneLosesIt)
{
    auto report = MakeReport();
    report->resize(600, 200);
    report->show();
    std::vector<std::int64_t> ids;
    // Forty rows are more than a view 200 pixels high can show, which gives the scroll bar a range
    // to work with.
    for (int i = 0; i < 40; ++i)
        ids.push_back(AddJob("Job " + std::to_string(i)));
    ASSERT_TRUE(Tick(*report, [&] { return report->Model().rowCount() == 40; }));
    report->doItemsLayout(); // the rows may all have come in the last tick, before a layout
    // Half way down, a jump to either end would change the value.
    report->verticalScrollBar()->setValue(report->verticalScrollBar()->maximum() / 2);
    const int top = report->verticalScrollBar()->value();
    // With no scroll range the later comparison would be 0 against 0 and prove nothing.
    ASSERT_GT(top, 0);
    // Two rows with an unselected one between them, so a selection rebuilt as one block would
    // show.
    report->SelectJobs({ids[20], ids[22]});

    std::thread::id changedOn;
    // A signals2 slot runs on the thread that emits the signal, so the id stored here tells which
    // thread carried out the command.
    auto watch = Jobs().GetLiveReport().SnapshotChanged.connect(
        [&changedOn](const auto&) { changedOn = std::this_thread::get_id(); });
    report->RunCommand(OutgoingCommand::Pause);
    ASSERT_TRUE(Tick(*report, [&] { return Cell(*report, ids[22], OutgoingJobsModel::Status) == "Paused"; }));
    EXPECT_NE(changedOn, std::this_thread::get_id()) << "the command ran on a worker";
    EXPECT_EQ(report->GetSelectedJobIds(), (std::vector<std::int64_t>{ids[20], ids[22]}));
    EXPECT_EQ(report->verticalScrollBar()->value(), top);

    // Down to one job, so that the question comes in the singular.
    report->SelectJobs({ids[22]});
    report->RunCommand(OutgoingCommand::Delete);
    // Checked without a tick in between: the question is asked inside RunCommand, before the job
    // is deleted.
    ASSERT_EQ(reporttest::ShownBoxes().size(), 1u);
    EXPECT_EQ(reporttest::ShownBoxes()[0].content, "Delete this mailing with all recipients?");
    ASSERT_TRUE(Tick(*report, [&] { return report->Model().FindRow(ids[22]) < 0; }));
    // The selection goes with the row and does not move on to a neighbour.
    EXPECT_TRUE(report->GetSelectedJobIds().empty());
    EXPECT_EQ(report->Model().rowCount(), 39);
}

TEST_F(OutgoingMailReportTest, ContextMenuFollowsTheSelectedJobs)
{
    auto report = MakeReport();
    const std::int64_t active = AddJob("Active");
    const std::int64_t paused = AddJob("Paused");
    {
        auto job = Jobs().FindJob(paused);
        // A job saved without flag 4 reads Paused, as the wait below expects; the status button
        // test checks the same flag after a click.
        job->ClearFlags(4);
        job->Save();
    }
    // The paused job is saved last; waiting for its status makes sure the report knows it before
    // menus are built.
    ASSERT_TRUE(Tick(*report, [&] { return Cell(*report, paused, OutgoingJobsModel::Status) == "Paused"; }));
    // Start is enabled when at least one selected job is paused, Pause when at least one is
    // active. The mixed selection therefore enables both.
    struct Case {
        std::vector<std::int64_t> selected;
        bool start, pause;
    };
    for (const Case& c : {Case{{active}, false, true}, Case{{paused}, true, false},
                          Case{{active, paused}, true, true}}) {
        report->SelectJobs(c.selected);
        std::unique_ptr<QMenu> menu = report->CreateContextMenu();
        EXPECT_EQ(menu->findChild<QAction*>("actionStartJob")->isEnabled(), c.start);
        EXPECT_EQ(menu->findChild<QAction*>("actionPauseJob")->isEnabled(), c.pause);
        EXPECT_TRUE(menu->findChild<QAction*>("actionDeleteJob")->isEnabled());
        EXPECT_FALSE(menu->findChild<QAction*>("actionEditMessage")->isEnabled())
            << "no editor here, and never for two jobs";
    }
    // "these mailings" for more than one; No leaves them alone.
    reporttest::BoxAnswer() = IDNO;
    // Both jobs are still selected from the loop's last case, which is why the question comes in
    // the plural.
    report->RunCommand(OutgoingCommand::Delete);
    // Put back at once, because the answer outlives this test and others count on Yes.
    reporttest::BoxAnswer() = IDYES;
    EXPECT_EQ(reporttest::ShownBoxes().back().content, "Delete these mailings with all recipients?");
    // After No, not even a worker was started.
    EXPECT_EQ(report->RunningCommands(), 0u);
    EXPECT_NE(Jobs().FindJob(active), nullptr);
}

TEST_F(OutgoingMailReportTest, TheStatusButtonTogglesOnlyWhenItIsHit)
{
    auto report = MakeReport();
    report->resize(1500, 200);
    report->show();
    const std::int64_t id = AddJob("Toggle");
    ASSERT_TRUE(Tick(*report, [&] { return report->Model().rowCount() == 1; }));
    // Taken once the row exists, in viewport coordinates, which is also what the mouse events
    // below use.
    const QRect cell = report->visualRect(report->ViewIndex(0, OutgoingJobsModel::Status));
    // Press and release go straight to the viewport, where an item view takes its mouse input;
    // sendEvent returns after they are handled.
    auto click = [&](QPoint at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, report->viewport()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(report->viewport(), &event);
        }
    };
    // Three pixels in from the corner is inside the Status cell but outside the button.
    click(cell.topLeft() + QPoint(3, 3));
    report->Tick();
    EXPECT_TRUE(Jobs().FindJob(id)->HasFlags(4)) << "a click beside the button";
    // The target comes from the delegate's own rectangle, so the test follows the button if its
    // place or size changes.
    click(StatusCellDelegate::ButtonRect(cell).center());
    ASSERT_TRUE(Tick(*report, [&] { return Cell(*report, id, OutgoingJobsModel::Status) == "Paused"; }));
    // The stored job is checked as well as the cell, so a change of the text alone would not pass.
    EXPECT_FALSE(Jobs().FindJob(id)->HasFlags(4));
}

TEST_F(OutgoingMailReportTest, RowsBuiltAfterARenameShowTheNewName)
{
    DataLayer::CMailingList list = Lists().GetAt(Lists().Append(true));
    list.SetName("Old name");
    auto report = MakeReport();
    // Two GUIDs, of which the second belongs to no list; only the first may leave a name in the
    // cell.
    const std::int64_t before = AddJob("Before", list.GetGuid() + " gone-guid");
    ASSERT_TRUE(Tick(*report, [&] { return report->Model().rowCount() == 1; }));
    EXPECT_EQ(Cell(*report, before, OutgoingJobsModel::Lists), "Old name")
        << "a GUID without a list is left out";
    // A rename does not touch rows that exist. The next job's row is built afterwards and has to
    // find the new name, so a name kept from the first lookup would fail here.
    list.SetName("New name");
    const std::int64_t after = AddJob("After", list.GetGuid());
    ASSERT_TRUE(Tick(*report, [&] { return report->Model().rowCount() == 2; }));
    EXPECT_EQ(Cell(*report, after, OutgoingJobsModel::Lists), "New name");
    EXPECT_EQ(Cell(*report, before, OutgoingJobsModel::Lists), "Old name") << "not rebuilt yet";
}

// The job store keeps a finished job active: the status word follows the counts instead, from
// the update that brings the last send.
TEST_F(OutgoingMailReportTest, AJobWithNothingLeftToSendReadsDone)
{
    // The model is built on this cache, so the cache is declared first and outlives it.
    ListNameCache names(Lists());
    OutgoingJobsModel model(names);
    auto job = [](std::int64_t id, int total, int sent, int failed, int willRetry, bool active) {
        return OutgoingJobsModel::Snapshot(id, "job", total, sent, failed, willRetry, active, {},
                                           "");
    };
    // Done needs a total above zero, nothing waiting for a retry, and sent plus failed equal to
    // the total: 990 + 10 = 1000 is Done, 999 with one retry is not. Otherwise the active flag
    // chooses between Active and Paused, also for a job with 0 of 0.
    const struct {
        OutgoingJobsModel::Snapshot snapshot;
        const char* status;
    } cases[] = {
        {job(1, 1000, 1000, 0, 0, true), "Done"},
        {job(2, 1000, 990, 10, 0, true), "Done"}, // the rest given up
        {job(3, 1000, 1000, 0, 0, false), "Done"},
        {job(4, 1000, 999, 0, 1, true), "Active"},
        {job(5, 1000, 999, 0, 0, false), "Paused"},
        {job(6, 0, 0, 0, 0, true), "Active"}, // nothing added yet
    };
    for (const auto& c : cases) {
        model.AddOrUpdateRecord(c.snapshot);
        const QModelIndex status =
            model.index(model.FindRow(c.snapshot.GetJobId()), OutgoingJobsModel::Status);
        EXPECT_EQ(status.data().toString(), c.status) << c.snapshot.GetJobId();
        EXPECT_EQ(status.data(OutgoingJobsModel::DoneRole).toBool(),
                  c.status == std::string("Done"))
            << c.snapshot.GetJobId();
    }

    QModelIndex changedTo;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex&, const QModelIndex& last) { changedTo = last; });
    const int row = model.FindRow(4);
    // Moves one message from retry to sent: job 4 goes from 999 sent and 1 waiting to 1000 and 0,
    // and so from Active to Done.
    model.UpdateRecord(model.SnapshotAt(row).WithCountsMoved(1, 0, -1));
    model.FlushChanges();
    EXPECT_EQ(model.index(row, OutgoingJobsModel::Status).data().toString(), "Done");
    // The announced range has to reach the Status column. If it covered the counts alone, views
    // would keep painting the old word.
    EXPECT_GE(changedTo.column(), int(OutgoingJobsModel::Status)) << "the views hear of the word";
}

// The program exits while a Delete worker is inside the job store: the worker is held in the
// store's deleted signal, before the live report hears of it, until the report's destruction has
// begun (its live-report connections are gone); the destruction then waits for the delete.
TEST_F(OutgoingMailReportTest, DestroyingTheReportWaitsForItsDeleteWorker)
{
    JobDaemon::LiveReport& live = Jobs().GetLiveReport();
    // The baseline without the report: while the count is above it, the report is still connected.
    const std::size_t slotsWithoutReport = live.SnapshotRemoved.num_slots();
    auto report = MakeReport();
    const std::int64_t id = AddJob("Going");
    ASSERT_TRUE(Tick(*report, [&] { return report->Model().rowCount() == 1; }));
    report->SelectJobs({id});
    std::promise<std::thread::id> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Put in front of the slots already connected, so the worker stops here before they run.
    auto hold = Jobs().GetSignals().JobDeleted.connect(
        [&entered, released](std::int64_t) {
            entered.set_value(std::this_thread::get_id());
            released.wait();
        },
        boost::signals2::at_front);
    report->RunCommand(OutgoingCommand::Delete);
    std::future<std::thread::id> worker = entered.get_future();
    // Blocks until the worker is inside the slot, so the destruction below surely begins with a
    // delete under way.
    ASSERT_NE(worker.get(), std::this_thread::get_id()) << "the delete ran on a worker";

    // Bounded, so that a report that joined its workers before letting go of the live report
    // fails here instead of hanging.
    std::atomic<bool> releasedAfterDisconnect{false};
    // Needs a thread of its own, as this one is about to block in the report's destructor.
    std::thread releaser([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (live.SnapshotRemoved.num_slots() > slotsWithoutReport &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        // Read once more, because the loop also ends when the time is up; only an equal count
        // means the report had let go.
        releasedAfterDisconnect = live.SnapshotRemoved.num_slots() == slotsWithoutReport;
        // Done in either case, otherwise the worker would stay held and the destructor would never
        // return.
        release.set_value();
    });
    report.reset();
    releaser.join();
    // The slot refers to a local promise, and a plain signals2 connection does not end with its
    // variable.
    hold.disconnect();
    EXPECT_TRUE(releasedAfterDisconnect) << "the exit began while the worker was held";
    // The delete was carried through, not dropped, when the report went.
    EXPECT_EQ(Jobs().FindJob(id), nullptr);
}

} // namespace
