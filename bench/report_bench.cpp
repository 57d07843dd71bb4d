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

#include "BenchProcess.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using benchprocess::MedianOfThree;
using benchprocess::Run;

void FillMembers(const std::filesystem::path& database, const std::string& ownerId, long count)
{
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_exec(db, "ALTER TABLE members ADD COLUMN _cust_City TEXT;"
                     "ALTER TABLE members ADD COLUMN _cust_Code TEXT; BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO members (email, first, last, _cust_City, _cust_Code, "
                       "owner_id, subscribed_at) VALUES (?, ?, ?, 'Springfield', ?, ?, "
                       "'2024-05-01 10:00:00');",
                       -1, &insert, nullptr);
    for (long i = 0; i < count; ++i) {
        const std::string email = "member" + std::to_string((i * 7919) % count) + "@example.com";
        const std::string first = "First" + std::to_string(i % 1000);
        const std::string code = std::to_string(i);
        sqlite3_bind_text(insert, 1, email.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "Smith & <Sons>", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, ownerId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

std::uintmax_t CountOf(const std::filesystem::path& path, std::string_view what)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::string text;
    std::uintmax_t found = 0;
    char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, read);
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++found;
        text.erase(0, text.size() >= what.size() ? text.size() - what.size() + 1 : 0);
    }
    fclose(file);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    const long members = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2])
                 : std::filesystem::temp_directory_path() / "report_bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);

    TemplateRepository templates(folder / "messages.db3");
    DataLayer::CMailingLists lists(folder / "LISTS.CST", false, &templates, nullptr);
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    const std::string ownerId = list.GetMembers().GetOwnerId();
    const std::filesystem::path database = list.GetMembers().GetMapper().GetDatabasePath();
    list.GetMembers().GetMapper().Close();
    FillMembers(database, ownerId, members);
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
        const std::uintmax_t rows = CountOf(folder / "report.html", "<tr>") - 1;
        const std::uintmax_t shellRows = CountOf(folder / "shell.html", "<TR>");
        std::printf("%s: report %.2f s (%.0f MB peak), sqlite3 -html %.2f s (%.0f MB), %.2f x; "
                    "rows %ju and %ju\n",
                    sortKey == 0 ? "by id" : "by e-mail", ours.seconds, ours.peakMegabytes,
                    shell.seconds, shell.peakMegabytes, ours.seconds / shell.seconds, rows,
                    shellRows);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
