// Broadcasts scheduled into a real scheduler.db3 and dispatched through a real messenger over
// real lists, members, blocked addresses and templates, into an in-memory main job store.
#include "deliverydaemon/BroadcastScheduler.h"

#include "FakeJobStore.h"
#include "ListsFixture.h"

#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/SqliteDatabase.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

using boost::posix_time::hours;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using DeliveryDaemon::BroadcastDispatcher;
using DeliveryDaemon::BroadcastTarget;
using DeliveryDaemon::ScheduledBroadcast;
using DeliveryDaemon::Scheduler;
using deliverytest::FakeJobRow;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::LogCapture;

// A fixed time for the manual clock, so that due times and the dates in job names come out the
// same on each run.
const ptime kNow = time_from_string("2024-05-06 12:00:00");

// The main job store with the face through which the dispatcher deletes jobs.
class MainJobStore : public deliverytest::FakeJobStore, public ITemplateJobDeleter {
public:
    // Removes the matching jobs from the in-memory map at once. The dispatcher calls this to clear
    // up, and a test calls it to make a job vanish behind the scheduler's back.
    void DeleteJobOfTemplate(const std::string& templateUri) override
    {
        std::erase_if(jobs,
                      [&](const auto& entry) { return entry.second.templateUri == templateUri; });
    }

    bool HasJobOf(const std::string& templateUri)
    {
        return FindJobByTemplateUri(templateUri) != nullptr;
    }
    // Keeps the order in which the recipients were added, so tests can check the order of the
    // lists along with the addresses.
    std::vector<std::string> RecipientsOf(const std::string& templateUri)
    {
        std::vector<std::string> emails;
        for (const deliverytest::FakeRecipient& recipient : JobOf(templateUri).recipients)
            emails.push_back(recipient.email);
        return emails;
    }
};

// The members are built in the order they are declared and destroyed in reverse, and that order
// matters: the dispatcher refers to the blocked addresses and the job store, and the scheduler to
// the dispatcher. The clock comes first so that the time is already fixed when the others are
// made.
class BroadcastSchedulerTest : public deliverytest::ListsFixture {
protected:
    ManualClock clock_{kNow};
    DataLayer::CMailingList tea_ = NewList("Tea");
    DataLayer::CMailingList coffee_ = NewList("Coffee");
    DataLayer::BlockedAddressMapper blocked_{folder_ / "blocked.db3", nullptr};
    MainJobStore jobs_;
    // The job store is passed twice because it plays two parts, as the store of jobs and as the
    // deleter of a template's job.
    BroadcastDispatcher dispatcher_{blocked_, jobs_, jobs_, templates_, lists_};
    Scheduler scheduler_{folder_ / "scheduler.db3", dispatcher_};
    // A second connection to the scheduler's own file, through which tests count rows and plant
    // broken ones without going through the scheduler.
    SqliteDatabase schedule_{folder_ / "scheduler.db3"};

    void SetUp() override
    {
        AddMember(tea_, "ann@example.com", "Ann Lee");
        AddMember(tea_, "bob@example.com");
        // The same address as in the first list but for its case, so a broadcast to both lists has
        // to drop one of them.
        AddMember(coffee_, "ANN@example.com");
        AddMember(coffee_, "cy@example.com");
    }

    std::string StoreTemplate(const std::string& subject)
    {
        CMessage message;
        message.SetSubject(subject);
        message.SetBody("Hello $(First-Name)", false);
        return templates_.SaveNewTemplate(message);
    }

    ScheduledBroadcast Broadcast(const std::string& templateUri,
                                 const std::vector<DataLayer::CMailingList>& lists, ptime when)
    {
        BroadcastTarget target;
        for (const DataLayer::CMailingList& list : lists)
            target.AddList(list.GetGuid());
        // The account ids are given as one text split at the spaces: "4 5" becomes the items "4"
        // and "5".
        return ScheduledBroadcast(templateUri, target, StringList("4 5", " "), "rp@example.com",
                                  when);
    }

    int Rows() { return schedule_.ExecuteInt("SELECT COUNT(*) FROM broadcasts;"); }
};

