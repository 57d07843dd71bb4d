// Writers of the jobs database killed at random moments: whatever was cut off, the file is sound,
// every line counts exactly the recipients on it and every account of a job has its five lines.
#include "jobdaemon/JobMapper.h"

#include "JobStoreFixture.h"
#include "support/KilledChild.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/time_parsers.hpp>

#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using JobDaemon::JobMapper;
using JobDaemon::Recipient;

// Runs until killed: jobs filled, their accounts changed, recipients moved, jobs deleted.
[[noreturn]] void WriteForever(const std::filesystem::path& folder, unsigned seed)
{
    try {
        TemplateRepository templates(folder / "messages.db3");
        JobDaemon::Signals signals;
        JobMapper mapper(folder / "jobs.db3", templates, signals);
        std::mt19937 random(seed);
        // The sets differ in members and order, so the second change of accounts may add, drop or
        // reorder them: from "A B" to "B A C" adds C and swaps the others.
        const char* accountSets[] = {"A", "A B", "B A C", "C"};
        for (int round = 0;; ++round) {
            auto job = mapper.CreateRegularJob("round " + std::to_string(round), "uri");
            job->SetOutAccountIds(StringList(accountSets[random() % 4], " "));
            // More than one batch of 2000, so a kill can fall on a write made while adding as well
            // as on the Save that stores the last 500.
            for (int index = 0; index < 2500; ++index)
                job->AddRecipient("m" + std::to_string(index) + "@example.org", "", "",
                                  index % 7 == 0);
            job->Save();
            job->SetOutAccountIds(StringList(accountSets[random() % 4], " "));
            job->Save();
            mapper.ForEachRecipient(job->GetId(), [&](Recipient& recipient) {
                if (random() % 3 == 0) {
                    recipient.SetSent();
                    mapper.SaveRecipient(false, false, recipient);
                }
            });
            // Rounds 2, 5, 8 and so on delete their job; the other two of each three stay for the
            // final checks.
            if (round % 3 == 2)
                mapper.DeleteJob(job->GetId(), false);
            testsupport::ReportProgress();
        }
    } catch (...) {
    }
    // Leaves without running the exit handlers and static destructors of the test program.
    _exit(1);
}

TEST(JobStoreCrash, AKilledWriterLeavesConsistentLines)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("jobs-crash");
    std::mt19937 random(20240502);
    // All attempts share one folder, so each later writer starts from the file that a killed one
    // left.
    for (int attempt = 0; attempt < 4; ++attempt) {
        pid_t child =
            testsupport::StartChild([&] { WriteForever(folder, 17 + unsigned(attempt)); });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, 150'000, 550'000))
            << "the writer stopped on its own in attempt " << attempt;
    }

    testsupport::JobStore store(folder);
    EXPECT_EQ(store.Text("SELECT * FROM pragma_integrity_check;"), "ok");
    EXPECT_THAT(store.BrokenLines(), testing::IsEmpty());
    // An empty database would also have no broken lines.
    EXPECT_GT(store.Int("SELECT count(*) FROM recipients;"), 0) << "the writers got to write";
    // BrokenLines groups the rows of lines, so a job without a single line would escape it.
    EXPECT_EQ(store.Int("SELECT count(*) FROM jobs WHERE id NOT IN (SELECT job_id FROM lines);"),
              0);
}

} // namespace
