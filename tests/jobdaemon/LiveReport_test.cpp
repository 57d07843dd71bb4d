// The live job report: collected from the database, kept up to date by the job store's signals
// (the send results without reading the database), saved to and loaded from the snapshots file,
// files of the older class versions included.
#include "jobdaemon/LiveReport.h"

#include "SchedulerFixture.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using JobDaemon::LiveReport;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::SchedulerStore;
using Snapshot = LiveReport::JobSnapshot;

// "id name total/sent/failed/retry active subject lists" of a snapshot.
std::string Describe(const Snapshot& snapshot)
{
    // The guids are joined by commas without decoration, and no lists give []. An empty subject
    // leaves two blanks before the bracket, as in "on  []".
    return std::to_string(snapshot.GetJobId()) + " " + snapshot.GetName() + " " +
           std::to_string(snapshot.GetTotalCount()) + "/" +
           std::to_string(snapshot.GetSentCount()) + "/" +
           std::to_string(snapshot.GetFailedCount()) + "/" +
           std::to_string(snapshot.GetWillRetryCount()) + (snapshot.IsActive() ? " on " : " off ") +
           snapshot.GetSubject() + " [" + snapshot.GetMailingLists().Join(",", "%1%") + "]";
}

// Keeps the order of the report, so comparing the texts checks the order of the jobs too.
std::vector<std::string> Describe(const LiveReport::Snapshots& snapshots)
{
    std::vector<std::string> texts;
    for (const Snapshot& snapshot : snapshots)
        texts.push_back(Describe(snapshot));
    return texts;
}

// What the report announced, in order.
struct Heard {
    // The slots capture this object, so it has to stay where it was built; the mutex member
    // already rules out copying.
    explicit Heard(LiveReport& report)
    {
        report.SnapshotAdded.connect([this](const Snapshot& s) { Add("added " + Describe(s)); });
        report.SnapshotCollected.connect(
            [this](const Snapshot& s) { Add("collected " + Describe(s)); });
        report.SnapshotChanged.connect(
            [this](const Snapshot& s) { Add("changed " + Describe(s)); });
        report.SnapshotRemoved.connect(
            [this](std::int64_t id) { Add("removed " + std::to_string(id)); });
        // Only the number of snapshots is noted, so a reset to an empty list reads "reset 0".
        report.SnapshotsReset.connect([this](const LiveReport::Snapshots& snapshots) {
            Add("reset " + std::to_string(snapshots.size()));
        });
        report.CollectStarted.connect([this] { Add("started"); });
        report.CollectFinished.connect([this] { Add("finished"); });
    }
    void Add(const std::string& text)
    {
        std::lock_guard lock(mutex);
        texts.push_back(text);
    }
    // Empties the record while it hands it over, so each check in a test sees only what was
    // announced since the previous one.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(texts, {});
    }

    std::mutex mutex; // the collector fires on its own thread
    std::vector<std::string> texts;
};

