// links: pursuivo_lists pursuivo_enginethreads pursuivo_upgrade Qt6::Core SQLite::SQLite3
// runs: pursuivo
// window_bench [MEMBERS] (default 1,000,000): what a person waits for in the real program with a
// list of a million members, and how long the window would not answer meanwhile, beside the
// sqlite3 shell doing the same work in the same run. Run it under an X server of its own:
//     xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/window_bench
// The program runs in homes of its own under the bench's scratch folder, driven through its test
// driver socket as the journeys drive it; a second connection asks it something every 50 ms, and
// the longest round trip during a piece of work is that work's stall. The workloads:
//  1. start to the main window, an empty data folder and one with the list of MEMBERS members;
//  2. import: the file dialog, the import dialog's Import (the assignment of the columns
//     remembered), then the sheet's OK, against the shell's `.import --csv` into members.db3's
//     own schema;
//  3. the Subscribers tab until the member count shows, against the shell's count and first page:
//     clicked as soon as the sheet shows, and half a second after (a person's move to the tab);
//  4. the repaint after jumping to the last row, against the shell's last page;
//  5. the page's Export to CSV, against `sqlite3 -csv`;
//  6. the sent-messages report (MEMBERS action lines) exported as HTML, against `sqlite3 -html`
//     of the same lines;
//  7. Find by text on the Subscribers page until the one match (the last member but one) is
//     selected, against the shell's `LIKE` over the same columns run right after each find;
//  8. deleting another list, of 20,000 members, from its question's Yes until its row is gone;
//  9. the first message editor of the run: opening it, then switching its body to HTML until the
//     page shows; once at once after the other work, once in a program left alone for ten
//     seconds after its start (the stall of those seconds, and whether the browser engine
//     started meanwhile, are printed too).
// window_bench --first-editor [LABEL=PROGRAM...] measures instead, over a list of 1,000 members,
// this build's program beside each PROGRAM (another build's), the runs interleaved: the start to
// the main window; the program left alone 8 s (its stall, its resident memory, its child
// processes and theirs); then the first editor's opening and its switch to HTML; the first
// editor opened at once after the start, switched at once or after a person's pause of 1 s; and
// a bare Qt program's own start of the browser engine (webengine_blank_bench, built beside this
// bench) as the limit of a switch. window_bench --start [LABEL=PROGRAM...] runs only the starts,
// with where the GUI thread's time went until the main window. WINDOW_BENCH_RUNS=N sets the runs
// of both (default 5).
// WINDOW_BENCH_KEEP=1 keeps the scratch folder (its homes, files and the program's output) at the
// end. Each is measured through the driver's requests only, so the bench measures whatever the
// program does behind them. Every result is checked for all its rows.
#include "BenchDriver.h"
#include "BenchImportFiles.h"
#include "BenchProcess.h"
#include "BenchRegistry.h"

#include "datalayer/CAction.h"
#include "enginethreads/SendDaemonStore.h"
#include "importexport/SqliteMappingRepository.h"
#include "jobdaemon/JobManagerStore.h"
#include "memberdaemon/AddressKeys.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "senddaemon/SendDaemon.h"
#include "upgrade/EngineUpgradeEnvironment.h"
#include "utility/runtime/LastError.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchdriver::Clock;
using benchdriver::Home;
using benchdriver::Program;
using benchdriver::SecondsSince;
using namespace std::chrono_literals;

constexpr int kRuns = 3;
constexpr int kFirstPageRows = 40;
constexpr int kDeletedListMembers = 20'000;
const QString kListName = "Million";

// One list of kDeletedListMembers members for each run to delete.
QString DeletedListName(int run)
{
    return QString("Twenty thousand %1").arg(run + 1);
}

// The program of this build folder, unless $PURSUIVO_PROGRAM names another.
std::filesystem::path ProgramPath()
{
    const char* given = std::getenv("PURSUIVO_PROGRAM");
    return given ? given : PURSUIVO_PROGRAM;
}

struct Figure {
    std::vector<double> seconds;
    std::vector<double> stallsMs;
    void Add(double time, double stall)
    {
        seconds.push_back(time);
        stallsMs.push_back(stall);
    }
};

std::string Range(std::vector<double> values, double scale, const char* format)
{
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    char text[64];
    if (values.front() * scale == values.back() * scale || values.size() == 1)
        std::snprintf(text, sizeof text, format, values.front() * scale);
    else {
        char low[32], high[32];
        std::snprintf(low, sizeof low, format, values.front() * scale);
        std::snprintf(high, sizeof high, format, values.back() * scale);
        std::snprintf(text, sizeof text, "%s-%s", low, high);
    }
    return text;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}


