// links: pursuivo_controls Qt6::Widgets
// message_box_bench [RUNS] [LONG_LINE_BYTES]: how long the program's message box takes from the
// call until it is shown, laid out and painted, and the process's peak memory, for ordinary texts
// (a notice of one line, the import's box of 3 and of 1,000 refused rows) and then for a content
// of one line of LONG_LINE_BYTES (default a megabyte) of a file's row. Median and slowest of RUNS
// runs (default 30) after one to warm up. Run it offscreen, as the tests do:
//     QT_QPA_PLATFORM=offscreen build/bench/message_box_bench
// The same source builds against an older tree, so a change is measured beside the one before.
#include "controls/QtMessageBox.h"

#include "BenchDataFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A data folder of the bench's own: a box that cannot show all its text writes it to the log.
const bool dataFolderReady = benchdata::UseOwnDataFolder();

long PeakMemoryKb()
{
    long kb = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1)
                break;
        std::fclose(status);
    }
    return kb;
}

// Milliseconds from the call until the box is shown and painted; the box is then closed.
double ShowOnce(MessageBoxRequest request)
{
    QElapsedTimer clock;
    double shownMs = -1;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        box->grab();
        shownMs = double(clock.nsecsElapsed()) / 1e6;
        box->defaultButton()->click();
    });
    poll.start();
    clock.start();
    RunQtMessageBox(request);
    return shownMs;
}

void Measure(const char* name, const MessageBoxRequest& request, int runs)
{
    ShowOnce(request);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(ShowOnce(request));
    std::sort(times.begin(), times.end());
    std::printf("%-34s median %8.2f ms  slowest %8.2f ms  peak memory %7ld kB\n", name,
                times[times.size() / 2], times.back(), PeakMemoryKb());
    std::fflush(stdout);
}

MessageBoxRequest ImportBox(int refusedRows)
{
    MessageBoxRequest request;
    request.mainInstruction = std::to_string(refusedRows) + " rows were not imported.";
    for (int row = 0; row < refusedRows; ++row)
        request.content += "Not an e-mail address: \"row " + std::to_string(row) +
                           " of the spreadsheet, Ann Example\"\n";
    request.flags = MB_OK | MB_ICONWARNING;
    return request;
}

} // namespace

int main(int argc, char** argv)
{
    if (!dataFolderReady)
        return 1;
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::size_t longLine = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1 << 20;

    MessageBoxRequest notice;
    notice.mainInstruction = "The list \"Book Club\" was saved.";
    notice.flags = MB_OK | MB_ICONINFORMATION;
    Measure("a notice of one line", notice, runs);
    Measure("3 refused rows", ImportBox(3), runs);
    Measure("1,000 refused rows", ImportBox(1000), runs);

    MessageBoxRequest hostile;
    hostile.mainInstruction = "1 row was not imported.";
    hostile.content = std::string(longLine, 'x');
    hostile.flags = MB_OK | MB_ICONWARNING;
    const std::string name = "a row of " + std::to_string(longLine) + " bytes";
    Measure(name.c_str(), hostile, std::min(runs, 3));
    return 0;
}