TEST(LiveReport, CollectsEveryJobAndFollowsTheStoresSignals)
{
    SchedulerStore store;
    store.outbox.AddAccount("A", true);
    // With no interval a failed recipient is due again at the very next scheduler run.
    store.Manager().SetRetryInterval(boost::posix_time::seconds(0));
    auto first = store.MakeJob("A", 3, 0, store.Template("Spring news"));
    first->SetSourceListGuids(StringList("{L1} {L2}", " "));
    // The collection reads the database, so the lists must be stored before it starts.
    first->Save();
    LiveReport& report = store.Manager().GetLiveReport();
    // Connected before the thread starts, or "started" could be missed.
    Heard heard(report);

    report.StartCollectSnapshotsThread();
    report.WaitForInitializeThread();
    EXPECT_THAT(heard.Take(), ElementsAre("started",
                                          "collected 1 job 3/0/0/0 on Spring news "
                                          "[{L1},{L2}]",
                                          "finished"));

    // Queuing announces nothing: the first change heard below belongs to the first send.
    store.Manager().RunScheduler();
    auto queued = store.Queued("A");
    store.Send("A", queued[0]);
    store.Fail("A", queued[1]);
    // With no retries allowed the next failure is final and raises "failed", while the one before
    // it raised "will retry".
    store.Manager().SetMaxRetryCount(0);
    store.Fail("A", queued[2]);
    EXPECT_THAT(heard.Take(), ElementsAre("changed 1 job 3/1/0/0 on Spring news [{L1},{L2}]",
                                          "changed 1 job 3/1/0/1 on Spring news [{L1},{L2}]",
                                          "changed 1 job 3/1/1/1 on Spring news [{L1},{L2}]"));
    store.Manager().SetMaxRetryCount(5);
    store.Manager().RunScheduler(); // the retry is queued again
    store.SendAll("A");             // a recipient that had failed leaves "will retry"
    // The retry succeeds: sent goes from 1 to 2 and "will retry" from 1 to 0, while the final
    // failure stays at 1.
    EXPECT_THAT(heard.Take(), ElementsAre("changed 1 job 3/2/1/0 on Spring news [{L1},{L2}]"));
    // Failed recipients count as done: 2 sent and 1 failed of 3 make 100 percent.
    EXPECT_EQ(report.GetSnapshots().front().GetProgressPercent(), 100);

    auto empty = store.Manager().CreateRegularJob("empty", store.Template(""));
    EXPECT_THAT(heard.Take(),
                ElementsAre("added 2 empty 0/0/0/0 on  []", "changed 2 empty 0/0/0/0 on  []"));
    // A job without recipients counts as complete, which also keeps the total of 0 out of a
    // division.
    EXPECT_EQ(report.GetSnapshots().back().GetProgressPercent(), 100);
    store.Manager().DeleteJob(empty->GetId());
    // The removal is passed on even for an unknown id, and the list of snapshots stays as it was.
    store.Manager().GetSignals().JobDeleted(99); // a job without a snapshot
    EXPECT_THAT(heard.Take(), ElementsAre("removed 2", "removed 99"));
    EXPECT_THAT(Describe(report.GetSnapshots()),
                ElementsAre("1 job 3/2/1/0 on Spring news [{L1},{L2}]"));

    JobDaemon::Recipient stranger(5, 77, "x@example.org", "", "", false, "A", {}, 1, false,
                                  nullptr);
    store.Manager().GetSignals().RecipientSent(stranger);
    EXPECT_THAT(heard.Take(), IsEmpty()) << "a recipient of a job without a snapshot";

    // One reset replaces a separate removal for each job.
    store.Manager().DeleteAll();
    EXPECT_THAT(heard.Take(), ElementsAre("reset 0"));
    EXPECT_THAT(report.GetSnapshots(), IsEmpty());
}

TEST(LiveReport, ACollectionTheReportControlStopsCollectsNothing)
{
    SchedulerStore store;
    store.MakeJob("A", 2);
    store.MakeJob("A", 1);
    LiveReport& report = store.Manager().GetLiveReport();
    Heard heard(report);
    int asked = 0;
    // Runs during the collection; the plain counter is read only after the wait for the thread has
    // returned.
    report.CanContinueCollecting.connect([&] {
        ++asked;
        return false;
    });
    report.StartCollectSnapshotsThread();
    report.WaitForInitializeThread();
    // Asked once for each of the two jobs: a refusal does not keep the report from asking about
    // the next one.
    EXPECT_EQ(asked, 2);
    EXPECT_THAT(heard.Take(), ElementsAre("started", "finished"));
    EXPECT_THAT(report.GetSnapshots(), IsEmpty());
}

TEST(LiveReport, ACollectionThatFailsIsReportedToTheWaiter)
{
    SchedulerStore store;
    store.MakeJob("A", 1);
    store.Manager().DeleteAll(); // no tables until the next Open
    LiveReport& report = store.Manager().GetLiveReport();
    report.StartCollectSnapshotsThread();
    // The failure happens on the collector's thread and is kept there until someone waits for it.
    EXPECT_THROW(report.WaitForInitializeThread(), WaitableThread::Exception);
    // The first wait has used up the failure, so a second one returns normally.
    EXPECT_NO_THROW(report.WaitForInitializeThread()) << "reported once";
}

