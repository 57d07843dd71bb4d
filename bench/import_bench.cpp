// links: pursuivo_lists Qt6::Widgets SQLite::SQLite3
// What a person waits for when importing a spreadsheet file through the Subscribers page, beside
// the sqlite3 shell's ".import --csv" of the same members into the same schema, in the same run.
// Ours: the page over a fresh data folder (offscreen), the import dialog with the file's
// assignment remembered, "Import" (read on a worker, records handed to the page in batches),
// then the sheet's OK (one commit to members.db3 with an action record per member). The shell:
// the same members as rows of the members table with their indexes. Each run happens in a child
// process, so its peak memory is the child's own; every run checks that all rows arrived.
//
// Usage: import_bench [ROWS] (default 1,000,000). Prints the phases of ours, its peak memory and
// the longest time the GUI thread did not answer, then the shell's time; its last line ends
// "ratio R", our time over the shell's. Run on a Release build without sanitizers.
#include "applydaemon/BuiltInRules.h"
#include "BenchImportFiles.h"
#include "BenchRegistry.h"
#include "engine/EngineRegistry.h"
#include "importexport/SqliteMappingRepository.h"
#include "jobdaemon/JobManagerStore.h"
#include "lists/CImportMembersDialog.h"
#include "lists/CListMembersProp2.h"
#include "utility/process/WaitPump.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pursuivo-import-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        folder_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(folder_); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }
    const std::filesystem::path& Path() const { return folder_; }

private:
    std::filesystem::path folder_;
};

struct PageRun {
    double importSeconds = 0;
    double commitSeconds = 0;
    double importStallMs = 0;
    double commitStallMs = 0;
    int stored = 0;
    int actions = 0;
};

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
    // The longest gap since the last call.
    double TakeLongestMs() { return static_cast<double>(std::exchange(longest_, 0)) / 1e6; }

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

PageRun ImportThroughPage(const std::filesystem::path& dataFolder, const std::string& csv)
{
    int argc = 1;
    char name[] = "import_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    ApplyDaemon::InstallBuiltInRuleSets();
    BenchRegistry registry(dataFolder);
    JobDaemon::RegisterJobStore(registry);
    RegisterIncomingMailManager(registry, ReceiveDaemon::CreateAccountByTypeName);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("import bench");
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
    list.SetIntField(DataLayer::ListColumn::ready, 1);
    list.GetMembers().AddCustomField("Company");
    list.GetMembers().AddCustomField("City");
    Import::SqliteMappingRepository(dataFolder / "import.db3")
        .Save(csv, {{"Email", "Email"},
                    {"First Name", "First-Name"},
                    {"Last Name", "Last-Name"},
                    {"Company", "Company"},
                    {"City", "City"}});

    CListMembersProp2 page(list, registry, {});
    page.show();
    QApplication::processEvents(); // the page painted once, as the person sees it before
    QTimer clickImport;
    clickImport.setInterval(5);
    QObject::connect(&clickImport, &QTimer::timeout, [&clickImport] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "importMembersDialog")
            return;
        clickImport.stop();
        dialog->findChild<QPushButton*>("ok")->click();
    });
    clickImport.start();
    // As the program does: waits for a worker run the GUI thread's events.
    SetWaitPump([] { QCoreApplication::processEvents(); });
    StallMeter stalls;
    PageRun result;
    const auto started = Clock::now();
    if (!RunImportMembersDialog(csv, page, dataFolder, &page))
        throw std::runtime_error("the import did not run");
    const auto imported = Clock::now();
    QApplication::processEvents();
    result.importStallMs = stalls.TakeLongestMs();
    page.Commit();
    const auto committed = Clock::now();
    QApplication::processEvents();
    result.commitStallMs = stalls.TakeLongestMs();
    result.importSeconds = std::chrono::duration<double>(imported - started).count();
    result.commitSeconds = std::chrono::duration<double>(committed - imported).count();
    result.stored = list.GetMembers().Count();
    result.actions = list.GetActions().GetCount();
    return result;
}

// Runs ours in a child; the child writes its figures to a pipe. Peak memory from wait4.
PageRun RunPageInChild(const std::filesystem::path& dataFolder, const std::string& csv,
                       double& peakMb)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        PageRun run;
        try {
            run = ImportThroughPage(dataFolder, csv);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "import failed: %s\n", error.what());
            _exit(1);
        }
        const bool written = write(pipeEnds[1], &run, sizeof run) == sizeof run;
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    PageRun run;
    const bool read = ::read(pipeEnds[0], &run, sizeof run) == sizeof run;
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the import through the page failed");
    peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    try {
        ScratchFolder folder;
        const auto data = folder / "data";
        std::filesystem::create_directories(data);
        const std::string csv = (folder / "subscribers.csv").string();
        benchimport::WriteSpreadsheetCsv(csv, count);
        double peakMb = 0;
        const PageRun page = RunPageInChild(data, csv, peakMb);
        if (page.stored != count || page.actions != count) {
            std::fprintf(stderr, "lost rows: %d stored, %d action records of %d\n", page.stored,
                         page.actions, count);
            return 1;
        }
        const double shell = benchimport::ImportThroughShell(folder.Path(), count);
        const double ours = page.importSeconds + page.commitSeconds;
        std::printf("rows %d\n", count);
        std::printf("page import %.2f s (longest GUI stall %.0f ms), commit %.2f s (longest GUI "
                    "stall %.0f ms), peak %.0f MB\n",
                    page.importSeconds, page.importStallMs, page.commitSeconds,
                    page.commitStallMs, peakMb);
        std::printf("sqlite3 .import %.2f s\n", shell);
        std::printf("ours %.2f s, sqlite3 .import %.2f s, ratio %.2f\n", ours, shell,
                    ours / shell);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "import_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
