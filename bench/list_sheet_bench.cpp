// links: pursuivo_editors SQLite::SQLite3
// list_sheet_bench [MEMBERS] [FOLDER]: the Subscribers page of a list of MEMBERS members
// (default 1,000,000; e-mail, first and last name, two custom fields) in a real members.db3:
// - opening: the members presenter made over the list as the page makes it, the views told the
//   row count, and the row texts of the first page (40 rows) built, as the page's first paint
//   asks for them; then the count of the list that the page runs behind the first paint;
// - find by text anywhere (the page's Find with a text, for the last member but one) through a
//   presenter of its own each time, counted as the page counts it when it opens, beside the
//   sqlite3 shell's LIKE over the same columns of the same file run right after each find; wall
//   and processor times and each find's ratio to the shell's after it, medians and ranges of 7.
// Each opening is a child process; medians of 3.
//
// Run on a Release build without sanitizers: build-rel/bench/list_sheet_bench
#include "BenchMembers.h"
#include "BenchProcess.h"

#include "editors/MembersEditor.h"
#include "memberdaemon/AddressKeys.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using benchprocess::MedianOfThree;
using benchprocess::Run;

const std::string kOwner = "{5D0C7A1E-LIST-SHEET-BENCH}";
constexpr int kFirstPageRows = 40;
constexpr int kFindRounds = 7;

// The columns the page's find looks in, as the store chooses them.
std::string ShellSearchQuery(const std::filesystem::path& database, const std::string& text)
{
    MemberDaemon::SqliteMemberMapper mapper(database, nullptr);
    std::string condition;
    for (const std::string& column : mapper.GetColumnNames(false)) {
        if (column == "owner_id" || column == "is_active" || column == "current_fup_status" ||
            column == "is_fup_stopped" || column == MemberDaemon::kAddressKeyColumn)
            continue;
        condition += (condition.empty() ? "\"" : " OR \"") + column + "\" LIKE '%" + text + "%'";
    }
    mapper.Close();
    return "SELECT id FROM members WHERE owner_id = '" + kOwner + "' AND (" + condition + ");";
}

// The calling thread's processor time; the store's search runs on it.
double ThreadCpuSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// "median (lowest-highest)" of the values.
std::string Spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.3f (%.3f-%.3f)", values[values.size() / 2], values.front(),
                  values.back());
    return text;
}

class CountingView : public MembersEditorView {
public:
    void SetRowCount(int count) override { rows = count; }
    void ShowFirstMatch(int, int matchCount) override { matches = matchCount; }
    int rows = 0;
    int matches = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const auto [members, folder] = benchmembers::ReadArguments(argc, argv, "list_sheet_bench");
    const std::filesystem::path database = folder / "members.db3";
    MemberDaemon::SqliteMemberMapper(database, nullptr).Close(); // the members table
    benchmembers::FillMembers(database, kOwner, members, 1, "Smith");
    std::printf("%ld members\n", members);

    // The child's own time from opening the store to the first page's texts (a process start
    // is not part of opening the page), handed back through memory shared with it.
    auto* insideSeconds = static_cast<double*>(mmap(nullptr, 2 * sizeof(double),
                                                    PROT_READ | PROT_WRITE,
                                                    MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    Run counting;
    const Run open = MedianOfThree([&] {
        const Run child = benchprocess::RunInChild([&] {
            const auto start = std::chrono::steady_clock::now();
            MemberDaemon::SqliteMemberMapper mapper(database, nullptr);
            FupDaemon::FollowUpInfoImpl followUps;
            MembersEditor editor(true, followUps,
                                 MemberDaemon::MemberRecordCollection(kOwner, mapper));
            CountingView view;
            editor.AttachView(&view);
            editor.RefreshViews();
            for (int row = 0; row < kFirstPageRows && row < view.rows; ++row)
                editor.GetRowTexts(row);
            const auto shown = std::chrono::steady_clock::now();
            insideSeconds[0] = std::chrono::duration<double>(shown - start).count();
            editor.CountRows();
            insideSeconds[1] =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
            return view.rows == members;
        });
        counting.seconds = std::max(counting.seconds, insideSeconds[1]);
        return Run{insideSeconds[0], child.peakMegabytes};
    });
    munmap(insideSeconds, 2 * sizeof(double));
    std::printf("open the Subscribers page: %.3f s (%.0f MB peak); the count behind it at most "
                "%.3f s\n",
                open.seconds, open.peakMegabytes, counting.seconds);

    // The last member but one, as the window's bench finds: the match's row lies at the end.
    const std::string text = "ember" + std::to_string(members - 2) + "@";
    // Last, in this process: the presenter's memory no longer matters to the runs above.
    MemberDaemon::SqliteMemberMapper mapper(database, nullptr);
    FupDaemon::FollowUpInfoImpl followUps;
    const auto findOnce = [&] {
        MembersEditor editor(true, followUps, MemberDaemon::MemberRecordCollection(kOwner, mapper));
        CountingView view;
        editor.AttachView(&view);
        editor.CountRows();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        MembersEditor::Progress quiet;
        editor.Search(text, quiet);
        if (view.matches != 1)
            throw std::runtime_error("the find missed its member");
        return Run{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                   0, ThreadCpuSeconds() - cpuStart};
    };
    // Each find is followed at once by the shell's, so that both meet the same load: on a shared
    // machine the load changes within seconds, and the ratio of each pair varies far less than
    // either time.
    std::vector<double> wall, cpu, shellWall, shellCpu, ratios, cpuRatios;
    for (int round = 0; round < kFindRounds; ++round) {
        const Run find = findOnce();
        const Run shell = benchprocess::RunSqliteShell(
            {database.string(), ShellSearchQuery(database, text)}, folder / "shell.txt");
        wall.push_back(find.seconds);
        cpu.push_back(find.cpuSeconds);
        shellWall.push_back(shell.seconds);
        shellCpu.push_back(shell.cpuSeconds);
        ratios.push_back(find.seconds / shell.seconds);
        cpuRatios.push_back(find.cpuSeconds / shell.cpuSeconds);
    }
    std::printf("find by text: %s s (processor %s s); sqlite3 LIKE right after each: %s s "
                "(processor %s s)\n",
                Spread(wall).c_str(), Spread(cpu).c_str(), Spread(shellWall).c_str(),
                Spread(shellCpu).c_str());
    std::printf("each find over the shell's search right after it: %s x (processor %s x)\n",
                Spread(ratios).c_str(), Spread(cpuRatios).c_str());
    mapper.Close();
    std::filesystem::remove_all(folder);
    return 0;
}
