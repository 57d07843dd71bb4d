// Crash safety of a broadcast: a job of 10,000 recipients goes to a real SMTP server (aiosmtpd)
// on loopback while the engine process is killed with SIGKILL at random moments and started again
// on the same data folder, until the job store holds no unsent recipient. Every recipient must
// arrive, and none twice except messages that were on the wire at a kill.
//
// Each run of the engine is a forked child: the engine registry is a process singleton, and a
// kill -9 of a real process is what leaves the files as a crash does.
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "mime/Message.h"
#include "senddaemon/SendDaemon.h"
#include "utility/runtime/LastError.h"

#include "EngineTestSupport.h"
#include "support/KilledChild.h"
#include "support/SmtpTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <utility>

using testsupport::SmtpTestServer;

namespace {

using namespace std::chrono_literals;

// Enough for six kills spread over the sending; on a busy two-core machine the engine under the
// sanitizers sends about 17 a second, and the test must end within ctest's time limit.
constexpr int RecipientCount = 3'000;
// Senders of the account. Each holds one connection and sends one message at a time on it (one
// MAIL, RCPT, DATA exchange, nothing pipelined across messages), and takes the next only once the
// last one's result is journalled and its file removed. So a kill can repeat at most one message
// per connection: the one on the wire, or the one the server accepted whose result is not yet
// booked. The bound on duplicates is kills x Connections.
constexpr int Connections = 2;
constexpr int Kills = 6;
// A job that sends nothing for this long of the engine's work (WorkClock: waits for a CPU on a
// busy machine do not count) is stuck (the engine sends dozens a second).
constexpr auto StallLimit = 30s;

std::string RecipientAddress(int index)
{
    char address[32];
    std::snprintf(address, sizeof address, "r%05d@example.test", index);
    return address;
}

// In a child: the account, the list and the job; exits 0 once they are stored.
int CreateBroadcast(int port)
{
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    enginetest::ScheduleNoFullCycle();
    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    const std::string account = enginetest::AddSmtpAccount(daemon, port);
    if (account.empty() ||
        !daemon.SetAccountValue(account, "MaxConnections", std::to_string(Connections))) {
        std::fprintf(stderr, "no account: %s\n", GetLastErrorMessage().c_str());
        return 1;
    }
    std::vector<std::string> recipients;
    for (int index = 0; index < RecipientCount; ++index)
        recipients.push_back(RecipientAddress(index));
    std::unique_ptr<JobDaemon::Job> job = enginetest::AddJob(
        registry, enginetest::AddSendingList(registry, "News", account), "Issue 7", recipients);
    const bool stored = job->GetRecipientCount() == RecipientCount;
    registry.CloseStores();
    return stored ? 0 : 2;
}

// The engine as the application runs it, on the data folder the earlier runs left.
void StartEngine(EngineRegistry& registry)
{
    InstallEngine(registry);
    enginetest::ScheduleNoFullCycle();
    // The scheduler's idle pacing (tens of milliseconds per recipient) would make the test last
    // many minutes; the order of its steps is the same without it.
    JobDaemon::GetJobManager(registry).SetSchedulerPacing(0ms);
    GetEngine().Restart(false);
}

// In the last child: the engine runs until the job store has no unsent recipient and the outbox
// is empty. 0 when done with every recipient booked as sent; 1 when the job did not finish in
// time (a stuck job); 2 when it finished with another count of sent recipients.
int RunToCompletion()
{
    EngineRegistry& registry = EngineRegistry::Instance();
    StartEngine(registry);
    JobDaemon::JobManager& manager = JobDaemon::GetJobManager(registry);
    int sent = 0;
    auto done = [&] {
        bool unsent = false;
        sent = 0;
        manager.ForEachJob([&](JobDaemon::Job& job) {
            unsent = unsent || job.HasUnsentRecipients();
            sent += job.GetSentCount();
        });
        return !unsent && enginetest::CountOutboxFiles(registry) == 0;
    };
    // Stuck: neither the sent count nor the outbox changed for a whole StallLimit.
    auto sinceChange = std::make_unique<testsupport::WorkClock>(getpid());
    std::pair<int, std::size_t> last{-1, 0};
    bool finished = done();
    while (!finished && sinceChange->Elapsed() < StallLimit) {
        std::this_thread::sleep_for(200ms);
        finished = done();
        std::pair<int, std::size_t> now{sent, enginetest::CountOutboxFiles(registry)};
        if (now != last) {
            last = now;
            sinceChange = std::make_unique<testsupport::WorkClock>(getpid());
        }
    }
    GetEngine().StopAll(false);
    registry.CloseStores();
    if (!finished)
        return 1;
    if (sent != RecipientCount) {
        std::fprintf(stderr, "the job store booked %d recipients as sent\n", sent);
        return 2;
    }
    return 0;
}

// One kill: once the server has `target` messages, after a random moment more (0: a random
// moment after the engine starts, mostly before sending resumes).
struct KillPlan {
    int target = 0;
};

std::vector<KillPlan> PlanKills(std::mt19937& random)
{
    std::vector<KillPlan> plans;
    const int stride = RecipientCount / (Kills + 1);
    for (int kill = 1; kill <= Kills; ++kill) {
        // Two of the kills hit the start-up: reopening the stores, repairing the outbox and
        // matching the queued messages with the job store.
        if (kill == 2 || kill == 5) {
            plans.push_back({0});
            continue;
        }
        std::uniform_int_distribution<int> jitter(-stride / 3, stride / 3);
        plans.push_back({kill * stride + jitter(random)});
    }
    return plans;
}

// False when the server saw no new message for a whole StallLimit of the engine's work (a busy
// machine does not count against it) before the target.
bool WaitForArrivals(const SmtpTestServer& server, int target, pid_t engine)
{
    testsupport::StallWatch stall(engine, StallLimit, server.CountMessages());
    for (;;) {
        const int count = server.CountMessages();
        if (count >= target)
            return true;
        if (stall.Stalled(count))
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

TEST(BroadcastCrash, EveryRecipientArrivesOnceAcrossKillsOfTheEngine)
{
    std::string missing = SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SmtpTestServer server;
    const int port = server.Port();
    ASSERT_EQ(testsupport::RunInChild([port] { return CreateBroadcast(port); }), 0);

    const unsigned seed = std::random_device()();
    std::cout << "[ broadcast crash ] seed " << seed << std::endl;
    std::mt19937 random(seed);
    int kills = 0;
    for (const KillPlan& plan : PlanKills(random)) {
        pid_t child = testsupport::StartChild([] {
            StartEngine(EngineRegistry::Instance());
            testsupport::ReportProgress(); // the engine runs
            for (;;)
                std::this_thread::sleep_for(1s);
        });
        ASSERT_GT(child, 0);
        if (plan.target == 0) {
            // A random moment of the engine's own work since it began.
            int status = 0;
            testsupport::WaitForWork(child, testsupport::WorkClock(child),
                                     std::chrono::microseconds(std::uniform_int_distribution<int>(
                                         10'000, 1'500'000)(random)),
                                     status);
        } else if (!WaitForArrivals(server, plan.target, child)) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            FAIL() << "the job stalled at " << server.CountMessages() << " arrivals (waiting for "
                   << plan.target << ") after " << kills << " kills";
        }
        const int before = server.CountMessages();
        ASSERT_TRUE(testsupport::KillAtRandom(child, random, 0, 250'000))
            << "the engine ended on its own";
        ++kills;
        std::cout << "[ broadcast crash ] kill " << kills << " after " << before
                  << " arrivals" << std::endl;
    }
    ASSERT_EQ(testsupport::RunInChild([] { return RunToCompletion(); }), 0)
        << "the job did not finish after the last restart (1), or not with every recipient "
           "booked as sent (2)";

    std::map<std::string, int> arrivals;
    int extraRecipients = 0;
    for (const auto& message : server.Messages()) {
        extraRecipients += static_cast<int>(message.recipients.size()) - 1;
        for (const std::string& to : message.recipients)
            ++arrivals[to];
    }
    int lost = 0;
    int duplicates = 0;
    for (int index = 0; index < RecipientCount; ++index) {
        auto found = arrivals.find(RecipientAddress(index));
        if (found == arrivals.end()) {
            ++lost;
            continue;
        }
        duplicates += found->second - 1;
    }
    std::cout << "[ broadcast crash ] " << kills << " kills, " << duplicates
              << " duplicate deliveries, " << lost << " lost" << std::endl;
    RecordProperty("kills", kills);
    RecordProperty("duplicates", duplicates);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(arrivals.size(), static_cast<std::size_t>(RecipientCount)) << "unknown addresses";
    EXPECT_EQ(extraRecipients, 0) << "a message went to several recipients";
    // Only what was on the wire at a kill goes twice (see Connections).
    EXPECT_LE(duplicates, kills * Connections);
}

} // namespace
