// links: pursuivo_lists Qt6::Widgets SQLite::SQLite3
// What a person waits for when importing a spreadsheet file through the Subscribers page, then
// exporting the list from the page, then writing the sent-messages report of a list whose log
// holds as many sent messages: each beside the sqlite3 shell doing the same work in the same run
// (".import --csv" into a staging table and one INSERT ... SELECT into members.db3's own schema
// with its indexes, "-csv" of the export's columns, "-html" of the report's columns from a table
// of the same actions; the shell's slower ".import --csv" straight into the table is printed too).
// Ours runs offscreen over a fresh data folder, with the program's wait window: the import
// dialog with the file's assignment remembered, "Import" (read on a worker, records handed to the
// page in batches), the sheet's OK (one commit to members.db3 with an action record per member),
// the page's Export, and the Reports page's Export of the sent messages to an HTML file. Each
// phase prints its time and the longest time the GUI thread did not answer (a 10 ms timer's
// longest gap). It all runs in a child process, so its peak memory is the child's own; every
// row, action record, exported line and report row is checked.
//
// Usage: import_bench [ROWS] (default 1,000,000). Its last lines end "ratio R", our time over
// the shell's, for the import, the export and the report. Run on a Release build without
// sanitizers.
#include "applydaemon/BuiltInRules.h"
#include "BenchImportFiles.h"
#include "BenchRegistry.h"
#include "engine/EngineRegistry.h"
#include "importexport/SqliteMappingRepository.h"
#include "jobdaemon/JobManagerStore.h"
#include "lists/CImportMembersDialog.h"
#include "lists/CListMembersProp2.h"
#include "lists/CListStatsProp.h"
#include "controls/WaitDialogView.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/SqliteMemberMapper.h"
#include "utility/process/WaitPump.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using benchprocess::CountOf;
using benchprocess::ScratchFolder;

struct PageRun {
    double importSeconds = 0;
    double commitSeconds = 0;
    double importCpuSeconds = 0; // every thread of the process
    double commitCpuSeconds = 0;
    double exportSeconds = 0;
    double reportSeconds = 0;
    double importStallMs = 0;
    double commitStallMs = 0;
    double exportStallMs = 0;
    double reportStallMs = 0;
    int stored = 0;
    int actions = 0;
    char ownerId[64] = {};
};

const std::time_t kFirstSent = 1714550400; // 2024-05-01 08:00 UTC

// The processor time of every thread of the process so far.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The sent messages of the report's list: one a second, from three kinds of source.
DataLayer::ActionEntry SentAction(int index)
{
    static const char* const sources[] = {"Broadcast: May news", "Follow-up: Welcome",
                                          "Response Message"};
    return {"reader" + std::to_string(index) + "@example.com", kFirstSent + index,
            sources[index % 3], DataLayer::CAction::typeSend};
}

// The longest gap between the GUI thread's turns at a 10 ms timer. A turn may also touch what the
// window's own painting touches (the list view reads its lists from the list store).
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
    void SetTouch(std::function<void()> touch) { touch_ = std::move(touch); }

private:
    void Tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_ - 10'000'000);
        last_ = now;
        if (touch_)
            touch_(); // a touch that waits delays the next turn, which counts it
    }
    QTimer timer_;
    std::function<void()> touch_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// A list whose action log holds `count` sent messages, for the report.
DataLayer::CMailingList MakeReportList(DataLayer::CMailingLists& lists, int count)
{
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("report bench");
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
    DataLayer::CActions log = list.GetActions();
    std::vector<DataLayer::ActionEntry> entries;
    for (int index = 0; index < count; ++index) {
        entries.push_back(SentAction(index));
        if (entries.size() == 10000 || index + 1 == count) {
            log.AppendWholeMany(entries);
            entries.clear();
        }
    }
    return list;
}

