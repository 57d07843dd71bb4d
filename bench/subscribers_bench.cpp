// links: pursuivo_lists SQLite::SQLite3
// The members presenter at size, each run in a child process so that its peak memory is its own
// (counter peak_rss_MB):
// - the CSV export of a million members (e-mail, names, status, subscription date, two custom
//   fields) against the sqlite3 shell writing the same columns as CSV from the same file;
// - a commit of 100,000 and of 1,000,000 members added through Add, and the delete of 10,000
//   and of 100,000 rows (every tenth of a list ten times that size) with its commit: ×10 rows
//   should take about ×10 time; the move of 1,000 and of 10,000 rows (every tenth) to another
//   list with its commit. These commit a list of a data folder's registry through the
//   page's own action recorder, so every member's action record is written and counted.
//
// Run on a RelWithDebInfo build without sanitizers: build/bench/subscribers_bench
#include "editors/MembersEditor.h"
#include "BenchRegistry.h"
#include "engine/EngineRegistry.h"
#include "lists/ActionRecorderImpl.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRecordCollection;
using MemberDaemon::SqliteMemberMapper;

const std::string kOwner = "{8C1F2E3D-SUBSCRIBERS-BENCH}";

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pursuivo-subscribers-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        folder_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(folder_); }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    std::filesystem::path folder_;
};

std::shared_ptr<MemberRecord> MakeMember(int index)
{
    const std::string n = std::to_string(index);
    auto member = std::make_shared<MemberRecord>();
    member->SetEmail("member" + n + "@example.com");
    member->SetFirstName("First" + n);
    member->SetLastName("Müller, " + n);
    member->SetActive(index % 7 != 0);
    member->SetCustomField("Company", "Acme \"" + n + "\"");
    member->SetCustomField("City", index % 2 ? "Köln" : "Graz");
    return member;
}

// The two custom fields and `count` members, stored in chunks.
void AddMembers(MemberRecordCollection& members, int count)
{
    members.AddCustomField("Company");
    members.AddCustomField("City");
    std::vector<MemberDaemon::MemberRecordPointer> chunk;
    for (int index = 0; index < count; ++index) {
        chunk.push_back(MakeMember(index));
        if (chunk.size() == 10000 || index + 1 == count) {
            members.InsertMany(chunk, {});
            chunk.clear();
        }
    }
}

// A members file whose list holds `count` members.
void FillList(const std::filesystem::path& database, int count)
{
    SqliteMemberMapper mapper(database, nullptr);
    MemberRecordCollection members(kOwner, mapper);
    AddMembers(members, count);
    mapper.Close();
}

// Runs the work in a child; its peak memory in MB, or -1 when it failed.
double RunInChild(const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::uintmax_t LineCount(const std::filesystem::path& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::uintmax_t lines = 0;
    char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (std::size_t i = 0; i < read; ++i)
            lines += buffer[i] == '\n';
    }
    fclose(file);
    return lines;
}