// A list of `count` members of its own.
void AddListWithMembers(DataLayer::CMailingLists& lists, const QString& name, int count)
{
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName(name.toStdString());
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
    list.SetIntField(DataLayer::ListColumn::ready, 1);
    std::vector<MemberDaemon::MemberRecordPointer> members;
    for (int index = 0; index < count; ++index) {
        const benchimport::Row row = benchimport::MakeRow(index);
        auto member = std::make_shared<MemberDaemon::MemberRecord>();
        member->SetEmail(row.email);
        member->SetFirstName(row.first);
        member->SetLastName(row.last);
        members.push_back(std::move(member));
    }
    list.GetMembers().InsertMany(members, {});
}

// The lists the runs delete, each of kDeletedListMembers members of their own.
void AddListsToDelete(DataLayer::CMailingLists& lists)
{
    for (int run = 0; run < kRuns; ++run)
        AddListWithMembers(lists, DeletedListName(run), kDeletedListMembers);
}

// The list the program will fill, with its two custom fields, the import's remembered column
// assignment for the file, and `members` sent-message actions in its action log. The program is
// not running. Returns the list's owner id in the members file.
std::string PrepareDataFolder(const Home& home, const std::filesystem::path& csv, int members)
{
    // The settings of the home's data folder: it is marked current, as the program's first start
    // marks a new folder, so that the program converts nothing when it starts on the list.
    setenv("PURSUIVO_DATA_DIR", home.DataFolder().c_str(), 1);
    Upgrade::MarkNewDataFolderCurrent();
    BenchRegistry registry(home.DataFolder());
    JobDaemon::RegisterJobStore(registry);
    RegisterIncomingMailManager(registry, ReceiveDaemon::CreateAccountByTypeName);
    RegisterSendDaemonStore(registry);
    // The list sends through a server of its own, as a list that a person saves must.
    SendDaemon::CSendDaemon& sender = GetRegistrySendDaemon(registry);
    std::string server;
    if (!sender.AddAccount(server) || !sender.SetAccountValue(server, "HostName", "127.0.0.1"))
        throw std::runtime_error("no outgoing server: " + GetLastErrorMessage());
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetOutgoingAccountIds(server);
    list.SetName(kListName.toStdString());
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
    list.SetIntField(DataLayer::ListColumn::ready, 1);
    list.GetMembers().AddCustomField("Company");
    list.GetMembers().AddCustomField("City");
    Import::SqliteMappingRepository(home.DataFolder() / "import.db3")
        .Save(csv.string(), {{"Email", "Email"},
                             {"First Name", "First-Name"},
                             {"Last Name", "Last-Name"},
                             {"Company", "Company"},
                             {"City", "City"}});
    std::vector<DataLayer::ActionEntry> batch;
    const std::int64_t firstTime = 1714557600; // 2024-05-01 10:00 UTC
    for (int index = 0; index < members; ++index) {
        batch.push_back({benchimport::MakeRow(index).email, firstTime + index / 100,
                         "Broadcast: May news", DataLayer::CAction::typeSend});
        if (batch.size() == 10'000 || index + 1 == members) {
            list.GetActions().AppendWholeMany(batch);
            batch.clear();
        }
    }
    const std::string owner = list.GetMembers().GetOwnerId();
    AddListsToDelete(lists);
    registry.CloseStores();
    unsetenv("PURSUIVO_DATA_DIR");
    return owner;
}