TEST(LiveReport, TheSnapshotsFileIsReadOnce)
{
    SchedulerStore store;
    auto withLists = store.MakeJob("A", 2, 0, store.Template("Hello"));
    withLists->SetSourceListGuids(StringList("{L}", " "));
    withLists->Save();
    store.MakeJob("A", 0);
    LiveReport& report = store.Manager().GetLiveReport();
    report.StartCollectSnapshotsThread();
    report.WaitForInitializeThread();
    // A copy, to compare with what the other report loads.
    const auto saved = report.GetSnapshots();
    const std::filesystem::path file = store.folder / "LiveReport.snapshots";
    report.SaveSnapshotsToFile(file);

    // This store has no jobs, so whatever its report lists must come from the file.
    SchedulerStore later;
    LiveReport& loaded = later.Manager().GetLiveReport();
    Heard heard(loaded);
    ASSERT_TRUE(loaded.LoadSnapshotsFromFile(file));
    EXPECT_EQ(loaded.GetSnapshots(), saved);
    // Loading announces the same sequence as a collection, so a listener need not tell them apart.
    EXPECT_THAT(heard.Take(), ElementsAre("started", "collected " + Describe(saved[0]),
                                          "collected " + Describe(saved[1]), "finished"));
    // A successful load removes the file, which is why the second attempt finds nothing and
    // returns false.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(loaded.LoadSnapshotsFromFile(file));
    EXPECT_EQ(loaded.GetSnapshots(), saved) << "a failed load leaves the list";

    // A damaged file is refused, and removed.
    report.SaveSnapshotsToFile(file);
    std::string text = testsupport::ReadFileBytes(file);
    // Cutting the text in half leaves a beginning that looks valid but ends too early.
    testsupport::WriteFileBytes(file, text.substr(0, text.size() / 2));
    EXPECT_FALSE(loaded.LoadSnapshotsFromFile(file));
    EXPECT_FALSE(std::filesystem::exists(file));

    // A file that cannot be written is not left behind.
    report.SaveSnapshotsToFile(store.folder / "no such folder" / "LiveReport.snapshots");
    // The save returned without an exception and did not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(store.folder / "no such folder"));
}

TEST(LiveReport, FilesOfEarlierVersionsLoadWithTheirMissingFieldsEmpty)
{
    struct Case {
        const char* fixture;
        std::vector<std::string> snapshots;
    };
    // Both fixtures hold the same two jobs; the v0 file has no mailing lists, so its snapshots end
    // in [].
    const std::vector<Case> cases = {
        {"jobdaemon/LiveReport-v0.snapshots",
         {"12 Message to Subscribers: News 250/240/6/3 on  []", "13 Follow-up 40/0/0/0 off  []"}},
        {"jobdaemon/LiveReport-v1.snapshots",
         {"12 Message to Subscribers: News 250/240/6/3 on  "
          "[{5D0C1C7E-2B1A-4E2C-9f11-0A1B2C3D4E5F},{6E1D2D8F-3C2B-4F3D-a022-1B2C3D4E5F60}]",
          "13 Follow-up 40/0/0/0 off  []"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new store for each case, so no snapshot of the previous file can remain in the report.
        SchedulerStore store;
        const std::filesystem::path file = store.folder / "LiveReport.snapshots";
        // Works on a copy, because loading removes the file it reads.
        std::filesystem::copy_file(testsupport::FixturePath(c.fixture), file);
        LiveReport& report = store.Manager().GetLiveReport();
        ASSERT_TRUE(report.LoadSnapshotsFromFile(file));
        EXPECT_EQ(Describe(report.GetSnapshots()), c.snapshots);
        // 240 sent and 6 failed of 250 are 98.4 percent, cut to 98. The 3 waiting for a retry do
        // not count as done; with them it would be 99.
        EXPECT_EQ(report.GetSnapshots().front().GetProgressPercent(), 98);
    }
}

} // namespace