void BM_ExportThroughPresenter(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ScratchFolder folder;
    FillList(folder / "members.db3", count);
    double peak = 0;
    for (auto _ : state) {
        peak = RunInChild([&] {
            SqliteMemberMapper mapper(folder / "members.db3", nullptr);
            FupDaemon::FollowUpInfoImpl followUps;
            MembersEditor editor(true, followUps, MemberRecordCollection(kOwner, mapper));
            MembersEditor::Progress quiet;
            editor.Export(folder / "export.csv", quiet);
            return true;
        });
        if (peak < 0 || LineCount(folder / "export.csv") != static_cast<std::uintmax_t>(count) + 1)
            state.SkipWithError("the export failed or lost rows");
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["peak_rss_MB"] = peak;
}

void BM_ExportThroughSqliteShell(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ScratchFolder folder;
    FillList(folder / "members.db3", count);
    const std::string output = (folder / "shell.csv").string();
    const std::string query =
        "SELECT email AS Email, first AS \"First Name\", last AS \"Last Name\", CASE is_active "
        "WHEN 0 THEN 'Inactive' ELSE 'Active' END AS Status, COALESCE(date(subscribed_at), "
        "'(no info)') AS \"Subscribed on\", _cust_Company AS Company, _cust_City AS City FROM "
        "members WHERE owner_id = '" + kOwner + "' ORDER BY id;";
    std::string database = (folder / "members.db3").string();
    const std::string outputCommand = ".output " + output;
    std::vector<char*> arguments{const_cast<char*>("sqlite3"), const_cast<char*>("-csv"),
                                 const_cast<char*>("-header"), database.data(),
                                 const_cast<char*>(outputCommand.c_str()),
                                 const_cast<char*>(query.c_str()), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawnp(&child, "sqlite3", nullptr, nullptr, arguments.data(), environ) != 0)
            throw std::runtime_error("cannot start the sqlite3 shell (package sqlite3)");
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            LineCount(output) != static_cast<std::uintmax_t>(count) + 1)
            state.SkipWithError("the shell failed or lost rows");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// A data folder with one mailing list of `count` members (with the two custom fields), and a
// second list without members when `withTarget`.
void MakeListFolder(const std::filesystem::path& folder, int count, bool withTarget = false)
{
    std::filesystem::create_directories(folder);
    BenchRegistry registry(folder);
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    for (const char* name : {"bench", "target"}) {
        DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
        list.SetName(name);
        list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
        if (!withTarget)
            break;
    }
    MemberRecordCollection members = lists.GetAt(0).GetMembers();
    AddMembers(members, count);
}

// Rows 0, 10, 20, ... of the counted rows.
std::vector<int> EveryTenthRow(MembersEditor& editor)
{
    editor.CountRows(); // the page reads its rows a page at a time until counted
    std::vector<int> rows;
    for (int row = 0; row < editor.GetRowCount(); row += 10)
        rows.push_back(row);
    return rows;
}

// The editing of the folder's list in a child, committed with the page's action recorder; the
// child's peak memory, or -1 when the work failed or the list or its log came out wrong.
double CommitListInChild(const std::filesystem::path& folder,
                         const std::function<void(MembersEditor&)>& edit, int expectedMembers,
                         int expectedActions)
{
    return RunInChild([&] {
        BenchRegistry registry(folder);
        DataLayer::CMailingList list = registry.GetMailingLists().GetAt(0);
        FupDaemon::FollowUpInfoImpl followUps;
        MembersEditor editor(true, followUps, list.GetMembers());
        edit(editor);
        MembersEditor::Progress quiet;
        ActionRecorderImpl recorder(list);
        editor.Commit(quiet, recorder);
        return list.GetMembers().Count() == expectedMembers &&
               list.GetActions().GetCount() == expectedActions;
    });
}

void BM_CommitAddedMembers(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        MakeListFolder(folder / "data", 0);
        state.ResumeTiming();
        auto addAll = [count](MembersEditor& editor) {
            auto never = [](const MemberRowTexts&, const MemberRowTexts&) { return false; };
            for (int index = 0; index < count; ++index)
                editor.Add(never, MakeMember(index));
        };
        peak = CommitListInChild(folder / "data", addAll, count, count);
        if (peak < 0)
            state.SkipWithError("the commit failed or lost members or action records");
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["peak_rss_MB"] = peak;
}

void BM_DeleteEveryTenthRow(benchmark::State& state)
{
    const int deleted = static_cast<int>(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        MakeListFolder(folder / "data", deleted * 10);
        state.ResumeTiming();
        auto deleteTenth = [](MembersEditor& editor) { editor.DeleteRows(EveryTenthRow(editor)); };
        peak = CommitListInChild(folder / "data", deleteTenth, deleted * 9, deleted);
        if (peak < 0)
            state.SkipWithError("the delete failed or lost action records");
    }
    state.SetItemsProcessed(state.iterations() * deleted);
    state.counters["peak_rss_MB"] = peak;
}

// The move of every tenth row to the folder's second list and its commit, in a child: the
// source keeps nine tenths, the target gets the tenth, and the source's log a record each.
void BM_MoveEveryTenthRow(benchmark::State& state)
{
    const int moved = static_cast<int>(state.range(0));
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScratchFolder folder;
        MakeListFolder(folder / "data", moved * 10, true);
        state.ResumeTiming();
        peak = RunInChild([&] {
            BenchRegistry registry(folder / "data");
            DataLayer::CMailingList list = registry.GetMailingLists().GetAt(0);
            auto target = std::make_shared<MemberRecordCollection>(
                registry.GetMailingLists().GetAt(1).GetMembers());
            FupDaemon::FollowUpInfoImpl followUps;
            MembersEditor editor(true, followUps, list.GetMembers());
            MembersEditor::Progress quiet;
            const auto never = [](const MemberRowTexts&, const MemberRowTexts&) { return false; };
            editor.MoveTo(never, EveryTenthRow(editor), target, quiet);
            ActionRecorderImpl recorder(list);
            editor.Commit(quiet, recorder);
            return list.GetMembers().Count() == moved * 9 && target->Count() == moved &&
                   list.GetActions().GetCount() == moved;
        });
        if (peak < 0)
            state.SkipWithError("the move failed or lost members or action records");
    }
    state.SetItemsProcessed(state.iterations() * moved);
    state.counters["peak_rss_MB"] = peak;
}

} // namespace

BENCHMARK(BM_ExportThroughPresenter)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportThroughSqliteShell)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CommitAddedMembers)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DeleteEveryTenthRow)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MoveEveryTenthRow)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