// The same action lines as a table of SQLite, for the shell's HTML.
void WriteActionsTable(const std::filesystem::path& database, int members)
{
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE actions (time TEXT, email TEXT, source TEXT, type TEXT); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO actions VALUES (datetime(?, 'unixepoch'), ?, "
                       "'Broadcast: May news', 'Send')",
                       -1, &insert, nullptr);
    for (int index = 0; index < members; ++index) {
        const std::string email = benchimport::MakeRow(index).email;
        sqlite3_bind_int64(insert, 1, 1714557600 + index / 100);
        sqlite3_bind_text(insert, 2, email.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

bool ShowsCount(const QJsonObject& count, int members)
{
    return count["text"].toString() == QString::number(members);
}

// The main window's row of the list; -1 when it shows no such list.
int ListRow(Program& program, const QString& name)
{
    const QJsonArray rows = program.State("listIconView")["cells"].toArray();
    for (int index = 0; index < rows.size(); ++index)
        if (rows[index].toArray().first().toString() == name)
            return index;
    return -1;
}

void OpenListSheet(Program& program)
{
    program.WaitForWidget("listIconView");
    program.Expect(
        {{"op", "select"}, {"target", "listIconView"}, {"row", ListRow(program, kListName)}});
    program.Click("actionEdit");
    program.WaitForWidget("listPropertySheet/pages");
}

struct Figures {
    Figure startEmpty, startFull, importPage, importCommit, tabAtOnce, tabCount, jump, grab,
        exportCsv, report, find, deleteList, openEditor, htmlSwitch, idleStart, openPrepared,
        htmlPrepared;
    double shellImport = 0, shellImportDirect = 0, shellCount = 0, shellJump = 0, shellExport = 0,
           shellReport = 0;
    std::vector<double> shellFinds; // the shell's search right after each find of the program
    int engineStartedIdle = 0; // runs whose program started the browser engine while left alone
};

// The start's wall time, and in place of a stall the processor seconds taken until then.
void MeasureStart(const std::filesystem::path& executable, const Home& home, Figure& figure)
{
    for (int run = 0; run < kRuns; ++run) {
        Program program(executable, home);
        figure.Add(program.WaitForMainWindow(), program.StartCpuSeconds() * 1000);
        program.Terminate();
    }
}

void ImportThroughDialog(Program& program, const std::filesystem::path& csv, int members, Figures& figures)
{
    OpenListSheet(program);
    program.ShowTab("listPropertySheet/pages", "Subscribers");
    program.WaitForWidget("subscribersPage");
    program.Click("subscribersPage/importFromFile");
    program.ChooseFile(csv, "Open");
    program.WaitForWidget("importMembersDialog/ok");
    const auto started = Clock::now();
    program.Click("importMembersDialog/ok");
    program.WaitUntil("subscribersPage/subscriberCount",
                      [members](const QJsonObject& count) { return ShowsCount(count, members); });
    const auto imported = Clock::now();
    program.WaitForWidget("listPropertySheet/ok");
    const auto committing = Clock::now();
    program.Click("listPropertySheet/ok");
    program.WaitForMainWindowAlone();
    const auto committed = Clock::now();
    figures.importPage.Add(std::chrono::duration<double>(imported - started).count(),
                           program.LongestStallMs(started, imported));
    figures.importCommit.Add(std::chrono::duration<double>(committed - committing).count(),
                             program.LongestStallMs(committing, committed));
}

// The sheet opened and its Subscribers tab shown, until the count shows: the tab clicked as soon
// as the sheet shows, or after `pause` (a person's move to the tab).
void ShowSubscribersTab(Program& program, int members, std::chrono::milliseconds pause,
                        Figure& figure)
{
    OpenListSheet(program);
    std::this_thread::sleep_for(pause);
    const auto started = Clock::now();
    program.ShowTab("listPropertySheet/pages", "Subscribers");
    program.WaitUntil(
        "subscribersPage/subscriberCount",
        [members](const QJsonObject& count) { return ShowsCount(count, members); }, 1ms);
    const auto ended = Clock::now();
    figure.Add(std::chrono::duration<double>(ended - started).count(),
               program.LongestStallMs(started, ended));
}

// Then the jump to the last row and the paint of the page that shows it (a picture of the page
// paints every shown row), beside a paint without the jump.
void JumpToLastRow(Program& program, const std::filesystem::path& scratch, int members,
                   Figures& figures)
{
    const QString picture = QString::fromStdString((scratch / "window.bmp").string());
    auto started = Clock::now();
    program.Expect({{"op", "grab"}, {"target", "subscribersPage"}, {"file", picture}});
    figures.grab.Add(SecondsSince(started), 0);
    started = Clock::now();
    program.Expect(
        {{"op", "select"}, {"target", "subscribersPage/subscribers"}, {"row", members - 1}});
    program.Expect({{"op", "grab"}, {"target", "subscribersPage"}, {"file", picture}});
    const auto ended = Clock::now();
    figures.jump.Add(std::chrono::duration<double>(ended - started).count(),
                     program.LongestStallMs(started, ended));
}

// The text the Find looks for: the address of the last member but one, so that the whole list is
// searched and the match lies near its end.
QString FindText(int members)
{
    return QString::fromStdString(benchimport::MakeRow(members - 2).email);
}

// The members table's columns that Find searches: all but the id, the owner, the flags and the
// address's key.
std::vector<std::string> SearchedColumns(const std::filesystem::path& database)
{
    static const std::set<std::string> skipped = {"id",
                                                  "owner_id",
                                                  "is_active",
                                                  "current_fup_status",
                                                  "is_fup_stopped",
                                                  MemberDaemon::kAddressKeyColumn};
    sqlite3* db = nullptr;
    sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* columns = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('members');", -1, &columns, nullptr);
    std::vector<std::string> names;
    while (sqlite3_step(columns) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(columns, 0));
        if (!skipped.contains(name))
            names.push_back(name);
    }
    sqlite3_finalize(columns);
    sqlite3_close(db);
    return names;
}

// The shell's same search: the owner's members whose searched columns contain the text.
benchprocess::Run ShellFind(const std::filesystem::path& scratch,
                            const std::filesystem::path& members, const std::string& owner,
                            int count)
{
    std::string anyColumn;
    for (const std::string& column : SearchedColumns(members))
        anyColumn += (anyColumn.empty() ? "\"" : " OR \"") + column + "\" LIKE '%" +
                     FindText(count).toStdString() + "%'";
    const benchprocess::Run run = benchprocess::RunSqliteShell(
        {members.string(),
         "SELECT id FROM members WHERE owner_id = '" + owner + "' AND (" + anyColumn + ");"},
        scratch / "shell.txt");
    if (benchprocess::CountOf(scratch / "shell.txt", "\n") != 1)
        throw std::runtime_error("the shell's find found other than one member");
    return run;
}

// From the Find dialog's Find until the match is the table's current row and the page takes
// clicks again; then the shell's same search at once, so that both meet the same load.
void FindMember(Program& program, const std::filesystem::path& scratch, const Home& home,
                const std::string& owner, int members, Figures& figures)
{
    program.Click("subscribersPage/find");
    program.WaitForWidget("findMemberDialog/query");
    program.Type("findMemberDialog/query", FindText(members));
    if (program.State("findMemberDialog/onlyEmails")["checked"].toBool())
        program.Click("findMemberDialog/onlyEmails");
    const auto started = Clock::now();
    program.Click("findMemberDialog/ok");
    program.WaitUntil("subscribersPage/subscribers", [members](const QJsonObject& table) {
        return table["currentRow"].toInt() == members - 2;
    });
    program.WaitForWidget("subscribersPage/find");
    const auto ended = Clock::now();
    figures.find.Add(std::chrono::duration<double>(ended - started).count(),
                     program.LongestStallMs(started, ended));
    figures.shellFinds.push_back(
        ShellFind(scratch, home.DataFolder() / "members.db3", owner, members).seconds);
}

// From the question's Yes until the list's row is gone and the main window takes clicks again.
void DeleteList(Program& program, const QString& name, Figures& figures)
{
    program.WaitForWidget("listIconView");
    const int row = ListRow(program, name);
    if (row < 0)
        throw std::runtime_error("no list to delete: " + name.toStdString());
    program.Expect({{"op", "select"}, {"target", "listIconView"}, {"row", row}});
    program.Click("actionDelete");
    program.WaitForWidget("messageBox/Yes");
    const auto started = Clock::now();
    program.Click("messageBox/Yes");
    program.WaitUntil("listIconView",
                      [&program, &name](const QJsonObject&) { return ListRow(program, name) < 0; });
    program.WaitForMainWindowAlone();
    const auto ended = Clock::now();
    figures.deleteList.Add(std::chrono::duration<double>(ended - started).count(),
                           program.LongestStallMs(started, ended));
}

// The run's first editor: opened from the main window, then its body switched to HTML until the
// editor's page is loaded and the window's title says HTML.
void SwitchFirstEditorToHtml(Program& program, Figure& opening, Figure& switching)
{
    auto started = Clock::now();
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    auto ended = Clock::now();
    opening.Add(std::chrono::duration<double>(ended - started).count(),
                program.LongestStallMs(started, ended));
    started = Clock::now();
    program.Type("messageEditorWindow/ID_FORMAT", "HTML");
    program.WaitUntil("messageEditorWindow/htmlEditor", [](const QJsonObject& editor) {
        return editor["visible"].toBool() && !editor["url"].toString().isEmpty() &&
               editor["title"].toString().endsWith("(HTML)");
    });
    ended = Clock::now();
    switching.Add(std::chrono::duration<double>(ended - started).count(),
                  program.LongestStallMs(started, ended));
}

// A person who pauses after the start: the program left alone (whether its browser engine
// started meanwhile is counted), then the first editor.
void PauseThenFirstEditor(Program& program, Figures& figures)
{
    const auto started = Clock::now();
    std::this_thread::sleep_for(10s);
    const auto ended = Clock::now();
    if (program.HasChildProcess("QtWebEngineProc"))
        ++figures.engineStartedIdle;
    figures.idleStart.Add(std::chrono::duration<double>(ended - started).count(),
                          program.LongestStallMs(started, ended));
    SwitchFirstEditorToHtml(program, figures.openPrepared, figures.htmlPrepared);
}

// Until the command's button takes clicks again with its file written, and the sheet is back.
void WaitForFileWritten(Program& program, const QString& button, const std::filesystem::path& file)
{
    program.WaitUntil(button, [&file](const QJsonObject& state) {
        return std::filesystem::exists(file) && state["enabled"].toBool();
    });
    program.WaitForWidget("listPropertySheet/ok");
}

void Export(Program& program, const std::filesystem::path& file, int members, Figures& figures)
{
    std::filesystem::remove(file);
    program.Click("subscribersPage/export");
    program.WaitForWidget("fileNameEdit");
    program.Type("fileNameEdit", QString::fromStdString(file.string()));
    const auto started = Clock::now();
    program.Click("buttonBox/Save");
    WaitForFileWritten(program, "subscribersPage/export", file);
    const auto ended = Clock::now();
    if (benchprocess::CountOf(file, "\n") != std::uintmax_t(members) + 1)
        throw std::runtime_error("the export lost rows");
    figures.exportCsv.Add(std::chrono::duration<double>(ended - started).count(),
                          program.LongestStallMs(started, ended));
}

void Report(Program& program, const std::filesystem::path& file, int members, Figures& figures)
{
    std::filesystem::remove(file);
    program.ShowTab("listPropertySheet/pages", "Reports");
    program.WaitForWidget("listReportsPage/exportSentMessages");
    program.Click("listReportsPage/exportSentMessages");
    program.ChooseFile(file, "Save");
    program.WaitForWidget("Generate");
    if (!program.State("all")["checked"].toBool())
        program.Click("all");
    const auto started = Clock::now();
    program.Click("Generate");
    WaitForFileWritten(program, "listReportsPage/exportSentMessages", file);
    const auto ended = Clock::now();
    const std::uintmax_t rows = benchprocess::CountOf(file, "<tr");
    if (rows < std::uintmax_t(members))
        throw std::runtime_error("the report lost rows: " + std::to_string(rows));
    figures.report.Add(std::chrono::duration<double>(ended - started).count(),
                       program.LongestStallMs(started, ended));
}

void RunShell(const std::filesystem::path& scratch, const std::filesystem::path& members,
              const std::string& owner, int count, Figures& figures)
{
    const benchimport::ShellImport shellImport = benchimport::ImportThroughShell(scratch, count);
    figures.shellImport = shellImport.staged.seconds;
    figures.shellImportDirect = shellImport.direct.seconds;
    const std::string list = " FROM members WHERE owner_id = '" + owner + "'";
    const std::string rowColumns = "SELECT email, first, last, is_active, subscribed_at" + list;
    figures.shellCount =
        benchprocess::MedianOfThree([&] {
            return benchprocess::RunSqliteShell(
                {members.string(), "SELECT count(*)" + list + ";" + rowColumns +
                                       " ORDER BY id LIMIT " + std::to_string(kFirstPageRows)},
                scratch / "shell.txt");
        }).seconds;
    figures.shellJump =
        benchprocess::MedianOfThree([&] {
            return benchprocess::RunSqliteShell(
                {members.string(), rowColumns + " ORDER BY id LIMIT " +
                                       std::to_string(kFirstPageRows) + " OFFSET " +
                                       std::to_string(count - kFirstPageRows)},
                scratch / "shell.txt");
        }).seconds;
    const std::string exportQuery =
        "SELECT email AS Email, first AS \"First Name\", last AS \"Last Name\", CASE is_active "
        "WHEN 0 THEN 'Inactive' ELSE 'Active' END AS Status, COALESCE(date(subscribed_at), "
        "'(no info)') AS \"Subscribed on\", _cust_Company AS Company, _cust_City AS City" +
        list + " ORDER BY id;";
    figures.shellExport = benchprocess::MedianOfThree([&] {
                              return benchprocess::RunSqliteShell(
                                  {"-csv", "-header", members.string(), exportQuery},
                                  scratch / "shell.csv");
                          }).seconds;
    if (benchprocess::CountOf(scratch / "shell.csv", "\n") != std::uintmax_t(count) + 1)
        throw std::runtime_error("the shell's CSV lost rows");
    const std::filesystem::path actions = scratch / "actions.db3";
    WriteActionsTable(actions, count);
    figures.shellReport = benchprocess::MedianOfThree([&] {
                              return benchprocess::RunSqliteShell(
                                  {"-html", actions.string(),
                                   "SELECT time, email, source, type FROM actions ORDER BY rowid"},
                                  scratch / "shell.html");
                          }).seconds;
}

void Print(const Figures& figures, int members)
{
    const auto line = [](const char* work, const Figure& ours, double shell,
                         const char* second = "stall") {
        const double median = Median(ours.seconds);
        std::printf("%-46s %14s s  %s %10s ms", work, Range(ours.seconds, 1, "%.3f").c_str(),
                    second, Range(ours.stallsMs, 1, "%.0f").c_str());
        if (shell > 0)
            std::printf("  shell %.3f s  ratio %.2f", shell, median / shell);
        std::printf("\n");
    };
    std::printf("%d members, %d runs each (ranges over the runs; ratios of the medians)\n",
                members, kRuns);
    // For the starts: the processor time of all the program's threads until the main window.
    line("start to the main window, empty folder", figures.startEmpty, 0, "  CPU");
    line("start to the main window, the list", figures.startFull, 0, "  CPU");
    Figure import;
    for (std::size_t run = 0; run < figures.importPage.seconds.size(); ++run)
        import.Add(figures.importPage.seconds[run] + figures.importCommit.seconds[run],
                   std::max(figures.importPage.stallsMs[run], figures.importCommit.stallsMs[run]));
    line("import: Import in the dialog", figures.importPage, 0);
    line("import: the sheet's OK", figures.importCommit, 0);
    line("import: both (shell: .import, INSERT ... SELECT)", import, figures.shellImport);
    std::printf("%-46s shell %.3f s  ratio %.2f\n", "import: both, beside the shell's .import alone",
                figures.shellImportDirect, Median(import.seconds) / figures.shellImportDirect);
    line("Subscribers tab at once, until the count shows", figures.tabAtOnce, figures.shellCount);
    line("Subscribers tab after 0.5 s, until the count", figures.tabCount, figures.shellCount);
    line("paint of the page (no jump)", figures.grab, 0);
    line("jump to the last row and paint", figures.jump, figures.shellJump);
    line("export (CSV)", figures.exportCsv, figures.shellExport);
    line("sent-messages report (HTML)", figures.report, figures.shellReport);
    line("Find by text, until the match is selected", figures.find, Median(figures.shellFinds));
    std::vector<double> findRatios;
    for (std::size_t run = 0; run < figures.find.seconds.size(); ++run)
        findRatios.push_back(figures.find.seconds[run] / figures.shellFinds[run]);
    std::printf("  each find over the shell's search right after it: %.2f (%s)\n",
                Median(findRatios), Range(findRatios, 1, "%.2f").c_str());
    line("delete a list of 20,000 members", figures.deleteList, 0);
    line("open the first editor", figures.openEditor, 0);
    line("switch the first editor to HTML", figures.htmlSwitch, 0);
    line("10 s idle after start", figures.idleStart, 0);
    std::printf("  the browser engine started while idle in %d of %zu runs\n",
                figures.engineStartedIdle, figures.idleStart.seconds.size());
    line("then open the first editor", figures.openPrepared, 0);
    line("then switch it to HTML", figures.htmlPrepared, 0);
}

// --first-editor: the browser views' cost where a person meets it, each program of the run beside
// the others, interleaved.
// WINDOW_BENCH_RUNS=N runs N rounds instead.
int EditorRuns()
{
    const char* given = std::getenv("WINDOW_BENCH_RUNS");
    return given ? std::max(1, std::atoi(given)) : 5;
}
constexpr int kSmallListMembers = 1'000;
constexpr auto kLeftAlone = 8s;
constexpr auto kPersonsPause = 1s;

struct ComparedProgram {
    std::string label;
    std::filesystem::path executable;
    std::unique_ptr<Home> home;
    Figure start, leftAlone, openAfterIdle, switchAfterIdle, openAtOnce, switchAtOnce,
        switchAfterPause;
    std::vector<double> residentMb, childProcesses, childrenMb;
    // The GUI thread until the main window: on a processor, waiting for one, blocked.
    std::vector<double> guiRunning, guiWaiting, guiBlocked;
};

// Until the program's main window shows.
void RecordStart(ComparedProgram& compared, Program& program)
{
    const double seconds = program.WaitForMainWindow();
    compared.start.Add(seconds, program.StartCpuSeconds() * 1000);
    const Program::ThreadTimes gui = program.StartGuiThreadTimes();
    compared.guiRunning.push_back(gui.runningSeconds);
    compared.guiWaiting.push_back(gui.waitingSeconds);
    compared.guiBlocked.push_back(seconds - gui.runningSeconds - gui.waitingSeconds);
}

// A data folder with one list of `members` members, as the program left it.
void PrepareSmallList(const std::filesystem::path& executable, const Home& home, int members)
{
    setenv("PURSUIVO_DATA_DIR", home.DataFolder().c_str(), 1);
    Upgrade::MarkNewDataFolderCurrent();
    {
        BenchRegistry registry(home.DataFolder());
        AddListWithMembers(registry.GetMailingLists(), kListName, members);
        registry.CloseStores();
    }
    unsetenv("PURSUIVO_DATA_DIR");
    // The first start makes the stores that are missing.
    Program program(executable, home);
    program.WaitForMainWindow();
    program.Terminate();
}

// Started, left alone (its memory and processes then), then the first editor.
void LeftAloneThenFirstEditor(ComparedProgram& compared)
{
    Program program(compared.executable, *compared.home);
    RecordStart(compared, program);
    const auto started = Clock::now();
    std::this_thread::sleep_for(kLeftAlone);
    compared.leftAlone.Add(SecondsSince(started), program.LongestStallMs(started, Clock::now()));
    compared.residentMb.push_back(program.ResidentMegabytes());
    double childrenMb = 0;
    const std::vector<Program::Process> children = program.Descendants();
    for (const Program::Process& child : children)
        childrenMb += Program::ResidentMegabytesOf(child.pid);
    compared.childProcesses.push_back(double(children.size()));
    compared.childrenMb.push_back(childrenMb);
    SwitchFirstEditorToHtml(program, compared.openAfterIdle, compared.switchAfterIdle);
    program.Terminate();
}

// Started, then the first editor at once, switched to HTML at once or after a person's pause.
void FirstEditorAtOnce(ComparedProgram& compared, bool pause)
{
    Program program(compared.executable, *compared.home);
    RecordStart(compared, program);
    if (!pause) {
        SwitchFirstEditorToHtml(program, compared.openAtOnce, compared.switchAtOnce);
    } else {
        program.Click("actionCompose");
        program.WaitForWidget("messageEditorWindow/subject");
        std::this_thread::sleep_for(kPersonsPause);
        const auto started = Clock::now();
        program.Type("messageEditorWindow/ID_FORMAT", "HTML");
        program.WaitUntil("messageEditorWindow/htmlEditor", [](const QJsonObject& editor) {
            return editor["visible"].toBool() && !editor["url"].toString().isEmpty() &&
                   editor["title"].toString().endsWith("(HTML)");
        });
        const auto ended = Clock::now();
        compared.switchAfterPause.Add(std::chrono::duration<double>(ended - started).count(),
                                      program.LongestStallMs(started, ended));
    }
    program.Terminate();
}

// A bare Qt program's own start of the engine: seconds from its start until its page loaded, and
// its own figure from the view's making (the limit of a switch to HTML).
void RunBareEngine(const std::filesystem::path& scratch, Figure& figure)
{
    const std::filesystem::path bare =
        std::filesystem::canonical("/proc/self/exe").parent_path() / "webengine_blank_bench";
    const std::filesystem::path output = scratch / "bare.txt";
    std::filesystem::remove(output);
    const Home home(scratch / "bare");
    std::vector<std::string> environment{"HOME=" + home.root.string(),
                                         "XDG_RUNTIME_DIR=" + home.Runtime().string(),
                                         "QT_QPA_PLATFORM=xcb"};
    if (geteuid() == 0)
        environment.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            variable.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(variable);
    }
    std::vector<char*> variables;
    for (std::string& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    std::string path = bare.string();
    char* arguments[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (scratch / "bare.log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    const auto started = Clock::now();
    pid_t child = -1;
    if (posix_spawn(&child, path.c_str(), &actions, nullptr, arguments, variables.data()) != 0)
        throw std::runtime_error("cannot start " + path + " (build it too)");
    posix_spawn_file_actions_destroy(&actions);
    double viewToLoaded = 0;
    while (viewToLoaded == 0) {
        std::ifstream text(output);
        std::string word;
        if (text >> word >> viewToLoaded)
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            throw std::runtime_error("the bare program failed");
        std::this_thread::sleep_for(2ms);
    }
    const double seconds = SecondsSince(started);
    waitpid(child, nullptr, 0);
    figure.Add(seconds, viewToLoaded * 1000);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void PrintCompared(const std::vector<ComparedProgram>& programs, const Figure& bare,
                   bool startsOnly)
{
    const auto median = [](const std::vector<double>& values, double scale, const char* format) {
        char text[96];
        std::snprintf(text, sizeof text, format, Median(values) * scale);
        return std::string(text) + " (" + Range(values, scale, format) + ")";
    };
    const auto row = [&](const char* name, const std::function<std::string(const ComparedProgram&)>& cell) {
        std::printf("%-44s", name);
        for (const ComparedProgram& program : programs)
            std::printf(" | %-30s", cell(program).c_str());
        std::printf("\n");
    };
    const auto seconds = [&](const char* name, Figure ComparedProgram::*figure) {
        row(name, [&](const ComparedProgram& program) {
            return median((program.*figure).seconds, 1, "%.3f") + " s";
        });
    };
    const auto timed = [&](const char* name, Figure ComparedProgram::*figure) {
        seconds(name, figure);
        row("  its longest stall", [&](const ComparedProgram& program) {
            return median((program.*figure).stallsMs, 1, "%.0f") + " ms";
        });
    };
    std::printf("%zu runs, interleaved; medians, (ranges); a list of %d members\n",
                programs.front().start.seconds.size() / (startsOnly ? 1 : 3), kSmallListMembers);
    row("", [](const ComparedProgram& program) { return program.label; });
    seconds("start to the main window", &ComparedProgram::start);
    row("  processor time to the main window", [&](const ComparedProgram& program) {
        return median(program.start.stallsMs, 1, "%.0f") + " ms";
    });
    row("  its GUI thread on a processor", [&](const ComparedProgram& program) {
        return median(program.guiRunning, 1000, "%.0f") + " ms";
    });
    row("  waiting for a processor", [&](const ComparedProgram& program) {
        return median(program.guiWaiting, 1000, "%.0f") + " ms";
    });
    row("  blocked (files, X server, other threads)", [&](const ComparedProgram& program) {
        return median(program.guiBlocked, 1000, "%.0f") + " ms";
    });
    if (startsOnly)
        return;
    row("left alone 8 s: longest stall", [&](const ComparedProgram& program) {
        return median(program.leftAlone.stallsMs, 1, "%.0f") + " ms";
    });
    row("  resident memory of the program", [&](const ComparedProgram& program) {
        return median(program.residentMb, 1, "%.0f") + " MB";
    });
    row("  child processes", [&](const ComparedProgram& program) {
        return median(program.childProcesses, 1, "%.0f");
    });
    row("  their resident memory", [&](const ComparedProgram& program) {
        return median(program.childrenMb, 1, "%.0f") + " MB";
    });
    timed("then open the first editor", &ComparedProgram::openAfterIdle);
    timed("then switch it to HTML", &ComparedProgram::switchAfterIdle);
    timed("first editor at once after the start", &ComparedProgram::openAtOnce);
    timed("  switched to HTML at once", &ComparedProgram::switchAtOnce);
    timed("  switched to HTML after 1 s", &ComparedProgram::switchAfterPause);
    std::printf("bare Qt program (QWebEngineView, about:blank): its start to loadFinished %s s, "
                "from the view's making %s ms\n",
                median(bare.seconds, 1, "%.3f").c_str(), median(bare.stallsMs, 1, "%.0f").c_str());
}

// This build's program, then each PROGRAM (LABEL=PATH or PATH) of the command line.
// With `startsOnly`, each run only starts each program to its main window.
int CompareBuilds(const std::vector<std::string>& others, const std::filesystem::path& scratch,
                  bool startsOnly)
{
    std::vector<ComparedProgram> programs(1 + others.size());
    programs[0].label = "this build";
    programs[0].executable = ProgramPath();
    for (std::size_t index = 0; index < others.size(); ++index) {
        const std::size_t equals = others[index].find('=');
        programs[index + 1].label = others[index].substr(0, equals);
        programs[index + 1].executable =
            equals == std::string::npos ? others[index] : others[index].substr(equals + 1);
    }
    std::printf("load average at the start %s\n", LoadAverage().c_str());
    for (std::size_t index = 0; index < programs.size(); ++index) {
        ComparedProgram& program = programs[index];
        program.home = std::make_unique<Home>(scratch / ("home" + std::to_string(index)));
        PrepareSmallList(program.executable, *program.home, kSmallListMembers);
    }
    Figure bare;
    for (int run = 0; run < EditorRuns(); ++run) {
        if (startsOnly) {
            for (ComparedProgram& program : programs) {
                Program started(program.executable, *program.home);
                RecordStart(program, started);
                started.Terminate();
            }
            continue;
        }
        for (ComparedProgram& program : programs)
            LeftAloneThenFirstEditor(program);
        for (ComparedProgram& program : programs)
            FirstEditorAtOnce(program, false);
        for (ComparedProgram& program : programs)
            FirstEditorAtOnce(program, true);
        RunBareEngine(scratch, bare);
        std::fprintf(stderr, "run %d done, load average %s\n", run + 1, LoadAverage().c_str());
    }
    PrintCompared(programs, bare, startsOnly);
    std::printf("load average at the end %s\n", LoadAverage().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "window_bench: no X display; run it under xvfb-run\n");
        return 1;
    }
    const std::filesystem::path executable = ProgramPath();
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("window_bench." + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--first-editor" || mode == "--start") {
        try {
            CompareBuilds({argv + 2, argv + argc}, scratch, mode == "--start");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "window_bench: %s (the programs' output: %s)\n", error.what(),
                         scratch.c_str());
            return 1;
        }
        if (!std::getenv("WINDOW_BENCH_KEEP"))
            std::filesystem::remove_all(scratch);
        return 0;
    }
    const int members = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    try {
        Figures figures;
        const Home empty(scratch / "empty");
        MeasureStart(executable, empty, figures.startEmpty);

        const Home full(scratch / "full");
        const std::filesystem::path csv = scratch / "subscribers.csv";
        benchimport::WriteSpreadsheetCsv(csv, members);
        const std::string owner = PrepareDataFolder(full, csv, members);
        {
            Program program(executable, full);
            program.WaitForMainWindow();
            ImportThroughDialog(program, csv, members, figures);
            program.Terminate();
        }
        MeasureStart(executable, full, figures.startFull);
        for (int run = 0; run < kRuns; ++run) {
            Program program(executable, full);
            program.WaitForMainWindow();
            ShowSubscribersTab(program, members, 0ms, figures.tabAtOnce);
            program.Click("listPropertySheet/cancel");
            program.WaitForMainWindowAlone();
            ShowSubscribersTab(program, members, 500ms, figures.tabCount);
            JumpToLastRow(program, scratch, members, figures);
            FindMember(program, scratch, full, owner, members, figures);
            Export(program, scratch / "export.csv", members, figures);
            Report(program, scratch / "report.html", members, figures);
            program.Click("listPropertySheet/cancel");
            program.WaitForMainWindowAlone();
            DeleteList(program, DeletedListName(run), figures);
            SwitchFirstEditorToHtml(program, figures.openEditor, figures.htmlSwitch);
            program.Terminate();
            Program paused(executable, full);
            paused.WaitForMainWindow();
            PauseThenFirstEditor(paused, figures);
            paused.Terminate();
        }
        RunShell(scratch, full.DataFolder() / "members.db3", owner, members, figures);
        Print(figures, members);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window_bench: %s (the program's output: %s)\n", error.what(),
                     scratch.c_str());
        return 1;
    }
    // Kept on request, for a profiler over the program in a home with the list.
    if (!std::getenv("WINDOW_BENCH_KEEP"))
        std::filesystem::remove_all(scratch);
    return 0;
}
