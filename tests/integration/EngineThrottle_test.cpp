// The sending limit of an outgoing account as the SMTP server sees it: a rule of N messages per
// minute on the one account of a job, the assembled engine sending to a real SMTP server
// (aiosmtpd) that is slow to answer and notes when each message arrived. The engine is stopped in
// the middle of a window and started again in the same process, once after a batch was sent and
// once while one is being sent; then the process ends while a batch is being sent, and a fresh
// process finishes the job. Every recipient arrives exactly once, and no sliding window of the
// rule's length, wherever it starts, holds more than N arrivals: the throttle's windows slide, so
// the server may count from any moment.
//
// The rule's shortest unit is a minute; so that the test takes seconds, the process clock (by
// which the job store dates deliveries) runs `Speed` times faster than the wall clock, and a
// window of the rule lasts a minute / `Speed` of the server's time.
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/ThrottleRule.h"
#include "mime/Message.h"
#include "senddaemon/SendDaemon.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/time/Clock.h"

#include "EngineTestSupport.h"
#include "support/KilledChild.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using testsupport::SmtpTestServer;

namespace {

constexpr int Limit = 4;
constexpr int Speed = 20;
constexpr auto Window = std::chrono::milliseconds(60'000 / Speed);
constexpr int RecipientCount = 7 * Limit;

using Arrivals = std::vector<std::chrono::system_clock::time_point>;

std::string RecipientAddress(int number)
{
    return "member" + std::to_string(number) + "@example.test";
}

// Local time from now on runs `Speed` times faster, whole seconds as the default clock gives.
// A forked child keeps the same clock, so the job store's dates agree across processes.
Clock::Function FastClock()
{
    const auto realStart = std::chrono::system_clock::now();
    const auto localStart = boost::posix_time::second_clock::local_time();
    return [realStart, localStart] {
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now() - realStart);
        auto now = localStart + boost::posix_time::microseconds(elapsed.count() * Speed);
        auto day = now.time_of_day();
        return boost::posix_time::ptime(
            now.date(), boost::posix_time::time_duration(day.hours(), day.minutes(), day.seconds()));
    };
}

// The arrival times of what the server accepted so far, in order.
Arrivals ArrivalTimes(const SmtpTestServer& server)
{
    Arrivals times;
    for (const auto& message : server.Messages())
        times.push_back(message.arrivedAt);
    std::sort(times.begin(), times.end());
    return times;
}

bool WaitFor(const std::function<bool()>& condition)
{
    return enginetest::WaitUntil(condition, std::chrono::seconds(60));
}

bool WaitForArrivals(const SmtpTestServer& server, std::size_t count)
{
    return WaitFor([&] { return server.Messages().size() >= count; });
}

// Every recipient of every job has its result: sent or given up.
bool JobsAreDone(EngineRegistry& registry)
{
    bool unsent = false;
    JobDaemon::GetJobManager(registry).ForEachJob(
        [&](JobDaemon::Job& job) { unsent = unsent || job.HasUnsentRecipients(); });
    return !unsent;
}

// The most arrivals within one window [t, t + Window) that begins at an arrival, and where.
std::pair<int, std::size_t> FullestWindow(const Arrivals& times)
{
    std::pair<int, std::size_t> fullest{0, 0};
    for (std::size_t first = 0, end = 0; first < times.size(); ++first) {
        end = std::max(end, first);
        while (end < times.size() && times[end] - times[first] < Window)
            ++end;
        fullest = std::max(fullest, {static_cast<int>(end - first), first});
    }
    return fullest;
}

// The account with its rule, a list that sends through it and a job for every recipient.
bool PrepareJob(EngineRegistry& registry, int port)
{
    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    const std::string account = enginetest::AddSmtpAccount(daemon, port);
    if (account.empty())
        return false;
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(registry);
    jobs.GetDeliveryThrottle().SetRules(account, {JobDaemon::ThrottleRule(Limit, 1)});
    std::vector<std::string> recipients;
    for (int number = 0; number < RecipientCount; ++number)
        recipients.push_back(RecipientAddress(number));
    enginetest::AddJob(registry, enginetest::AddSendingList(registry, "News", account), "Issue 1",
                       recipients);
    return true;
}

// Waits until half a window has passed since the last arrival: no batch is due before the
// window of the last one has ended, so this is its middle.
void SleepToMiddleOfWindow(const SmtpTestServer& server)
{
    Arrivals times = ArrivalTimes(server);
    std::this_thread::sleep_until(times.back() + Window / 2);
}

// The first application run: sets the job up and sends two windows' worth; stops and restarts the
// engine in the middle of a window, then again while a batch is being sent; ends while a later
// batch is being sent.
int RunFirstProcess(const SmtpTestServer& server)
{
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    enginetest::ScheduleNoFullCycle();
    // A message that failed is tried again a window later, within the test.
    SetSettingInt(60, Settings::Service::MinSendRetry);
    if (!PrepareJob(registry, server.Port()))
        return 10;
    Engine& engine = GetEngine();
    engine.Restart(false);
    if (!WaitForArrivals(server, 2 * Limit))
        return 11;
    SleepToMiddleOfWindow(server);
    engine.StopAll(false);
    engine.Restart(false);
    // The first message of a batch has arrived: the rest of it is still on its way.
    if (!WaitForArrivals(server, 3 * Limit + 1))
        return 12;
    engine.StopAll(false);
    engine.Restart(false);
    if (!WaitForArrivals(server, 4 * Limit + 1))
        return 13;
    engine.StopAll(false);
    registry.CloseStores();
    return 0;
}

TEST(EngineThrottle, NoWindowAtTheServerHoldsMoreThanTheLimitAcrossRestarts)
{
    std::string missing = SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SmtpTestServer server;
    // A slow server: a batch is still being sent when the engine stops.
    server.SetFaults(R"({"DATA_DELAY": 0.25})");
    Clock::Function wallClock = Clock::Instance().SetFunction(FastClock());

    ASSERT_EQ(testsupport::RunInChild([&] { return RunFirstProcess(server); }), 0)
        << "the first process failed: 10 in the set-up, 11 to 13 waiting for arrivals";
    const std::size_t firstRun = server.Messages().size();

    // The application started again.
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    Engine& engine = GetEngine();
    engine.Restart(false);
    EXPECT_TRUE(WaitForArrivals(server, RecipientCount));
    // Done means every result booked: a message failed by a stop has been sent again by then.
    EXPECT_TRUE(WaitFor([&] { return JobsAreDone(registry); }));
    engine.StopAll(false);
    registry.CloseStores();
    Clock::Instance().SetFunction(wallClock);

    std::map<std::string, int> received;
    for (const auto& message : server.Messages())
        for (const std::string& to : message.recipients)
            ++received[to];
    std::map<std::string, int> expected;
    for (int number = 0; number < RecipientCount; ++number)
        expected[RecipientAddress(number)] = 1;
    EXPECT_EQ(received, expected);

    Arrivals times = ArrivalTimes(server);
    auto [fullest, at] = FullestWindow(times);
    std::string timeline;
    for (const auto& time : times)
        timeline += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       time - times.front())
                                       .count()) +
                    " ";
    EXPECT_LE(fullest, Limit) << "arrival " << at << " begins a window of " << Window.count()
                              << " ms with " << fullest << " messages; the first run delivered "
                              << firstRun << "; arrivals (ms): " << timeline;
    std::printf("%zu of %d arrived in the first run; the fullest window held %d (limit %d); "
                "arrivals (ms): %s\n",
                firstRun, RecipientCount, fullest, Limit, timeline.c_str());
}

} // namespace