TEST_F(BroadcastSchedulerTest, DueBroadcastGoesOnceToEveryAddressOfItsLists)
{
    LogCapture log;
    std::string uri = StoreTemplate("Spring news");
    // Due at once, yet scheduling alone adds no recipients; they come only with DispatchDue.
    scheduler_.Schedule(Broadcast(uri, {tea_, coffee_}, kNow));

    // Scheduled: the job shows at once, named and configured, without recipients.
    FakeJobRow& scheduled = jobs_.JobOf(uri);
    EXPECT_EQ(scheduled.name, "Message to subscribers");
    EXPECT_EQ(scheduled.returnPath, "rp@example.com");
    EXPECT_THAT(scheduled.accountIds.Items(), ElementsAre("4", "5"));
    EXPECT_THAT(scheduled.listGuids.Items(), ElementsAre(tea_.GetGuid(), coffee_.GetGuid()));
    EXPECT_TRUE(scheduled.recipients.empty());
    EXPECT_EQ(Rows(), 1);

    scheduler_.DispatchDue();

    EXPECT_THAT(jobs_.RecipientsOf(uri),
                ElementsAre("ann@example.com", "bob@example.com", "cy@example.com"));
    EXPECT_EQ(Rows(), 0);
    EXPECT_THAT(log.Containing("[INFO]"),
                ElementsAre(HasSubstr("Message \"Spring news\": preparing for delivery to "
                                      "\"Tea\", \"Coffee\"."),
                            HasSubstr("Message \"Spring news\": scheduled for delivery to "
                                      "\"Tea\", \"Coffee\".")));
    scheduler_.DispatchDue();
    EXPECT_EQ(jobs_.RecipientsOf(uri).size(), 3u) << "dispatched once";
}

TEST_F(BroadcastSchedulerTest, BroadcastForTomorrowWaitsAndCarriesItsTimeInTheJobName)
{
    std::string uri = StoreTemplate("Later");
    scheduler_.Schedule(Broadcast(uri, {tea_}, kNow + hours(24)));
    EXPECT_EQ(jobs_.JobOf(uri).name, "Message to subscribers scheduled for 2024-05-07 12:00:00");

    // One second short of the due time nothing may move; at exactly the due time the broadcast
    // goes, so the limit itself counts as due.
    clock_.Set(kNow + hours(24) - boost::posix_time::seconds(1));
    scheduler_.DispatchDue();
    EXPECT_TRUE(jobs_.JobOf(uri).recipients.empty());
    EXPECT_EQ(Rows(), 1);

    clock_.Set(kNow + hours(24));
    scheduler_.DispatchDue();
    // The addition with the date is dropped from the name once the broadcast is dispatched.
    EXPECT_EQ(jobs_.JobOf(uri).name, "Message to subscribers");
    EXPECT_EQ(jobs_.RecipientsOf(uri).size(), 2u);
    EXPECT_EQ(Rows(), 0);
}

// Rows that can never be dispatched go, with their jobs; the log says why.
TEST_F(BroadcastSchedulerTest, BroadcastsThatCannotGoAreGivenUp)
{
    LogCapture log;
    std::string noTemplate = StoreTemplate("Gone");
    std::string noLists = StoreTemplate("Orphan");
    std::string noJob = StoreTemplate("Unwanted");
    DataLayer::CMailingList lonely = NewList("Lonely");
    scheduler_.Schedule(Broadcast(noTemplate, {tea_}, kNow));
    scheduler_.Schedule(Broadcast(noLists, {lonely}, kNow));
    scheduler_.Schedule(Broadcast(noJob, {tea_}, kNow));
    // Each broadcast loses one thing it needs after it was scheduled: the first its template, the
    // second its only list, the third its job. The rows themselves remain until DispatchDue comes
    // across them.
    CMessageTemplate(noTemplate, false, templates_).Delete();
    lonely.Delete({});
    jobs_.DeleteJobOfTemplate(noJob);

    scheduler_.DispatchDue();

    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(jobs_.HasJobOf(noTemplate));
    EXPECT_FALSE(jobs_.HasJobOf(noLists));
    EXPECT_FALSE(jobs_.HasJobOf(noJob));
    // Only two entries for three broadcasts: the one whose job was deleted goes without a line
    // about delivery. The entries follow the order of scheduling.
    EXPECT_THAT(log.Containing("deliver"),
                ElementsAre(HasSubstr("[ERROR]       Message to \"Tea\" could not be delivered "
                                      "because the message template has been deleted."),
                            HasSubstr("[WARNING]     Message \"Orphan\": could not be delivered "
                                      "because all target mailing lists have been deleted.")));
}

