// The scheduler and a stand-in send daemon at work in a second process that is killed with
// SIGKILL at random moments, several times over; then a last process finishes the job. Messages
// are still queued and results still journalled at each kill, yet every recipient gets exactly
// one message that is delivered, no recipient ever has two messages waiting, and a message is
// composed again only after a failure of the previous one.
#include "SchedulerFixture.h"
#include "support/KilledChild.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using testsupport::SchedulerStore;

constexpr int RecipientCount = 2000;
const char* const Accounts[] = {"A", "B"};

std::unique_ptr<SchedulerStore> Reopen(const std::filesystem::path& folder)
{
    auto store = std::make_unique<SchedulerStore>(folder, true);
    store->Manager().SetRetryInterval(boost::posix_time::seconds(0));
    store->Manager().SetMaxRetryCount(1000);
    store->Manager().SynchronizeEnqueuedRecipients();
    return store;
}

// Whether the stand-in transport delivers the message file: the same answer every time it is
// asked, as a message reported sent and then (the process killed before the file left the queue)
// sent again by the next process must not fail the second time.
bool Delivers(const std::filesystem::path& message)
{
    struct stat status {};
    stat(message.c_str(), &status);
    return (status.st_ino * 2654435761u) % 7 < 5;
}

// Each round takes a random part of the queued messages; a taken message is delivered (into
// "sent") or fails (into "failed"), one folder per account.
[[noreturn]] void WorkUntilKilled(const std::filesystem::path& folder, unsigned seed)
{
    auto store = Reopen(folder);
    std::mt19937 random(seed);
    for (;;) {
        store->Manager().RunScheduler();
        for (const char* account : Accounts) {
            for (const auto& message : store->Queued(account)) {
                if (random() % 10 >= 7)
                    continue;
                if (Delivers(message))
                    store->Send(account, message, folder / "sent" / account);
                else
                    store->Fail(account, message, "451 Try later", folder / "failed" / account);
            }
        }
        testsupport::ReportProgress();
    }
}

// How many message files of each recipient lie below the folder.
std::map<std::int64_t, int> CountMessages(const std::filesystem::path& folder)
{
    std::map<std::int64_t, int> counts;
    if (!std::filesystem::exists(folder))
        return counts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".eml")
            ++counts[SchedulerStore::RecipientOf(entry.path())];
    }
    return counts;
}

// Every recipient waits in at most one queue with at most one message.
void ExpectNoRecipientQueuedTwice(SchedulerStore& store)
{
    std::set<std::int64_t> seen;
    for (const char* account : Accounts) {
        for (std::int64_t id : store.QueuedRecipients(account))
            EXPECT_TRUE(seen.insert(id).second) << "recipient " << id << " queued twice";
    }
}

TEST(SchedulerRestart, KilledSchedulersLoseNoRecipientAndScheduleNoneTwice)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("restart");
    std::int64_t jobId = 0;
    {
        SchedulerStore store(folder, true);
        for (const char* account : Accounts)
            store.outbox.AddAccount(account, true);
        jobId = store.MakeJob("A B", RecipientCount, RecipientCount / 10)->GetId();
    }
    std::mt19937 random(20240304);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        pid_t child = testsupport::StartChild([&] { WorkUntilKilled(folder, 7 + round); });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, 150'000, 500'000))
            << "the scheduler stopped on its own";
    }

    auto store = Reopen(folder);
    for (int pass = 0; pass < 100; ++pass) {
        store->Manager().RunScheduler();
        ExpectNoRecipientQueuedTwice(*store);
        bool queued = false;
        for (const char* account : Accounts) {
            for (const auto& message : store->Queued(account)) {
                store->Send(account, message, folder / "sent" / account);
                queued = true;
            }
        }
        if (!queued)
            break;
    }
    store->Manager().RunScheduler();

    EXPECT_EQ(store->Int("SELECT count(*) FROM recipients JOIN lines ON lines.id = line_id WHERE "
                         "lines.type = 2;"),
              RecipientCount);
    EXPECT_THAT(store->Enqueued(), testing::IsEmpty());
    const auto sent = CountMessages(folder / "sent");
    const auto failed = CountMessages(folder / "failed");
    EXPECT_GT(failed.size(), 0u) << "failures were part of the run";
    for (std::int64_t id : store->RecipientIds(jobId)) {
        SCOPED_TRACE(id);
        EXPECT_EQ(sent.count(id) ? sent.at(id) : 0, 1) << "delivered exactly once";
        int retries =
            store->Int("SELECT retry_count FROM recipients WHERE id = " + std::to_string(id) + ";");
        EXPECT_LE(failed.count(id) ? failed.at(id) : 0, retries)
            << "a new message only after a failure";
    }
}

} // namespace
