// links: pursuivo_gui Qt6::Widgets
// help_page_bench [RUNS]: how long the help window holds its thread to show a page, and the
// process's peak memory after. Each page is shown in a fresh window, shown on the screen, once
// per run (default 3); medians of the processor time and of the wall time from Navigate until
// the window has laid the page out. Run it offscreen, as the tests do:
//     QT_QPA_PLATFORM=offscreen build/bench/help_page_bench
// The pages: a help topic of a few KB, a page of paragraphs of 190 KB, and a report of 2 MB (the
// rows a member report writes). The bench only uses what every build's help window offers, so
// that the same source, built at another commit, measures that commit beside this one.
#include "gui/help/CHelpWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBrowser>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double ProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// VmHWM of this process, in MB.
double PeakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

std::filesystem::path Write(const std::filesystem::path& folder, const char* name,
                            const std::string& page)
{
    std::ofstream(folder / name, std::ios::binary) << page;
    return folder / name;
}

std::string HelpTopic()
{
    std::string page = "<html><head><title>Pursuivo Help</title></head><body><h1>Options</h1>";
    for (int paragraph = 0; paragraph < 20; ++paragraph)
        page += "<p>The options sheet holds the settings of the whole program: the accounts, the "
                "schedule, the dial-up connection and how the program starts.</p>";
    return page + "</body></html>";
}

std::string Paragraphs(std::size_t size)
{
    std::string page = "<html><body>";
    while (page.size() < size)
        page += "<p>word word word word word word word word word word word word word</p>\n";
    return page + "</body></html>";
}

std::string Report(std::size_t size)
{
    std::string page = "<html>\n\t<head>\n\t\t<title>Pursuivo Report</title>\n\t</head>\n\t<body>\n"
                       "\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\n";
    for (int row = 0; page.size() < size; ++row)
        page += "\t\t\t<tr><td>member" + std::to_string(row) +
                "@example.test</td><td>Mary Smith</td><td>2026-12-17 22:49:56</td></tr>\n";
    return page + "\t\t</table>\n\t</body>\n</html>\n";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char folderName[] = "/tmp/help_page_bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(folderName);
    const std::pair<const char*, std::filesystem::path> pages[] = {
        {"help topic, 3 KB", Write(folder, "topic.htm", HelpTopic())},
        {"paragraphs, 190 KB", Write(folder, "paragraphs.htm", Paragraphs(190 * 1024))},
        {"report, 2 MB", Write(folder, "report.htm", Report((2 << 20) - 1024))},
    };
    for (const auto& [name, path] : pages) {
        std::vector<double> processor, wall;
        for (int run = 0; run < runs; ++run) {
            CHelpWindow window;
            window.show();
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            const double start = ProcessorMs();
            window.Navigate(QString::fromStdString(path.string()));
            window.grab(); // laid out and painted
            QApplication::processEvents();
            processor.push_back(ProcessorMs() - start);
            wall.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("%-20s processor %9.1f ms  wall %9.1f ms\n", name, Median(processor),
                    Median(wall));
    }
    std::printf("%-20s %.1f MB\n", "peak memory", PeakMb());
    std::filesystem::remove_all(folder);
    return 0;
}
