// links: pursuivo_importexport pursuivo_engine SQLite::SQLite3
// report_bench [MEMBERS] [FOLDER]: the subscriber report of one list of MEMBERS members (default
// 1,000,000, e-mail, first and last name and two custom fields) exported as HTML through the
// report's own code path, unsorted and sorted by e-mail, beside `sqlite3 -html` of the same
// columns in the same order. Each run is a child process, so that its peak memory is its own;
// prints seconds and peak memory (medians of 3).
//
// Run on a Release build without sanitizers: build-rel/bench/report_bench
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "importexport/MemberReport.h"

#include "BenchMembers.h"
#include "BenchProcess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using benchprocess::MedianOfThree;
using benchprocess::Run;

} // namespace

int main(int argc, char** argv)
{
    const auto [members, folder] = benchmembers::ReadArguments(argc, argv, "report_bench");
    setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);

    TemplateRepository templates(folder / "messages.db3");
    DataLayer::CMailingLists lists(folder / "LISTS.CST", false, &templates, nullptr);
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    const std::string ownerId = list.GetMembers().GetOwnerId();
    const std::filesystem::path database = list.GetMembers().GetMapper().GetDatabasePath();
    list.GetMembers().GetMapper().Close();
    benchmembers::FillMembers(database, ownerId, members, 7919, "Smith & <Sons>");
    std::printf("%ld members\n", members);

    for (unsigned sortKey : {0u, 1u}) {
        const Run ours = MedianOfThree([&] {
            return benchprocess::RunInChild([&] {
                ReportDaemon::ReportOptions options;
                options.sortKey = sortKey;
                return ReportDaemon::CMemberHtmlReport(list).SaveToFile(folder / "report.html",
                                                                        options);
            });
        });
        const std::string order = sortKey == 0 ? "id" : "CAST(email AS BLOB), id";
        const std::string query =
            "SELECT email, first || ' ' || last, last_sent_fup_id, last_sent_fup_at, "
            "current_fup_id, current_fup_at FROM members WHERE owner_id = '" + ownerId +
            "' ORDER BY " + order + ";";
        const Run shell = MedianOfThree([&] {
            return benchprocess::RunSqliteShell({"-html", database.string(), query},
                                                folder / "shell.html");
        });
        const std::uintmax_t rows = benchprocess::CountOf(folder / "report.html", "<tr>") - 1;
        const std::uintmax_t shellRows = benchprocess::CountOf(folder / "shell.html", "<TR>");
        std::printf("%s: report %.2f s (%.0f MB peak), sqlite3 -html %.2f s (%.0f MB), %.2f x; "
                    "rows %ju and %ju\n",
                    sortKey == 0 ? "by id" : "by e-mail", ours.seconds, ours.peakMegabytes,
                    shell.seconds, shell.peakMegabytes, ours.seconds / shell.seconds, rows,
                    shellRows);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