// The Reports page's Export of the sent messages, with the filters its options dialog sets for
// "All messages".
double ReportThroughPage(const DataLayer::CMailingList& list, const std::filesystem::path& file)
{
    ListReportDialogs dialogs;
    dialogs.sentMessagesOptions = [](DataLayer::IActionReportFilters& report, bool, QWidget*) {
        report.SetSourceFilter({}, true);
        report.SetEmailFilter({}, false);
        report.SetTypeFilter(DataLayer::CAction::GetTypeName(DataLayer::CAction::typeSend), false);
        return true;
    };
    dialogs.chooseExportFile = [&file](QWidget*) { return file.string(); };
    CListStatsProp reports(list, false, dialogs);
    reports.EnsureBuilt();
    reports.show();
    QApplication::processEvents();
    const auto started = Clock::now();
    reports.findChild<QPushButton*>("exportSentMessages")->click();
    return std::chrono::duration<double>(Clock::now() - started).count();
}

PageRun ImportThroughPage(const std::filesystem::path& dataFolder, const std::string& csv,
                          int count)
{
    int argc = 1;
    char name[] = "import_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    InstallWaitDialog();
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
    const DataLayer::CMailingList reportList = MakeReportList(lists, count);

    SubscribersPageServices services;
    const std::filesystem::path exported = dataFolder / "export.csv";
    services.chooseExportFile = [&exported](QWidget*) { return exported.string(); };
    CListMembersProp2 page(list, registry, services);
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
    const double cpuAtStart = ProcessCpuSeconds();
    const auto started = Clock::now();
    if (!RunImportMembersDialog(csv, page, dataFolder, &page))
        throw std::runtime_error("the import did not run");
    const auto imported = Clock::now();
    const double cpuAtImported = ProcessCpuSeconds();
    QApplication::processEvents();
    result.importStallMs = stalls.TakeLongestMs();
    const double cpuAtCommit = ProcessCpuSeconds();
    page.Commit();
    const auto committed = Clock::now();
    result.importCpuSeconds = cpuAtImported - cpuAtStart;
    result.commitCpuSeconds = ProcessCpuSeconds() - cpuAtCommit;
    QApplication::processEvents();
    result.commitStallMs = stalls.TakeLongestMs();
    result.importSeconds = std::chrono::duration<double>(imported - started).count();
    result.commitSeconds = std::chrono::duration<double>(committed - imported).count();
    result.stored = list.GetMembers().Count();
    result.actions = list.GetActions().GetCount();
    std::snprintf(result.ownerId, sizeof result.ownerId, "%s",
                  list.GetMembers().GetOwnerId().c_str());

    QApplication::processEvents();
    stalls.TakeLongestMs(); // the checks above are the bench's own
    const auto exportStarted = Clock::now();
    page.findChild<QPushButton*>("export")->click();
    result.exportSeconds = std::chrono::duration<double>(Clock::now() - exportStarted).count();
    QApplication::processEvents();
    result.exportStallMs = stalls.TakeLongestMs();
    if (CountOf(exported, "\r\n") != static_cast<std::uintmax_t>(count) + 1)
        throw std::runtime_error("the export lost lines");

    const std::filesystem::path report = dataFolder / "sent.html";
    // As the main window's list view does when it paints, the window reads a list's name.
    stalls.SetTouch([&list] { list.GetName(); });
    stalls.TakeLongestMs();
    result.reportSeconds = ReportThroughPage(reportList, report);
    QApplication::processEvents();
    result.reportStallMs = stalls.TakeLongestMs();
    stalls.SetTouch({});
    if (CountOf(report, "<tr><td>") != static_cast<std::uintmax_t>(count) + 1)
        throw std::runtime_error("the report lost rows");
    return result;
}

