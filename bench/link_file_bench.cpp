// links: pursuivo_gui Qt6::Widgets
// A large "LinkTracker.dat" (63 MB by default, under the reader's 64 MB bound) as the program
// meets it at start: the file's reader alone, and the Click-Tracking tab opened over it offscreen,
// as the main window makes it. For each, in a child process of its own: the time until the links
// are read (for the tab: until its rows show), the longest time the GUI thread did not answer,
// and the peak memory. Usage: link_file_bench [MEGABYTES]
#include "clicktracking/LinkCollection.h"
#include "engine/TrackingLinkSource.h"
#include "gui/status/TrackingReportCtrl.h"

#include "BenchProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

using benchprocess::ScratchFolder;

// Links as the tab saves them, until the file holds `megabytes`; their count.
int WriteLinkFile(const std::filesystem::path& file, int megabytes)
{
    std::ofstream out(file, std::ios::binary);
    out << "<ObjectStreamRoot>\r\n<LinkTracker-LinkCollection>\r\n";
    const std::uintmax_t size = std::uintmax_t(megabytes) << 20;
    int count = 0;
    while (std::uintmax_t(out.tellp()) + 200 < size) {
        const std::string number = std::to_string(count);
        out << "<LinkTracker-Link id=\"spring offer " << number
            << "\" url=\"https://shop.example.com/catalogue/item/" << number
            << "?campaign=spring\" impressions=\"" << count % 977 << "\" clicks=\""
            << count % 131 << "\" remote-id=\"r" << number << "\"/>\r\n";
        ++count;
    }
    out << "</LinkTracker-LinkCollection>\r\n</ObjectStreamRoot>\r\n";
    return count;
}

// The longest gap between the GUI thread's turns at a 10 ms timer.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        clock_.start();
        timer_.start();
    }
    double LongestMs() const { return static_cast<double>(longest_) / 1e6; }

private:
    void Tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_ - 10'000'000);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

double ProcessorMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

bool ReadAlone(const std::filesystem::path& file, int count)
{
    LinkTracker::CLinkCollection links;
    links.Load(file);
    return links.GetCount() == count;
}

// The tab from its making until its rows show; the longest stall into `stallMs`.
bool OpenTab(int count, double& stallMs)
{
    int argc = 1;
    char name[] = "link_file_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    StallMeter stalls;
    const auto started = Clock::now();
    CTrackingReportCtrl tab;
    const double making = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    tab.show();
    while (tab.Filter()->rowCount() < count &&
           Clock::now() - started < std::chrono::minutes(10))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    stallMs = std::max(making, stalls.LongestMs());
    return tab.Filter()->rowCount() == count;
}

// Runs `work` in a child that writes its longest stall to a pipe.
benchprocess::Run MeasureInChild(const std::function<bool(double&)>& work, double& stallMs)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("no pipe");
    const benchprocess::Run run = benchprocess::RunInChild([&] {
        double stall = 0;
        const bool done = work(stall);
        (void)!write(ends[1], &stall, sizeof stall);
        return done;
    });
    if (read(ends[0], &stallMs, sizeof stallMs) != sizeof stallMs)
        stallMs = -1;
    close(ends[0]);
    close(ends[1]);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 63;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    try {
        ScratchFolder folder("pursuivo-links");
        setenv("PURSUIVO_DATA_DIR", folder.Path().c_str(), 1);
        const std::filesystem::path file = GetLinkTrackerFilePath();
        const int count = WriteLinkFile(file, megabytes);
        std::printf("LinkTracker.dat of %.1f MB, %d links\n",
                    double(std::filesystem::file_size(file)) / (1 << 20), count);
        // The reader's figure is its processor time: on a shared machine its wall time says more
        // about the other processes.
        double cpuMs = 0;
        const benchprocess::Run reader = MeasureInChild(
            [&](double& cpu) {
                const double before = ProcessorMs();
                const bool read = ReadAlone(file, count);
                cpu = ProcessorMs() - before;
                return read;
            },
            cpuMs);
        std::printf("reader alone: %.2f s of processor time (the child's whole run %.2f s), peak "
                    "%.0f MB\n",
                    cpuMs / 1000, reader.seconds, reader.peakMegabytes);
        double stallMs = 0;
        const benchprocess::Run tab =
            MeasureInChild([&](double& stall) { return OpenTab(count, stall); }, stallMs);
        std::printf("Click-Tracking tab: rows shown after %.2f s, longest GUI stall %.0f ms, "
                    "peak %.0f MB\n",
                    tab.seconds, stallMs, tab.peakMegabytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "link_file_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