TEST_F(BroadcastSchedulerTest, SchedulingFailureReachesTheCallerAndLeavesNothing)
{
    LogCapture log;
    std::string failing = StoreTemplate("No lists chosen");
    // A target without lists is refused, and the exception reaches the caller in addition to the
    // log entry.
    EXPECT_ANY_THROW(scheduler_.Schedule(Broadcast(failing, {}, kNow)));
    EXPECT_EQ(Rows(), 0);
    EXPECT_THAT(log.Containing("[ERROR]"),
                ElementsAre(HasSubstr("An error occurred while scheduling a message to "
                                      "subscribers: ")));

    // The half-made job is not committed along with the next broadcast.
    std::string good = StoreTemplate("Fine");
    // A broadcast that succeeds afterwards commits the job store's changes. Anything the failed
    // call had left pending there would become a real job at this point.
    scheduler_.Schedule(Broadcast(good, {tea_}, kNow));
    scheduler_.DispatchDue();
    EXPECT_FALSE(jobs_.HasJobOf(failing));
    EXPECT_EQ(jobs_.RecipientsOf(good).size(), 2u);
}

TEST_F(BroadcastSchedulerTest, UnreadableRowIsSetAsideAndTheOthersStillGo)
{
    LogCapture log;
    // Written straight into the table, since Schedule would not produce such a row. Its time lies
    // before kNow, so it is due along with the two good ones, and as the first row of a new table
    // it is the row 1 named in the log.
    schedule_.Execute("INSERT INTO broadcasts (template_uri, target, out_account_ids, "
                      "return_path, dispatch_at) VALUES ('x', 'not an archive', '', '', "
                      "'20240101T000000');");
    std::string first = StoreTemplate("First");
    std::string second = StoreTemplate("Second");
    scheduler_.Schedule(Broadcast(first, {tea_}, kNow));
    scheduler_.Schedule(Broadcast(second, {coffee_}, kNow));

    scheduler_.DispatchDue();
    // The second pass shows that a row set aside is not reported again: the log check below
    // expects a single entry.
    scheduler_.DispatchDue();

    EXPECT_EQ(jobs_.RecipientsOf(first).size(), 2u);
    EXPECT_EQ(jobs_.RecipientsOf(second).size(), 2u);
    // Two readable broadcasts with two commits each make 4; the unreadable row adds none.
    EXPECT_EQ(jobs_.mergeCalls, 4) << "each broadcast commits on its own, twice";
    EXPECT_EQ(Rows(), 1) << "the unreadable row is kept";
    EXPECT_THAT(log.Containing("set aside"),
                ElementsAre(HasSubstr("A scheduled message to subscribers (row 1 of "
                                      "scheduler.db3) cannot be read and is set aside")));
}