// Runs ours in a child; the child writes its figures to a pipe. Peak memory from wait4.
PageRun RunPageInChild(const std::filesystem::path& dataFolder, const std::string& csv,
                       int count, double& peakMb)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        PageRun run;
        try {
            run = ImportThroughPage(dataFolder, csv, count);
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

// The export's columns from the same members.db3, as `sqlite3 -csv` writes them.
double ExportThroughShell(const std::filesystem::path& database, const std::string& ownerId,
                          const std::filesystem::path& output, int count)
{
    const std::string query =
        "SELECT email AS Email, first AS \"First Name\", last AS \"Last Name\", CASE is_active "
        "WHEN 0 THEN 'Inactive' ELSE 'Active' END AS Status, COALESCE(date(subscribed_at), "
        "'(no info)') AS \"Subscribed on\", _cust_Company AS Company, _cust_City AS City FROM "
        "members WHERE owner_id = '" + ownerId + "' ORDER BY id;";
    const double seconds = benchprocess::RunSqliteShell({"-csv", "-header", database.string(), query}, output).seconds;
    if (CountOf(output, "\n") != static_cast<std::uintmax_t>(count) + 1)
        throw std::runtime_error("the shell's export lost lines");
    return seconds;
}

// The same sent messages as rows of a table, and the report's columns of them as `sqlite3 -html`
// writes them (the local time as the report's "%x %X" gives it in the C locale).
double ReportThroughShell(const std::filesystem::path& database,
                          const std::filesystem::path& output, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE actions (email TEXT, time INTEGER, source TEXT, type INTEGER);"
                     "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO actions VALUES (?, ?, ?, ?);", -1, &insert, nullptr);
    for (int index = 0; index < count; ++index) {
        const DataLayer::ActionEntry action = SentAction(index);
        sqlite3_bind_text(insert, 1, action.email.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, action.time);
        sqlite3_bind_text(insert, 3, action.source.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, action.type);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string query =
        "SELECT email AS Email, 'Send' AS Type, strftime('%m/%d/%y %H:%M:%S', time, 'unixepoch', "
        "'localtime') AS \"Date/Time\", source AS \"Source Hint\" FROM actions WHERE type = 4 "
        "ORDER BY rowid;";
    const double seconds = benchprocess::RunSqliteShell({"-html", "-header", database.string(), query}, output).seconds;
    if (CountOf(output, "<TR>") != static_cast<std::uintmax_t>(count) + 1)
        throw std::runtime_error("the shell's report lost rows");
    return seconds;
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
        const PageRun page = RunPageInChild(data, csv, count, peakMb);
        if (page.stored != count || page.actions != count) {
            std::fprintf(stderr, "lost rows: %d stored, %d action records of %d\n", page.stored,
                         page.actions, count);
            return 1;
        }
        const benchimport::ShellImport shell = benchimport::ImportThroughShell(folder.Path(), count);
        const double shellExport =
            ExportThroughShell(data / "members.db3", page.ownerId, folder / "shell.csv", count);
        const double shellReport =
            ReportThroughShell(folder / "actions.db3", folder / "shell.html", count);
        const double ours = page.importSeconds + page.commitSeconds;
        std::printf("rows %d\n", count);
        std::printf("page import %.2f s (processor %.2f s, longest GUI stall %.0f ms), commit %.2f s "
                    "(processor %.2f s, longest GUI stall %.0f ms), peak %.0f MB\n",
                    page.importSeconds, page.importCpuSeconds, page.importStallMs,
                    page.commitSeconds, page.commitCpuSeconds, page.commitStallMs, peakMb);
        std::printf("export %.2f s (longest GUI stall %.0f ms)\n", page.exportSeconds,
                    page.exportStallMs);
        std::printf("sent-messages report %.2f s (longest GUI stall %.0f ms)\n",
                    page.reportSeconds, page.reportStallMs);
        std::printf("sqlite3 .import into the table %.2f s (processor %.2f s, ratio %.2f), "
                    "into a staging table and INSERT ... SELECT %.2f s (processor %.2f s), -csv "
                    "%.2f s, -html %.2f s\n",
                    shell.direct.seconds, shell.direct.cpuSeconds, ours / shell.direct.seconds,
                    shell.staged.seconds, shell.staged.cpuSeconds, shellExport, shellReport);
        std::printf("import: ours %.2f s, sqlite3 .import into a staging table and INSERT ... "
                    "SELECT %.2f s, ratio %.2f\n",
                    ours, shell.staged.seconds, ours / shell.staged.seconds);
        std::printf("export: ours %.2f s, sqlite3 -csv %.2f s, ratio %.2f\n", page.exportSeconds,
                    shellExport, page.exportSeconds / shellExport);
        std::printf("report: ours %.2f s, sqlite3 -html %.2f s, ratio %.2f\n", page.reportSeconds,
                    shellReport, page.reportSeconds / shellReport);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "import_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
