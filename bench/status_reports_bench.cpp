// links: pursuivo_gui pursuivo_enginethreads Qt6::Widgets
// The status view's reports under load, offscreen: the outgoing mail report holding 2,000 jobs
// while a feeder thread raises 5,000 snapshot-changed signals a second; the event log fed 1,000
// lines a second; the event viewer opening a 100 MB log.txt. Reported: the GUI thread's time per
// tick (median and 99th percentile, painting included) and its CPU share; for the viewer the time
// to its first rows and the peak memory. PURSUIVO_BENCH_SECONDS shortens the feeds (default 60).
#include "gui/status/CEventLogCtrl.h"
#include "gui/status/CLogDetailsWindow.h"
#include "gui/status/COutgoingMailReportCtrl.h"

#include "engine/EngineRegistry.h"
#include "enginethreads/EngineAssembly.h"
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/LiveReport.h"
#include "utility/log/LogFile.h"
#include "utility/log/LogLine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeView>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs during static initialisation, before any benchmark body, so both variables are set by the
// time Application() builds the QApplication and the engine is installed. mkdtemp writes the
// chosen name into pattern in place, which is why pattern is what gets exported afterwards.
const bool environmentReady = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return false;
    setenv("PURSUIVO_DATA_DIR", pattern.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

// Built on the first call rather than at load time; each benchmark calls this before it creates a
// widget, and all of them share the one instance.
QApplication& Application()
{
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // have to be static rather than locals.
    static int argc = 1;
    static char name[] = "status-bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the process ends with it.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

// atoi gives 0 for text that is no number, so "abc", "0" and "-5" all become 1 second; only an
// unset variable gives 60.
int FeedSeconds()
{
    const char* text = std::getenv("PURSUIVO_BENCH_SECONDS");
    return text ? std::max(1, std::atoi(text)) : 60;
}

// RUSAGE_THREAD counts the calling thread alone, user and system time together. Both readings of a
// pair must therefore come from the GUI thread, and the feeder's own work stays out of the
// difference.
double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes a copy because it sorts. The index is share times the size, cut to a whole number: of 120
// values the median is index 60 and the 99th percentile index 118 (118.8 cut). The min keeps a
// share of 1 on the last value, and no values give 0.
double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

// Both vectors get one entry per tick, in the same order.
struct TickTimes {
    std::vector<double> total;  // the tick and the repaint, milliseconds
    std::vector<double> calls;  // the tick alone
};

// Every 500 ms: one tick and the repaint it causes, timed, until the deadline.
template <typename Tick>
TickTimes RunTicks(Clock::time_point end, Tick tick)
{
    TickTimes times;
    auto ms = [](Clock::duration span) {
        return std::chrono::duration<double, std::milli>(span).count();
    };
    while (Clock::now() < end) {
        // The wait counts from the end of the previous round, so a slow tick pushes the next one
        // back instead of bunching them; 60 seconds give at most 120 ticks. Capping the wait at
        // the deadline makes the last round run there, after which the loop ends.
        std::this_thread::sleep_until(std::min(end, Clock::now() + std::chrono::milliseconds(500)));
        const auto start = Clock::now();
        tick();
        const auto ticked = Clock::now();
        // Delivers the repaints the tick asked for, along with whatever else is queued for this
        // thread; this share appears in total but not in calls.
        QApplication::processEvents();
        times.calls.push_back(ms(ticked - start));
        times.total.push_back(ms(Clock::now() - start));
    }
    return times;
}

// cpu and wall must be seconds over the same span: 3 s of CPU in 60 s gives a share of 5 percent.
void Report(benchmark::State& state, const TickTimes& ticks, double cpu, double wall)
{
    state.counters["ticks"] = double(ticks.total.size());
    state.counters["tick_median_ms"] = Percentile(ticks.total, 0.5);
    state.counters["tick_p99_ms"] = Percentile(ticks.total, 0.99);
    state.counters["calls_median_ms"] = Percentile(ticks.calls, 0.5);
    state.counters["gui_cpu_share_pct"] = 100.0 * cpu / wall;
}

void BM_OutgoingReportUnderFeed(benchmark::State& state)
{
    Application();
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(registry);
    for (auto _ : state) {
        COutgoingMailReportCtrl report(jobs, registry.GetMailingLists(), nullptr, nullptr, nullptr);
        report.resize(1200, 400);
        report.show();
        JobDaemon::LiveReport& live = jobs.GetLiveReport();
        constexpr int kJobs = 2000;
        auto snapshot = [](int id, int sent) {
            return JobDaemon::LiveReport::JobSnapshot(id + 1, "Job " + std::to_string(id), 10000,
                                                      sent, sent / 10, 3, true, StringList(),
                                                      "Subject");
        };
        for (int id = 0; id < kJobs; ++id)
            live.SnapshotAdded(snapshot(id, 0));
        // The first tick and its painting happen before the clocks start, so filling the report
        // with its 2,000 jobs is not part of the tick figures.
        report.Tick();
        QApplication::processEvents();

        const int seconds = FeedSeconds();
        // The feeder and RunTicks share this deadline, so the load lasts as long as the measuring.
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::atomic<long> raised{0};
        std::thread feeder([&] {
            // The fixed seed gives the same sequence of jobs and counts in every run.
            std::mt19937 random(7);
            auto next = Clock::now();
            while (Clock::now() < end) {
                for (int i = 0; i < 50; ++i)
                    live.SnapshotChanged(snapshot(int(random() % kJobs), int(random() % 9000)));
                raised += 50;
                // 50 signals every 10 ms make 5,000 a second. The step is added to the planned
                // time, not to the present one, so a late round is followed by shorter waits and
                // the rate holds.
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
        const double cpuBefore = ThreadCpuSeconds();
        const auto wallStart = Clock::now();
        const TickTimes ticks = RunTicks(end, [&] { report.Tick(); });
        const double cpu = ThreadCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        // The feeder uses live, raised and snapshot by reference, so it must end before they go
        // out of scope; the join also makes raised final for the rate below.
        feeder.join();
        Report(state, ticks, cpu, wall);
        state.counters["signals_per_s"] = double(raised) / wall;
    }
}
BENCHMARK(BM_OutgoingReportUnderFeed)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EventLogFed1000LinesPerSecond(benchmark::State& state)
{
    Application();
    for (auto _ : state) {
        CEventLogCtrl log(nullptr, false);
        log.resize(800, 400);
        log.show();
        // A sixth of the feed time: 60 gives 10 seconds, and anything under 12 gives 1.
        const auto end = Clock::now() + std::chrono::seconds(std::max(1, FeedSeconds() / 6));
        std::thread feeder([&] {
            auto next = Clock::now();
            int line = 0;
            while (Clock::now() < end) {
                // 10 lines every 10 ms, added from the feeder thread while the GUI thread ticks
                // the same control.
                for (int i = 0; i < 10; ++i)
                    log.AddEvent("2026-12-14 10:00:00", LogLevel::Info,
                                 "Message " + std::to_string(++line) + " sent to ann@example.org");
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
        const double cpuBefore = ThreadCpuSeconds();
        const auto wallStart = Clock::now();
        const TickTimes ticks = RunTicks(end, [&] { log.Tick(); });
        const double cpu = ThreadCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        feeder.join();
        Report(state, ticks, cpu, wall);
        state.counters["rows"] = log.Model().rowCount();
    }
}
BENCHMARK(BM_EventLogFed1000LinesPerSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// On Linux ru_maxrss is in kilobytes and is the high-water mark of the whole process, so it never
// falls.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_EventViewerOpens100MB(benchmark::State& state)
{
    Application();
    {
        // The inner block closes the stream, so the whole log is on file before the viewer opens;
        // trunc drops whatever the log held before.
        std::ofstream out(GetLogFilePath(), std::ios::binary | std::ios::trunc);
        const std::string line = FormatLogLine(0, LogLevel::Info, "", std::string(90, 'x'));
        std::string block;
        for (int i = 0; i < 1000; ++i)
            block += line;
        // Stops with the first block that reaches 104,857,600 bytes, so the file may exceed that
        // by less than one block of 1,000 lines.
        for (std::size_t bytes = 0; bytes < 100u * 1024 * 1024; bytes += block.size())
            out << block;
    }
    for (auto _ : state) {
        const long before = PeakKilobytes();
        CLogDetailsWindow viewer;
        viewer.resize(800, 600);
        viewer.show();
        const auto start = Clock::now();
        viewer.Refresh();
        QApplication::processEvents();
        state.counters["first_rows_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.counters["rows"] = viewer.List()->model()->rowCount();
        // Growth over the peak reached before the viewer was made: memory that stays below an
        // earlier benchmark's peak adds nothing here.
        state.counters["peak_rss_growth_MB"] = double(PeakKilobytes() - before) / 1024.0;
    }
}
BENCHMARK(BM_EventViewerOpens100MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