// A row whose deletion did not happen (a kill, a failing delete) after its recipients were
// committed is not dispatched a second time.
TEST_F(BroadcastSchedulerTest, RowOutlivingItsDispatchAddsNobodyAgain)
{
    std::string uri = StoreTemplate("Once");
    ScheduledBroadcast broadcast = Broadcast(uri, {tea_}, kNow);
    scheduler_.Schedule(broadcast);
    ASSERT_TRUE(dispatcher_.Dispatch(broadcast)); // as the scheduler would, without the delete

    // The row is still there and due, so the scheduler takes it up again. It has to notice that
    // the recipients are already in the job, add nobody and just delete the row.
    scheduler_.DispatchDue();

    EXPECT_EQ(jobs_.RecipientsOf(uri).size(), 2u);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(BroadcastSchedulerTest, ClosedDispatcherKeepsDueRowsUntilReopened)
{
    std::string uri = StoreTemplate("Paused");
    scheduler_.Schedule(Broadcast(uri, {tea_}, kNow));
    dispatcher_.Close();
    scheduler_.DispatchDue();
    // A closed dispatcher means "not now", unlike a missing template or list, so the row and its
    // job are kept rather than given up.
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(jobs_.HasJobOf(uri));

    dispatcher_.Reopen();
    scheduler_.DispatchDue();
    EXPECT_EQ(jobs_.RecipientsOf(uri).size(), 2u);
}

// The editor's thread schedules while the job daemon thread dispatches: they share one
// messenger, and every broadcast still reaches its recipients exactly once.
TEST_F(BroadcastSchedulerTest, SchedulingAndDispatchingRunSideBySide)
{
    constexpr int kBroadcasts = 20;
    std::vector<std::string> uris;
    // The templates are stored before the second thread starts, so the two threads overlap only in
    // Schedule and DispatchDue.
    for (int index = 0; index < kBroadcasts; ++index)
        uris.push_back(StoreTemplate("Issue " + std::to_string(index)));
    std::atomic<bool> scheduling{true};
    std::thread jobDaemon([&] {
        while (scheduling)
            scheduler_.DispatchDue();
        // One more pass after the flag has dropped. The last broadcast may be scheduled after the
        // loop's final pass has looked at the rows; as the flag falls only after that broadcast,
        // this pass is sure to find it.
        scheduler_.DispatchDue();
    });
    for (const std::string& uri : uris)
        scheduler_.Schedule(Broadcast(uri, {tea_}, kNow));
    scheduling = false;
    // The results are read only after the join, when no dispatching is under way any more.
    jobDaemon.join();

    EXPECT_EQ(Rows(), 0);
    // The exact match fails both for a recipient left out and for one added twice.
    for (const std::string& uri : uris)
        EXPECT_THAT(jobs_.RecipientsOf(uri), ElementsAre("ann@example.com", "bob@example.com"));
}

// The job store slot's store as the engine context keeps it.
class SlotJobStore : public IEngineStore, public MainJobStore {
public:
    void Close() override {}
    void Reopen() override {}
};

TEST(BroadcastStores, AreBuiltClosedAndReopenedWithTheEngineContext)
{
    ManualClock clock(kNow);
    EngineRegistry registry;
    registry.RegisterStore(EngineStoreSlot::JobStore,
                           [](EngineContext&) { return std::make_unique<SlotJobStore>(); });
    DeliveryDaemon::RegisterBroadcastStores(registry);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("Tea");
    MemberDaemon::MemberRecord member;
    member.SetEmail("ann@example.com");
    list.GetMembers().Insert(member);
    CMessage message;
    message.SetSubject("News");
    std::string uri = registry.GetTemplateRepository().SaveNewTemplate(message);
    BroadcastTarget target;
    target.AddList(list.GetGuid());

    // The reference is taken before the stores are closed and used after they are reopened, so the
    // scheduler has to remain the same object throughout.
    Scheduler& scheduler = DeliveryDaemon::GetBroadcastScheduler(registry);
    // An hour ahead, so the broadcast is still waiting while the stores are closed and must come
    // back from the database. Advancing the clock by that hour makes it due to the second.
    scheduler.Schedule(ScheduledBroadcast(uri, target, {}, "", kNow + hours(1)));
    registry.CloseStores();
    registry.ReopenStores();
    clock.Advance(hours(1));
    scheduler.DispatchDue();

    auto& jobs = registry.GetStore<SlotJobStore>(EngineStoreSlot::JobStore);
    EXPECT_THAT(jobs.RecipientsOf(uri), ElementsAre("ann@example.com"));
    EXPECT_TRUE(std::filesystem::exists(testsupport::DataFolder() / "scheduler.db3"));
}

TEST(SchedulerDatabase, IsAtVersionTwoAndRefusesALaterOne)
{
    std::filesystem::path path = testsupport::MakeScratchFolder("schedule") / "scheduler.db3";
    DeliveryDaemon::SchedulerMapper mapper;
    mapper.Open(path);
    SqliteDatabase database(path);
    EXPECT_EQ(database.ExecuteInt("PRAGMA user_version;"), 2);
    // Stands for a database written by a later program, whose tables this mapper cannot know.
    database.Execute("PRAGMA user_version = 3;");
    // Lets go of the test's own hold on the file first, so that the version is what the second
    // open fails on and not a lock.
    database.CloseAllConnections();
    EXPECT_THROW(mapper.Open(path), sqlite3x::database_error);
}

} // namespace
